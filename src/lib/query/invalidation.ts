// Where cross-window and in-window events turn into cache invalidation for the answers read
// through queries: the one place views learn that books or the account changed.

import type { QueryClient } from "@tanstack/query-core";
import { onAccountChanged, onBooksChanged } from "../windows/events";
import { ACCOUNT_COMMANDS, BOOK_LIST_COMMANDS } from "./keys";
import { refetchOnWindowFront } from "./windowFocus";

export function invalidateCommands(client: QueryClient, commands: readonly string[]): Promise<void> {
  return Promise.all(commands.map((command) => client.invalidateQueries({ queryKey: [command] }))).then(() => undefined);
}

/** Subscribes the cache to the events that make answers stale; returns the unsubscribe function. */
export function installQueryInvalidation(client: QueryClient): () => void {
  const stops = [
    onBooksChanged(() => void invalidateCommands(client, BOOK_LIST_COMMANDS)),
    onAccountChanged(() => void invalidateCommands(client, ACCOUNT_COMMANDS)),
    refetchOnWindowFront(),
  ];
  return () => stops.forEach((stop) => stop());
}
