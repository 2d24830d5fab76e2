// The React side of the query cache: the provider each window mounts. Views read with
// `useQuery(read)` over the per-command reads of lib/query.
// Keys, the client and invalidation live React-free in lib/query.
export { QueryProvider } from "./QueryProvider";
