// Query keys name the back-end command and its arguments, so every answer of one command can be
// invalidated by the command's name alone, from any view.

export type CommandQueryKey = readonly [command: string, args: Record<string, unknown>];

export function commandKey(command: string, args: Record<string, unknown> = {}): CommandQueryKey {
  return [command, args] as const;
}

/** Reads of the set of books: the shelf and the books it cannot read. */
export const SHELF_READS = ["list_books_command", "list_unreadable_books_command"] as const;

/** Reads of one book's written text and run (keyed with its `bookPath`): what a chapter, a state or a merge changes. */
export const BOOK_TEXT_READS = [
  "load_book_command",
  "search_book_command",
  "book_run_status_command",
  "detect_incremental_changes_command",
  "query_git_diff_impact_command",
] as const;

/** Reads of the knowledge index built from a book's chapters (keyed with its `bookPath`). */
export const BOOK_KNOWLEDGE_READS = ["query_file_knowledge_command", "search_unified_knowledge_command"] as const;

export const BOOK_NOTES_READS = ["load_book_notes_command"] as const;
export const BOOK_EXPLAINS_READS = ["load_four_layer_explains_command"] as const;
/** Stored maps; the map of a tree carries the book's `bookPath` when it belongs to one. */
export const PROJECT_MAP_READS = ["load_project_map_command", "load_project_map_for_source_command"] as const;

/** Every read of something stored in a book folder (each keyed with its `bookPath`). */
export const BOOK_FOLDER_READS = [
  ...BOOK_TEXT_READS,
  ...BOOK_KNOWLEDGE_READS,
  ...BOOK_NOTES_READS,
  ...BOOK_EXPLAINS_READS,
  ...PROJECT_MAP_READS,
] as const;

/** Where the data directory is and what it holds. */
export const DATA_DIRECTORY_READS = ["get_data_directory_info"] as const;
export const EXPORT_SETTINGS_READS = ["get_export_settings"] as const;

/** Commands whose answers change with the account (sign-in, sign-out, a bound identifier). */
export const ACCOUNT_COMMANDS = ["account_get_state"] as const;

/** Commands whose answers change when the model settings are saved (the key among them). */
export const MODEL_SETTINGS_COMMANDS = ["get_llm_config", "get_api_key_status"] as const;
