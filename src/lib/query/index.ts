export { commandKey, BOOK_LIST_COMMANDS, ACCOUNT_COMMANDS, type CommandQueryKey } from "./keys";
export { createAppQueryClient } from "./queryClient";
export { installQueryInvalidation, invalidateCommands } from "./invalidation";
