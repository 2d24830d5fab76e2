export { commandKey, BOOK_LIST_COMMANDS, ACCOUNT_COMMANDS, MODEL_SETTINGS_COMMANDS, type CommandQueryKey } from "./keys";
export { createAppQueryClient } from "./queryClient";
export * from "./reads";
export { installQueryInvalidation, invalidateCommands } from "./invalidation";
