export * from "./keys";
export { createAppQueryClient } from "./queryClient";
export * from "./reads";
export { installQueryInvalidation, readsDroppedBy, writeAndReread, type DroppedReads } from "./invalidation";
