import { useQuery, type UseQueryOptions, type UseQueryResult } from "@tanstack/react-query";
import { commandKey, type CommandQueryKey } from "../../lib/query";

/**
 * Reads one command's answer through the cache. `fetch` is the typed client call for exactly this
 * command and arguments; the key is derived from them so invalidation by name reaches it.
 */
export function useCommandQuery<T>(
  command: string,
  args: Record<string, unknown>,
  fetch: () => Promise<T>,
  options: Omit<UseQueryOptions<T, Error, T, CommandQueryKey>, "queryKey" | "queryFn"> = {},
): UseQueryResult<T, Error> {
  return useQuery({ queryKey: commandKey(command, args), queryFn: fetch, ...options });
}
