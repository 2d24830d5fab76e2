// Generated from backend/src/app/command_table.cpp by backend/tools/command_types.cpp; every
// back-end build checks it. Do not edit: change the back end's table and run `npm run generate:commands`.

/** A command without arguments takes an empty object or nothing. */
export type NoArgs = Record<string, never>;

/** Every command the back end answers, in table order. */
export const COMMAND_NAMES = [
  "get_api_key_status",
  "get_llm_config",
  "set_llm_config",
  "get_api_key",
  "set_api_key",
  "clear_api_key",
  "get_export_settings",
  "set_export_directory",
  "clear_export_directory",
  "get_data_directory_info",
  "set_data_directory_command",
  "reset_data_directory_command",
  "get_app_paths",
  "open_in_file_manager",
  "get_git_clone_settings_command",
  "resolve_clone_destination_command",
  "clone_git_repository_command",
  "scan_project_command",
  "list_project_files_command",
  "validate_key_files_command",
  "read_source_file_command",
  "read_source_snippet_command",
  "slice_chapter_sources_command",
  "validate_chapter_facts_command",
  "list_books_command",
  "list_unreadable_books_command",
  "delete_book_command",
  "load_book_command",
  "save_book_outline_command",
  "update_generation_state_command",
  "book_run_status_command",
  "save_chapter_command",
  "merge_full_book_command",
  "search_book_command",
  "load_book_notes_command",
  "save_book_note_command",
  "delete_book_note_command",
  "export_book_notes_markdown_command",
  "save_reading_state_command",
  "load_reading_state_command",
  "rebuild_knowledge_index_command",
  "ensure_knowledge_index_command",
  "query_facts_by_file_command",
  "query_facts_by_symbol_command",
  "query_chapters_by_file_command",
  "query_file_knowledge_command",
  "save_four_layer_explain_command",
  "load_four_layer_explains_command",
  "search_unified_knowledge_command",
  "detect_incremental_changes_command",
  "query_git_diff_impact_command",
  "load_project_map_command",
  "rebuild_project_map_command",
  "load_project_map_for_source_command",
  "build_project_map_from_scan_command",
  "generate_project_map_command",
  "save_project_map_command",
  "export_book_epub_command",
  "export_book_pdf_command",
  "save_download_command",
  "account_get_state",
  "account_set_api_base",
  "account_captcha_challenge",
  "account_captcha_verify",
  "account_send_code",
  "account_verify_code",
  "account_login_password",
  "account_apply_session_tokens",
  "account_logout",
  "account_set_password",
  "account_reset_password",
  "account_unbind_identifier",
  "account_delete_account",
  "account_bind",
  "account_report_crash",
  "account_report_stats",
  "feedback_submit",
] as const;

