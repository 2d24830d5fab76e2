// Generated from the commands of the back end's *.records.json descriptions by
// backend/tools/command_types.cpp; every back-end build checks it. Do not edit: change the
// declaration and run `npm run generate:commands`.

import type { BookExportInput, BookGlossary, BookMeta, BookNote, BookOutline, CaptchaTrajectoryPoint, CrashReport, FourLayerExplainRecord, GenerationState, LlmConfig, ProjectMap, ProjectScanResult, ReadingState, UsageEvent } from "../../types/records.generated";

/** A command without arguments takes an empty object or nothing. */
export type NoArgs = Record<string, never>;

/** Every command the back end answers, in table order (grouped by the description declaring it). */
export const COMMAND_NAMES = [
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
  "account_get_state",
  "account_set_api_base",
  "export_book_epub_command",
  "export_book_pdf_command",
  "save_download_command",
  "load_book_notes_command",
  "save_book_note_command",
  "delete_book_note_command",
  "export_book_notes_markdown_command",
  "save_reading_state_command",
  "load_reading_state_command",
  "search_book_command",
  "save_book_outline_command",
  "save_chapter_command",
  "merge_full_book_command",
  "load_book_command",
  "update_generation_state_command",
  "book_run_status_command",
  "list_books_command",
  "list_unreadable_books_command",
  "delete_book_command",
  "query_git_diff_impact_command",
  "detect_incremental_changes_command",
  "validate_chapter_facts_command",
  "get_git_clone_settings_command",
  "resolve_clone_destination_command",
  "clone_git_repository_command",
  "save_four_layer_explain_command",
  "load_four_layer_explains_command",
  "rebuild_knowledge_index_command",
  "ensure_knowledge_index_command",
  "query_facts_by_file_command",
  "query_facts_by_symbol_command",
  "query_chapters_by_file_command",
  "query_file_knowledge_command",
  "search_unified_knowledge_command",
  "load_project_map_command",
  "rebuild_project_map_command",
  "load_project_map_for_source_command",
  "build_project_map_from_scan_command",
  "generate_project_map_command",
  "save_project_map_command",
  "scan_project_command",
  "get_export_settings",
  "set_export_directory",
  "clear_export_directory",
  "get_llm_config",
  "set_llm_config",
  "get_api_key_status",
  "get_api_key",
  "set_api_key",
  "clear_api_key",
  "slice_chapter_sources_command",
  "list_project_files_command",
  "read_source_file_command",
  "read_source_snippet_command",
  "validate_key_files_command",
  "get_data_directory_info",
  "set_data_directory_command",
  "reset_data_directory_command",
  "get_app_paths",
  "open_in_file_manager",
] as const;

/** The arguments each command accepts; optional arguments may be absent, undefined or null. */
export interface CommandArgMap {
  account_captcha_challenge: NoArgs;
  account_captcha_verify: { challengeId: string; userX: number; durationMs: number; trajectory: CaptchaTrajectoryPoint[] };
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
  account_report_crash: { report: CrashReport };
  account_report_stats: { events: UsageEvent[] };
  feedback_submit: { category: string; title: string; body: string; contact?: string | null; attachLogs: boolean };
  account_get_state: NoArgs;
  account_set_api_base: { apiBase: string };
  export_book_epub_command: { bookPath: string; exportInput?: BookExportInput | null; customExportDir?: string | null };
  export_book_pdf_command: { bookPath: string; exportInput?: BookExportInput | null; customExportDir?: string | null };
  save_download_command: { fileName: string; content: string };
  load_book_notes_command: { bookPath: string };
  save_book_note_command: { bookPath: string; note: BookNote };
  delete_book_note_command: { bookPath: string; noteId: string };
  export_book_notes_markdown_command: { bookPath: string; bookTitle: string };
  save_reading_state_command: { bookPath: string; state: ReadingState };
  load_reading_state_command: { bookPath: string };
  search_book_command: { bookPath: string; query: string };
  save_book_outline_command: { sourcePath: string; meta: BookMeta; outline: BookOutline; glossary: BookGlossary };
  save_chapter_command: { bookPath: string; chapterId: string; order: number; title: string; content: string };
  merge_full_book_command: { bookPath: string; prefaceMd: string; prerequisitesAppendixMd: string; glossaryAppendixMd: string; aboutProjectMd: string; readingPath: string[] };
  load_book_command: { bookPath: string };
  update_generation_state_command: { bookPath: string; state: GenerationState };
  book_run_status_command: { bookPath: string };
  list_books_command: NoArgs;
  list_unreadable_books_command: NoArgs;
  delete_book_command: { bookPath: string };
  query_git_diff_impact_command: { sourcePath: string; topic: string; keyFiles: string[]; bookPath?: string | null };
  detect_incremental_changes_command: { bookPath: string; sourcePath: string };
  validate_chapter_facts_command: { sourcePath: string; chapterMarkdown: string };
  get_git_clone_settings_command: NoArgs;
  resolve_clone_destination_command: { url: string; parentDir?: string | null };
  clone_git_repository_command: { url: string; targetDir?: string | null; branch?: string | null; depth?: number | null };
  save_four_layer_explain_command: { bookPath: string; record: FourLayerExplainRecord };
  load_four_layer_explains_command: { bookPath: string };
  rebuild_knowledge_index_command: { bookPath: string; sourcePath?: string | null };
  ensure_knowledge_index_command: { bookPath: string; sourcePath?: string | null };
  query_facts_by_file_command: { bookPath: string; filePath: string; line?: number | null };
  query_facts_by_symbol_command: { bookPath: string; symbolName: string; filePath?: string | null };
  query_chapters_by_file_command: { bookPath: string; filePath: string };
  query_file_knowledge_command: { bookPath: string; filePath: string };
  search_unified_knowledge_command: { bookPath: string; query: string; category?: string | null };
  load_project_map_command: { bookPath: string };
  rebuild_project_map_command: { bookPath: string };
  load_project_map_for_source_command: { sourcePath: string; bookPath?: string | null };
  build_project_map_from_scan_command: { scan: ProjectScanResult };
  generate_project_map_command: { sourcePath: string; excludedPaths?: string[] | null };
  save_project_map_command: { sourcePath: string; bookPath?: string | null; map: ProjectMap };
  scan_project_command: { sourcePath: string; excludedPaths?: string[] | null };
  get_export_settings: NoArgs;
  set_export_directory: { directory: string };
  clear_export_directory: NoArgs;
  get_llm_config: NoArgs;
  set_llm_config: { config: LlmConfig };
  get_api_key_status: NoArgs;
  get_api_key: NoArgs;
  set_api_key: { apiKey: string };
  clear_api_key: NoArgs;
  slice_chapter_sources_command: { sourcePath: string; keyFiles: string[]; maxChars?: number | null };
  list_project_files_command: { sourcePath: string; excludedPaths?: string[] | null };
  read_source_file_command: { sourcePath: string; filePath: string };
  read_source_snippet_command: { sourcePath: string; filePath: string; startLine: number; endLine: number };
  validate_key_files_command: { sourcePath: string; keyFiles: string[] };
  get_data_directory_info: NoArgs;
  set_data_directory_command: { directory: string; migrateExisting: boolean };
  reset_data_directory_command: NoArgs;
  get_app_paths: NoArgs;
  open_in_file_manager: { path: string };
}
