// The first render waits for the home page's reads, but a read that does not answer holds it back
// only for the bounded wait.

import { afterEach, describe, expect, it, vi } from "vitest";
import type { QueryClient } from "@tanstack/query-core";
import { prefetchStartReads } from "./startReads";

afterEach(() => vi.useRealTimers());

const clientAnswering = (hanging: string[]) => {
  const asked: string[] = [];
  const client = {
    prefetchQuery: ({ queryKey }: { queryKey: readonly unknown[] }) => {
      const command = String(queryKey[0]);
      asked.push(command);
      return hanging.includes(command) ? new Promise<void>(() => undefined) : Promise.resolve();
    },
  } as unknown as QueryClient;
  return { client, asked };
};

describe("prefetchStartReads", () => {
  it("asks for the shelf, the account, the privacy claims and the reminder, and settles once all answered", async () => {
    vi.useFakeTimers();
    const { client, asked } = clientAnswering([]);
    let settled = false;
    void prefetchStartReads(client, "zh-CN", 250).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
    expect(asked.sort()).toEqual(["account_get_state", "get_data_directory_info", "get_llm_config", "list_books_command", "list_unreadable_books_command"]);
  });

  it("stops waiting for a read that does not answer after the bounded wait", async () => {
    vi.useFakeTimers();
    const { client } = clientAnswering(["account_get_state"]);
    let settled = false;
    void prefetchStartReads(client, "zh-CN", 250).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(249);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });
});
