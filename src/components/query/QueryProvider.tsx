import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { useEffect, useState, type ReactNode } from "react";
import { createAppQueryClient, installQueryInvalidation } from "../../lib/query";

/** Gives the window its query cache, kept fresh by the cross-window events. */
export function QueryProvider({ client, children }: { client?: QueryClient; children: ReactNode }) {
  const [ownClient] = useState(() => client ?? createAppQueryClient());
  useEffect(() => installQueryInvalidation(ownClient), [ownClient]);
  return <QueryClientProvider client={ownClient}>{children}</QueryClientProvider>;
}
