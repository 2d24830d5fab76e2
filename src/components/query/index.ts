// The React side of the query cache: the provider each window mounts and the per-command read hook.
// Keys, the client and invalidation live React-free in lib/query.
export { QueryProvider } from "./QueryProvider";
export { useCommandQuery } from "./useCommandQuery";
