#include "app/command_table.h"

namespace lf {

namespace {

constexpr ArgSpec text(std::string_view key) { return {key, ArgType::Text, false}; }
constexpr ArgSpec optional_text(std::string_view key) { return {key, ArgType::Text, true}; }
constexpr ArgSpec boolean(std::string_view key) { return {key, ArgType::Boolean, false}; }
constexpr ArgSpec u32(std::string_view key) { return {key, ArgType::U32, false}; }
constexpr ArgSpec optional_u32(std::string_view key) { return {key, ArgType::U32, true}; }
constexpr ArgSpec optional_unsigned(std::string_view key) { return {key, ArgType::Unsigned, true}; }
constexpr ArgSpec i64(std::string_view key) { return {key, ArgType::I64, false}; }
constexpr ArgSpec number(std::string_view key) { return {key, ArgType::Number, false}; }
constexpr ArgSpec text_list(std::string_view key) { return {key, ArgType::TextList, false}; }
constexpr ArgSpec optional_text_list(std::string_view key) { return {key, ArgType::TextList, true}; }
constexpr ArgSpec value(std::string_view key) { return {key, ArgType::Value, false}; }
constexpr ArgSpec record(std::string_view key) { return {key, ArgType::Record, false}; }
constexpr ArgSpec optional_record(std::string_view key) { return {key, ArgType::Record, true}; }

constexpr CommandMode kSync = CommandMode::Sync;
constexpr CommandMode kAsync = CommandMode::Async;
constexpr CommandMode kBlocking = CommandMode::Blocking;

std::vector<CommandSpec> build_table() {
  return {
      // Application core.
      {"get_api_key_status", kSync, {}, {}},
      {"get_llm_config", kSync, {}, {}},
      {"set_llm_config", kAsync, {record("config")}, {}},
      {"get_api_key", kAsync, {}, {}},
      {"set_api_key", kAsync, {text("apiKey")}, {}},
      {"clear_api_key", kAsync, {}, {}},
      {"get_export_settings", kSync, {}, {}},
      {"set_export_directory", kAsync, {text("directory")}, {}},
      {"clear_export_directory", kAsync, {}, {}},
      {"get_data_directory_info", kSync, {}, {}},
      {"set_data_directory_command", kSync, {text("directory"), boolean("migrateExisting")}, {}},
      {"reset_data_directory_command", kSync, {}, {}},
      {"get_app_paths", kSync, {}, {}},
      {"open_in_file_manager", kSync, {text("path")}, {}},

      // Source analysis.
      {"get_git_clone_settings_command", kSync, {}, {}},
      {"resolve_clone_destination_command", kSync, {text("url"), optional_text("parentDir")}, {}},
      {"clone_git_repository_command", kBlocking,
       {text("url"), optional_text("targetDir"), optional_text("branch"), optional_u32("depth")},
       "clone task failed: {}"},
      {"scan_project_command", kBlocking, {text("sourcePath"), optional_text_list("excludedPaths")},
       "scan task failed: {}"},
      {"list_project_files_command", kBlocking, {text("sourcePath"), optional_text_list("excludedPaths")},
       "list files task failed: {}"},
      {"validate_key_files_command", kSync, {text("sourcePath"), text_list("keyFiles")}, {}},
      {"read_source_file_command", kSync, {text("sourcePath"), text("filePath")}, {}},
      {"read_source_snippet_command", kSync,
       {text("sourcePath"), text("filePath"), u32("startLine"), u32("endLine")}, {}},
      {"slice_chapter_sources_command", kSync,
       {text("sourcePath"), text_list("keyFiles"), optional_unsigned("maxChars")}, {}},
      {"validate_chapter_facts_command", kSync, {text("sourcePath"), text("chapterMarkdown")}, {}},

      // Book store and knowledge index.
      {"list_books_command", kSync, {}, {}},
      {"delete_book_command", kSync, {text("bookPath")}, {}},
      {"load_book_command", kSync, {text("bookPath")}, {}},
      {"save_book_outline_command", kSync, {text("sourcePath"), value("meta"), value("outline"), value("glossary")}, {}},
      {"update_generation_state_command", kSync, {text("bookPath"), value("state")}, {}},
      {"save_chapter_command", kSync,
       {text("bookPath"), text("chapterId"), u32("order"), text("title"), text("content")}, {}},
      {"merge_full_book_command", kSync,
       {text("bookPath"), text("prefaceMd"), text("prerequisitesAppendixMd"), text("glossaryAppendixMd"),
        text("aboutProjectMd"), text_list("readingPath")},
       {}},
      {"search_book_command", kSync, {text("bookPath"), text("query")}, {}},
      {"load_book_notes_command", kSync, {text("bookPath")}, {}},
      {"save_book_note_command", kSync, {text("bookPath"), record("note")}, {}},
      {"delete_book_note_command", kSync, {text("bookPath"), text("noteId")}, {}},
      {"export_book_notes_markdown_command", kSync, {text("bookPath"), text("bookTitle")}, {}},
      {"save_reading_state_command", kSync, {text("bookPath"), record("state")}, {}},
      {"load_reading_state_command", kSync, {text("bookPath")}, {}},
      {"rebuild_knowledge_index_command", kSync, {text("bookPath"), optional_text("sourcePath")}, {}},
      {"ensure_knowledge_index_command", kSync, {text("bookPath"), optional_text("sourcePath")}, {}},
      {"query_facts_by_file_command", kSync, {text("bookPath"), text("filePath"), optional_u32("line")}, {}},
      {"query_facts_by_symbol_command", kSync, {text("bookPath"), text("symbolName"), optional_text("filePath")}, {}},
      {"query_chapters_by_file_command", kSync, {text("bookPath"), text("filePath")}, {}},
      {"query_file_knowledge_command", kSync, {text("bookPath"), text("filePath")}, {}},
      {"save_four_layer_explain_command", kSync, {text("bookPath"), record("record")}, {}},
      {"load_four_layer_explains_command", kSync, {text("bookPath")}, {}},
      {"search_unified_knowledge_command", kSync, {text("bookPath"), text("query"), optional_text("category")}, {}},

      // Change radar, project map and book export.
      {"detect_incremental_changes_command", kSync, {text("bookPath"), text("sourcePath")}, {}},
      {"query_git_diff_impact_command", kBlocking,
       {text("sourcePath"), text("topic"), text_list("keyFiles"), optional_text("bookPath")},
       "change radar task failed: {}"},
      {"load_project_map_command", kSync, {text("bookPath")}, {}},
      {"rebuild_project_map_command", kSync, {text("bookPath")}, {}},
      {"load_project_map_for_source_command", kSync, {text("sourcePath"), optional_text("bookPath")}, {}},
      {"build_project_map_from_scan_command", kSync, {record("scan")}, {}},
      {"generate_project_map_command", kSync, {text("sourcePath"), optional_text_list("excludedPaths")}, {}},
      {"save_project_map_command", kSync, {text("sourcePath"), optional_text("bookPath"), record("map")}, {}},
      {"export_book_epub_command", kBlocking,
       {text("bookPath"), optional_record("exportInput"), optional_text("customExportDir")},
       "EPUB 导出任务失败：{}"},
      {"export_book_pdf_command", kAsync,
       {text("bookPath"), optional_record("exportInput"), optional_text("customExportDir")}, {}},
      {"save_download_command", kAsync, {text("fileName"), text("content")}, {}},

      // Account client. The local development transport moves its own request onto the blocking
      // pool, so these are plain asynchronous commands here.
      {"account_get_state", kAsync, {}, {}},
      {"account_set_api_base", kAsync, {text("apiBase")}, {}},
      {"account_captcha_challenge", kAsync, {}, {}},
      {"account_captcha_verify", kAsync,
       {text("challengeId"), number("userX"), i64("durationMs"), record("trajectory")}, {}},
      {"account_send_code", kAsync, {text("identifier"), text("kind"), optional_text("captchaToken")}, {}},
      {"account_verify_code", kAsync, {text("identifier"), text("code")}, {}},
      {"account_login_password", kAsync, {text("identifier"), text("password")}, {}},
      {"account_apply_session_tokens", kAsync, {text("accessToken"), text("refreshToken")}, {}},
      {"account_logout", kAsync, {}, {}},
      {"account_set_password", kAsync, {optional_text("oldPassword"), text("newPassword")}, {}},
      {"account_reset_password", kAsync, {text("identifier"), text("code"), text("newPassword")}, {}},
      {"account_unbind_identifier", kAsync, {text("kind")}, {}},
      {"account_delete_account", kAsync, {}, {}},
      {"account_bind", kAsync, {text("identifier"), text("code")}, {}},
      {"account_report_crash", kAsync, {value("report")}, {}},
      {"account_report_stats", kAsync, {record("events")}, {}},
      {"feedback_submit", kAsync,
       {text("category"), text("title"), text("body"), optional_text("contact"), boolean("attachLogs")}, {}},
  };
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = build_table();
  return table;
}

const CommandSpec* find_command_spec(std::string_view name) {
  for (const auto& spec : command_table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

}  // namespace lf
