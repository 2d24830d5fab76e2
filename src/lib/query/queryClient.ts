import { QueryClient } from "@tanstack/query-core";

/**
 * One cache per window. The interface retries nothing on its own (a failure is shown and the user
 * decides), and answers come from a local back end, so focus and reconnect refetches buy nothing.
 */
export function createAppQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        retry: false,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
        staleTime: 30_000,
      },
      mutations: { retry: false },
    },
  });
}
