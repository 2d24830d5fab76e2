// Query keys name the back-end command and its arguments, so every answer of one command can be
// invalidated by the command's name alone, from any view.

export type CommandQueryKey = readonly [command: string, args: Record<string, unknown>];

export function commandKey(command: string, args: Record<string, unknown> = {}): CommandQueryKey {
  return [command, args] as const;
}

/**
 * Commands whose answers change when books change (a run, a saved chapter, a deletion, a new
 * outline, another data directory): the lists, the books, whether a run holds them, and the knowledge built from chapters.
 */
export const BOOK_LIST_COMMANDS = [
  "list_books_command",
  "list_unreadable_books_command",
  "load_book_command",
  "search_book_command",
  "query_file_knowledge_command",
  "search_unified_knowledge_command",
  "book_run_status_command",
] as const;

/** Commands whose answers change with the account (sign-in, sign-out, a bound identifier). */
export const ACCOUNT_COMMANDS = ["account_get_state"] as const;

/** Commands whose answers change when the model settings are saved (the key among them). */
export const MODEL_SETTINGS_COMMANDS = ["get_llm_config", "get_api_key_status"] as const;
