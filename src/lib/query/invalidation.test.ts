import { describe, expect, it } from "vitest";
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

async function settle() {
  await new Promise((resolve) => setTimeout(resolve, 20));
}

describe("installQueryInvalidation", () => {
  it("refetches every cached answer of the affected commands, and only those, on each event", async () => {
    const client = createAppQueryClient();
    const uninstall = installQueryInvalidation(client);
    const list = watch(client, "list_books_command");
    const book = watch(client, "load_book_command", { bookPath: "/data/b1" });
    const account = watch(client, "account_get_state");
    const scan = watch(client, "scan_project_command", { sourcePath: "/src" });
    await settle();
    expect([list.calls(), book.calls(), account.calls(), scan.calls()]).toEqual([1, 1, 1, 1]);

    notifyBooksChanged();
    await settle();
    expect([list.calls(), book.calls(), account.calls(), scan.calls()]).toEqual([2, 2, 1, 1]);

    await broadcastAccountChanged();
    await settle();
    expect([list.calls(), book.calls(), account.calls(), scan.calls()]).toEqual([2, 2, 2, 1]);

    uninstall();
    notifyBooksChanged();
    await settle();
    expect(list.calls()).toBe(2);
    [list, book, account, scan].forEach((entry) => entry.stop());
  });
});
