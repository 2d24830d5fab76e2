import { describe, expect, it, vi } from "vitest";
import { QueryObserver } from "@tanstack/query-core";
import { broadcastAccountChanged, notifyBooksChanged } from "../windows/events";
import { commandKey, createAppQueryClient, installQueryInvalidation } from ".";

function watch(client: ReturnType<typeof createAppQueryClient>, command: string, args: Record<string, unknown> = {}) {
  let calls = 0;
  const observer = new QueryObserver(client, {
    queryKey: commandKey(command, args),
    queryFn: async () => ++calls,
  });
  const stop = observer.subscribe(() => undefined);
  return { calls: () => calls, stop };
}

describe("installQueryInvalidation", () => {
  it("refetches every cached answer of the affected commands, and only those, on each event", async () => {
    const client = createAppQueryClient();
    const uninstall = installQueryInvalidation(client);
    const list = watch(client, "list_books_command");
    const book = watch(client, "load_book_command", { bookPath: "/data/b1" });
    const account = watch(client, "account_get_state");
    const scan = watch(client, "scan_project_command", { sourcePath: "/src" });
    // Knowledge is built from the chapters, so a saved chapter makes the palette's answers stale.
    const search = watch(client, "search_unified_knowledge_command", { bookPath: "/data/b1", query: "run" });
    const counts = () => [list.calls(), book.calls(), account.calls(), scan.calls(), search.calls()];
    // Every expected fetch has happened and none is still running, so a count that stays is one
    // that was never asked for.
    const settledAt = (expected: number[]) =>
      vi.waitFor(() => {
        expect(counts()).toEqual(expected);
        expect(client.isFetching()).toBe(0);
      });
    await settledAt([1, 1, 1, 1, 1]);

    notifyBooksChanged();
    await settledAt([2, 2, 1, 1, 2]);

    await broadcastAccountChanged();
    await settledAt([2, 2, 2, 1, 2]);

    uninstall();
    notifyBooksChanged();
    // Invalidation marks a query at once; without the subscription nothing was marked or fetched.
    expect(client.getQueryState(commandKey("list_books_command", {}))?.isInvalidated).toBe(false);
    expect(client.isFetching()).toBe(0);
    expect(list.calls()).toBe(2);
    [list, book, account, scan, search].forEach((entry) => entry.stop());
  });
});
