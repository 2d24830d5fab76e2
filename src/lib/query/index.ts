export * from "./keys";
export { createAppQueryClient } from "./queryClient";
export * from "./reads";
export { installQueryInvalidation, invalidateCommands, readsDroppedBy, type DroppedReads } from "./invalidation";