/** The arguments each command accepts; optional arguments may be absent, undefined or null. */
export interface CommandArgMap {
  get_api_key_status: NoArgs;
  get_llm_config: NoArgs;
  set_llm_config: { config: unknown };
  get_api_key: NoArgs;
  set_api_key: { apiKey: string };
  clear_api_key: NoArgs;
  get_export_settings: NoArgs;
  set_export_directory: { directory: string };
  clear_export_directory: NoArgs;
  get_data_directory_info: NoArgs;
  set_data_directory_command: { directory: string; migrateExisting: boolean };
  reset_data_directory_command: NoArgs;
  get_app_paths: NoArgs;
  open_in_file_manager: { path: string };
  get_git_clone_settings_command: NoArgs;
  resolve_clone_destination_command: { url: string; parentDir?: string | null };
  clone_git_repository_command: { url: string; targetDir?: string | null; branch?: string | null; depth?: number | null };
  scan_project_command: { sourcePath: string; excludedPaths?: string[] | null };
  list_project_files_command: { sourcePath: string; excludedPaths?: string[] | null };
  validate_key_files_command: { sourcePath: string; keyFiles: string[] };
  read_source_file_command: { sourcePath: string; filePath: string };
  read_source_snippet_command: { sourcePath: string; filePath: string; startLine: number; endLine: number };
  slice_chapter_sources_command: { sourcePath: string; keyFiles: string[]; maxChars?: number | null };
  validate_chapter_facts_command: { sourcePath: string; chapterMarkdown: string };
  list_books_command: NoArgs;
  list_unreadable_books_command: NoArgs;
  delete_book_command: { bookPath: string };
  load_book_command: { bookPath: string };
  save_book_outline_command: { sourcePath: string; meta: unknown; outline: unknown; glossary: unknown };
  update_generation_state_command: { bookPath: string; state: unknown };
  book_run_status_command: { bookPath: string };
  save_chapter_command: { bookPath: string; chapterId: string; order: number; title: string; content: string };
  merge_full_book_command: { bookPath: string; prefaceMd: string; prerequisitesAppendixMd: string; glossaryAppendixMd: string; aboutProjectMd: string; readingPath: string[] };
  search_book_command: { bookPath: string; query: string };
  load_book_notes_command: { bookPath: string };
  save_book_note_command: { bookPath: string; note: unknown };
  delete_book_note_command: { bookPath: string; noteId: string };
  export_book_notes_markdown_command: { bookPath: string; bookTitle: string };
  save_reading_state_command: { bookPath: string; state: unknown };
  load_reading_state_command: { bookPath: string };
  rebuild_knowledge_index_command: { bookPath: string; sourcePath?: string | null };
  ensure_knowledge_index_command: { bookPath: string; sourcePath?: string | null };
  query_facts_by_file_command: { bookPath: string; filePath: string; line?: number | null };
  query_facts_by_symbol_command: { bookPath: string; symbolName: string; filePath?: string | null };
  query_chapters_by_file_command: { bookPath: string; filePath: string };
  query_file_knowledge_command: { bookPath: string; filePath: string };
  save_four_layer_explain_command: { bookPath: string; record: unknown };
  load_four_layer_explains_command: { bookPath: string };
  search_unified_knowledge_command: { bookPath: string; query: string; category?: string | null };
  detect_incremental_changes_command: { bookPath: string; sourcePath: string };
  query_git_diff_impact_command: { sourcePath: string; topic: string; keyFiles: string[]; bookPath?: string | null };
  load_project_map_command: { bookPath: string };
  rebuild_project_map_command: { bookPath: string };
  load_project_map_for_source_command: { sourcePath: string; bookPath?: string | null };
  build_project_map_from_scan_command: { scan: unknown };
  generate_project_map_command: { sourcePath: string; excludedPaths?: string[] | null };
  save_project_map_command: { sourcePath: string; bookPath?: string | null; map: unknown };
  export_book_epub_command: { bookPath: string; exportInput?: unknown | null; customExportDir?: string | null };
  export_book_pdf_command: { bookPath: string; exportInput?: unknown | null; customExportDir?: string | null };
  save_download_command: { fileName: string; content: string };
  account_get_state: NoArgs;
  account_set_api_base: { apiBase: string };
  account_captcha_challenge: NoArgs;
  account_captcha_verify: { challengeId: string; userX: number; durationMs: number; trajectory: unknown };
  account_send_code: { identifier: string; kind: string; captchaToken?: string | null };
  account_verify_code: { identifier: string; code: string };
  account_login_password: { identifier: string; password: string };
  account_apply_session_tokens: { accessToken: string; refreshToken: string };
  account_logout: NoArgs;
  account_set_password: { oldPassword?: string | null; newPassword: string };
  account_reset_password: { identifier: string; code: string; newPassword: string };
  account_unbind_identifier: { kind: string };
  account_delete_account: NoArgs;
  account_bind: { identifier: string; code: string };
  account_report_crash: { report: unknown };
  account_report_stats: { events: unknown };
  feedback_submit: { category: string; title: string; body: string; contact?: string | null; attachLogs: boolean };
}
