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

constexpr Access kFree = Access::Free;
constexpr Access kSettingsRead = Access::SettingsRead;
constexpr Access kSettingsWrite = Access::SettingsWrite;
constexpr Access kBookRead = Access::BookRead;
constexpr Access kBookWrite = Access::BookWrite;
constexpr Access kBooksWrite = Access::BooksWrite;
constexpr Access kDataWrite = Access::DataWrite;

std::vector<CommandSpec> build_table() {
  return {
      // Application core.
      {"get_api_key_status", kSettingsRead, {}, {}},
      {"get_llm_config", kSettingsRead, {}, {}},
      {"set_llm_config", kSettingsWrite, {record("config")}, {}},
      {"get_api_key", kSettingsRead, {}, {}},
      {"set_api_key", kSettingsWrite, {text("apiKey")}, {}},
      {"clear_api_key", kSettingsWrite, {}, {}},
      {"get_export_settings", kSettingsRead, {}, {}},
      {"set_export_directory", kSettingsWrite, {text("directory")}, {}},
      {"clear_export_directory", kSettingsWrite, {}, {}},
      {"get_data_directory_info", kSettingsRead, {}, {}},
      {"set_data_directory_command", kDataWrite, {text("directory"), boolean("migrateExisting")}, {}},
      {"reset_data_directory_command", kDataWrite, {}, {}},
      {"get_app_paths", kFree, {}, {}},
      {"open_in_file_manager", kFree, {text("path")}, {}},

      // Source analysis.
      {"get_git_clone_settings_command", kFree, {}, {}},
      {"resolve_clone_destination_command", kFree, {text("url"), optional_text("parentDir")}, {}},
      {"clone_git_repository_command", kFree,
       {text("url"), optional_text("targetDir"), optional_text("branch"), optional_u32("depth")},
       "clone task failed: {}"},
      {"scan_project_command", kFree, {text("sourcePath"), optional_text_list("excludedPaths")},
       "scan task failed: {}"},
      {"list_project_files_command", kFree, {text("sourcePath"), optional_text_list("excludedPaths")},
       "list files task failed: {}"},
      {"validate_key_files_command", kFree, {text("sourcePath"), text_list("keyFiles")}, {}},
      {"read_source_file_command", kFree, {text("sourcePath"), text("filePath")}, {}},
      {"read_source_snippet_command", kFree,
       {text("sourcePath"), text("filePath"), u32("startLine"), u32("endLine")}, {}},
      {"slice_chapter_sources_command", kFree,
       {text("sourcePath"), text_list("keyFiles"), optional_unsigned("maxChars")}, {}},
      {"validate_chapter_facts_command", kFree, {text("sourcePath"), text("chapterMarkdown")}, {}},

      // Book store and knowledge index.
      {"list_books_command", kBookRead, {}, {}},
      {"list_unreadable_books_command", kBookRead, {}, {}},
      {"delete_book_command", kBooksWrite, {text("bookPath")}, {}},
      {"load_book_command", kBookRead, {text("bookPath")}, {}},
      {"save_book_outline_command", kBooksWrite, {text("sourcePath"), value("meta"), value("outline"), value("glossary")}, {}},
      {"update_generation_state_command", kBookWrite, {text("bookPath"), value("state")}, {}},
      {"book_run_status_command", kBookRead, {text("bookPath")}, {}},
      {"save_chapter_command", kBookWrite,
       {text("bookPath"), text("chapterId"), u32("order"), text("title"), text("content")}, {}},
      {"merge_full_book_command", kBookWrite,
       {text("bookPath"), text("prefaceMd"), text("prerequisitesAppendixMd"), text("glossaryAppendixMd"),
        text("aboutProjectMd"), text_list("readingPath")},
       {}},
      {"search_book_command", kBookRead, {text("bookPath"), text("query")}, {}},
      {"load_book_notes_command", kBookRead, {text("bookPath")}, {}},
      {"save_book_note_command", kBookWrite, {text("bookPath"), record("note")}, {}},
      {"delete_book_note_command", kBookWrite, {text("bookPath"), text("noteId")}, {}},
      {"export_book_notes_markdown_command", kBookRead, {text("bookPath"), text("bookTitle")}, {}},
      {"save_reading_state_command", kBookWrite, {text("bookPath"), record("state")}, {}},
      {"load_reading_state_command", kBookRead, {text("bookPath")}, {}},
      {"rebuild_knowledge_index_command", kBookWrite, {text("bookPath"), optional_text("sourcePath")}, {}},
      {"ensure_knowledge_index_command", kBookWrite, {text("bookPath"), optional_text("sourcePath")}, {}},
      {"query_facts_by_file_command", kBookRead, {text("bookPath"), text("filePath"), optional_u32("line")}, {}},
      {"query_facts_by_symbol_command", kBookRead, {text("bookPath"), text("symbolName"), optional_text("filePath")}, {}},
      {"query_chapters_by_file_command", kBookRead, {text("bookPath"), text("filePath")}, {}},
      {"query_file_knowledge_command", kBookRead, {text("bookPath"), text("filePath")}, {}},
      {"save_four_layer_explain_command", kBookWrite, {text("bookPath"), record("record")}, {}},
      {"load_four_layer_explains_command", kBookRead, {text("bookPath")}, {}},
      {"search_unified_knowledge_command", kBookRead, {text("bookPath"), text("query"), optional_text("category")}, {}},

      // Change radar, project map and book export.
      {"detect_incremental_changes_command", kBookRead, {text("bookPath"), text("sourcePath")}, {}},
      {"query_git_diff_impact_command", kBookRead,
       {text("sourcePath"), text("topic"), text_list("keyFiles"), optional_text("bookPath")},
       "change radar task failed: {}"},
      {"load_project_map_command", kBookRead, {text("bookPath")}, {}},
      {"rebuild_project_map_command", kBookWrite, {text("bookPath")}, {}},
      {"load_project_map_for_source_command", kBookRead, {text("sourcePath"), optional_text("bookPath")}, {}},
      {"build_project_map_from_scan_command", kFree, {record("scan")}, {}},
      {"generate_project_map_command", kFree, {text("sourcePath"), optional_text_list("excludedPaths")}, {}},
      {"save_project_map_command", kBookWrite, {text("sourcePath"), optional_text("bookPath"), record("map")}, {}},
      {"export_book_epub_command", kBookRead,
       {text("bookPath"), optional_record("exportInput"), optional_text("customExportDir")},
       "EPUB 导出任务失败：{}"},
      {"export_book_pdf_command", kBookRead,
       {text("bookPath"), optional_record("exportInput"), optional_text("customExportDir")}, {}},
      {"save_download_command", kDataWrite, {text("fileName"), text("content")}, {}},

      // Account client: network calls, each on its own; the tokens live in the credential store.
      {"account_get_state", kFree, {}, {}},
      {"account_set_api_base", kFree, {text("apiBase")}, {}},
      {"account_captcha_challenge", kFree, {}, {}},
      {"account_captcha_verify", kFree,
       {text("challengeId"), number("userX"), i64("durationMs"), record("trajectory")}, {}},
      {"account_send_code", kFree, {text("identifier"), text("kind"), optional_text("captchaToken")}, {}},
      {"account_verify_code", kFree, {text("identifier"), text("code")}, {}},
      {"account_login_password", kFree, {text("identifier"), text("password")}, {}},
      {"account_apply_session_tokens", kFree, {text("accessToken"), text("refreshToken")}, {}},
      {"account_logout", kFree, {}, {}},
      {"account_set_password", kFree, {optional_text("oldPassword"), text("newPassword")}, {}},
      {"account_reset_password", kFree, {text("identifier"), text("code"), text("newPassword")}, {}},
      {"account_unbind_identifier", kFree, {text("kind")}, {}},
      {"account_delete_account", kFree, {}, {}},
      {"account_bind", kFree, {text("identifier"), text("code")}, {}},
      {"account_report_crash", kFree, {value("report")}, {}},
      {"account_report_stats", kFree, {record("events")}, {}},
      {"feedback_submit", kFree,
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
