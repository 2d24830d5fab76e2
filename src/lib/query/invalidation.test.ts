import { afterEach, describe, expect, it, vi } from "vitest";
import { QueryObserver } from "@tanstack/query-core";
import { deferred, nextTurn } from "../../testing/deferred";
import { installFakeShell, removeFakeShell } from "../../testing/testShell";
import { COMMAND_NAMES } from "../backend/commandTable.generated";
import { broadcastAccountChanged, BOOKS_CHANGED_EVENT, SETTINGS_CHANGED_EVENT } from "../windows/events";
import { commandKey, createAppQueryClient, installQueryInvalidation, writeAndReread } from ".";
import { DROPPED_BY_WRITE } from "./invalidation";

function watch(client: ReturnType<typeof createAppQueryClient>, command: string, args: Record<string, unknown> = {}) {
  let calls = 0;
  const observer = new QueryObserver(client, {
    queryKey: commandKey(command, args),
    queryFn: async () => ++calls,
  });
  const stop = observer.subscribe(() => undefined);
  return { calls: () => calls, stop };
}

// A cache holding answers of two books, their lists and the settings; each case names what must go stale.
const CACHED: [string, Record<string, unknown>][] = [
  ["list_books_command", {}],
  ["list_unreadable_books_command", {}],
  ["load_book_command", { bookPath: "/data/b1" }],
  ["load_book_command", { bookPath: "/data/b2" }],
  ["book_run_status_command", { bookPath: "/data/b1" }],
  ["search_unified_knowledge_command", { bookPath: "/data/b1", query: "run" }],
  ["load_book_notes_command", { bookPath: "/data/b1" }],
  ["load_book_notes_command", { bookPath: "/data/b2" }],
  ["load_project_map_for_source_command", { sourcePath: "/src" }],
  ["load_project_map_for_source_command", { sourcePath: "/src", bookPath: "/data/b1" }],
  ["get_data_directory_info", {}],
  ["get_llm_config", {}],
  ["get_export_settings", {}],
  ["scan_project_command", { sourcePath: "/src" }],
  ["read_source_file_command", { sourcePath: "/src", filePath: "a.ts" }],
  ["account_get_state", {}],
];

const label = ([command, args]: [string, Record<string, unknown>]) =>
  args.bookPath !== undefined ? `${command} ${String(args.bookPath)}` : command;

describe("installQueryInvalidation", () => {
  afterEach(() => removeFakeShell());

  it.each<[string, string, Record<string, unknown>, string[]]>([
    [
      "a saved chapter: that book's text and knowledge and the shelf",
      BOOKS_CHANGED_EVENT,
      { command: "save_chapter_command", bookPath: "/data/b1" },
      ["list_books_command", "list_unreadable_books_command", "load_book_command /data/b1", "book_run_status_command /data/b1", "search_unified_knowledge_command /data/b1"],
    ],
    [
      "a run's state, the book named with a trailing separator",
      BOOKS_CHANGED_EVENT,
      { command: "update_generation_state_command", bookPath: "/data/b2/" },
      ["list_books_command", "list_unreadable_books_command", "load_book_command /data/b2"],
    ],
    [
      "a deleted book: everything of that book and the shelf",
      BOOKS_CHANGED_EVENT,
      { command: "delete_book_command", bookPath: "/data/b2" },
      ["list_books_command", "list_unreadable_books_command", "load_book_command /data/b2", "load_book_notes_command /data/b2"],
    ],
    ["a new book: the shelf only", BOOKS_CHANGED_EVENT, { command: "save_book_outline_command" }, ["list_books_command", "list_unreadable_books_command"]],
    ["a note: that book's notes only", BOOKS_CHANGED_EVENT, { command: "save_book_note_command", bookPath: "/data/b1" }, ["load_book_notes_command /data/b1"]],
    ["a reading position: nothing cached", BOOKS_CHANGED_EVENT, { command: "save_reading_state_command", bookPath: "/data/b1" }, []],
    [
      "a tree's map saved without a book: every stored map",
      BOOKS_CHANGED_EVENT,
      { command: "save_project_map_command" },
      ["load_project_map_for_source_command", "load_project_map_for_source_command /data/b1"],
    ],
    [
      "a moved data directory: every book read, the shelf and the directory",
      BOOKS_CHANGED_EVENT,
      { command: "set_data_directory_command" },
      [
        "list_books_command",
        "list_unreadable_books_command",
        "load_book_command /data/b1",
        "load_book_command /data/b2",
        "book_run_status_command /data/b1",
        "search_unified_knowledge_command /data/b1",
        "load_book_notes_command /data/b1",
        "load_book_notes_command /data/b2",
        "load_project_map_for_source_command",
        "load_project_map_for_source_command /data/b1",
        "get_data_directory_info",
      ],
    ],
    [
      "a write this table does not know, of one book: all of that book and the shelf",
      BOOKS_CHANGED_EVENT,
      { command: "save_bookmarks_command", bookPath: "/data/b1" },
      [
        "list_books_command",
        "list_unreadable_books_command",
        "load_book_command /data/b1",
        "book_run_status_command /data/b1",
        "search_unified_knowledge_command /data/b1",
        "load_book_notes_command /data/b1",
        "load_project_map_for_source_command /data/b1",
      ],
    ],
    ["a saved key: the model settings", SETTINGS_CHANGED_EVENT, { command: "set_api_key" }, ["get_llm_config"]],
    ["a remembered export folder", SETTINGS_CHANGED_EVENT, { command: "set_export_directory" }, ["get_export_settings"]],
    ["a malformed announcement: nothing", BOOKS_CHANGED_EVENT, { bookPath: "/data/b1" }, []],
  ])("%s", async (_name, event, payload, expected) => {
    const shell = installFakeShell();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const client = createAppQueryClient();
    for (const [command, args] of CACHED) client.setQueryData(commandKey(command, args), 1);
    const uninstall = installQueryInvalidation(client);
    await Promise.resolve();
    await shell.bridge.event.emit(event, payload);
    const stale = CACHED.filter(([command, args]) => client.getQueryState(commandKey(command, args))?.isInvalidated).map(label);
    expect(stale).toEqual(expected);
    uninstall();
    vi.restoreAllMocks();
  });

  it("names only commands the back end has", () => {
    expect(Object.keys(DROPPED_BY_WRITE).filter((command) => !(COMMAND_NAMES as readonly string[]).includes(command))).toEqual([]);
  });

  it("refetches what is shown when another window's write is announced, and stops when uninstalled", async () => {
    const shell = installFakeShell();
    const client = createAppQueryClient();
    const uninstall = installQueryInvalidation(client);
    const list = watch(client, "list_books_command");
    const book = watch(client, "load_book_command", { bookPath: "/data/b1" });
    const other = watch(client, "load_book_command", { bookPath: "/data/b2" });
    const counts = () => [list.calls(), book.calls(), other.calls()];
    // Every expected fetch has happened and none is still running, so a count that stays is one
    // that was never asked for.
    const settledAt = (expected: number[]) =>
      vi.waitFor(() => {
        expect(counts()).toEqual(expected);
        expect(client.isFetching()).toBe(0);
      });
    await settledAt([1, 1, 1]);

    await shell.bridge.event.emit(BOOKS_CHANGED_EVENT, { command: "delete_book_command", bookPath: "/data/b1" });
    await settledAt([2, 2, 1]);

    uninstall();
    await shell.bridge.event.emit(BOOKS_CHANGED_EVENT, { command: "save_book_outline_command" });
    // Invalidation marks a query at once; without the subscription nothing was marked or fetched.
    expect(client.getQueryState(commandKey("list_books_command", {}))?.isInvalidated).toBe(false);
    expect(client.isFetching()).toBe(0);
    [list, book, other].forEach((entry) => entry.stop());
  });

  it("refetches the account state when the account changed", async () => {
    const client = createAppQueryClient();
    const uninstall = installQueryInvalidation(client);
    const account = watch(client, "account_get_state");
    const list = watch(client, "list_books_command");
    await vi.waitFor(() => {
      expect([account.calls(), list.calls()]).toEqual([1, 1]);
      expect(client.isFetching()).toBe(0);
    });
    await broadcastAccountChanged();
    await vi.waitFor(() => {
      expect([account.calls(), list.calls()]).toEqual([2, 1]);
      expect(client.isFetching()).toBe(0);
    });
    uninstall();
    [account, list].forEach((entry) => entry.stop());
  });
});

describe("writeAndReread", () => {
  const cleanups: (() => void)[] = [];
  afterEach(() => {
    cleanups.splice(0).forEach((cleanup) => cleanup());
    removeFakeShell();
  });

  // The settings shown in a window, read through a query whose answers the test hands out one by one.
  async function shownSettings() {
    const shell = installFakeShell();
    const client = createAppQueryClient();
    const uninstall = installQueryInvalidation(client);
    const answers: ((value: string) => void)[] = [];
    const observer = new QueryObserver(client, {
      queryKey: commandKey("get_llm_config"),
      queryFn: () => new Promise<string>((resolve) => answers.push(resolve)),
    });
    const stop = observer.subscribe(() => undefined);
    /** Answers the read with this number once it was sent. */
    const answerRead = async (read: number, value: string) => {
      await vi.waitFor(() => expect(answers).toHaveLength(read));
      answers[read - 1]?.(value);
    };
    await answerRead(1, "before");
    await vi.waitFor(() => expect(client.isFetching()).toBe(0));
    const announce = (command: string) => shell.bridge.event.emit(SETTINGS_CHANGED_EVENT, { command });
    const shown = () => client.getQueryData(commandKey("get_llm_config"));
    cleanups.push(stop, uninstall);
    return { reads: () => answers.length, answerRead, announce, shown };
  }

  /** Whether a promise has settled once everything already queued has run. */
  async function settled(promise: Promise<unknown>) {
    let state = false;
    void promise.then(
      () => (state = true),
      () => (state = true),
    );
    await nextTurn();
    return state;
  }

  it.each([
    ["announced before the answer", true],
    ["announced after the answer", false],
  ])("settles once the settings are read again when %s", async (_name, announcedFirst) => {
    const settings = await shownSettings();
    const command = deferred<string>();
    const writing = writeAndReread("set_llm_config", () => command.promise);

    if (announcedFirst) await settings.announce("set_llm_config");
    command.resolve("written");
    // Another setting's announcement is not this write's.
    await settings.announce("set_export_directory");
    expect(await settled(writing)).toBe(false);
    if (!announcedFirst) await settings.announce("set_llm_config");

    await vi.waitFor(() => expect(settings.reads()).toBe(2));
    expect(await settled(writing)).toBe(false);
    await settings.answerRead(2, "after");
    await expect(writing).resolves.toBe("written");
    expect(settings.shown()).toBe("after");
  });

  it("settles with a failed write's failure, reading nothing again; the next write waits for its own announcement", async () => {
    const settings = await shownSettings();
    const failure = new Error("settings folder is read-only");
    await expect(writeAndReread("set_llm_config", () => Promise.reject(failure))).rejects.toBe(failure);
    expect(settings.reads()).toBe(1);

    const next = deferred<void>();
    const writing = writeAndReread("set_llm_config", () => next.promise);
    next.resolve();
    expect(await settled(writing)).toBe(false);
    await settings.announce("set_llm_config");
    await settings.answerRead(2, "after");
    await expect(writing).resolves.toBeUndefined();
  });

  it("settles with the answer where nothing hears announcements", async () => {
    cleanups.push(installQueryInvalidation(createAppQueryClient()));
    await expect(writeAndReread("set_llm_config", async () => "written")).resolves.toBe("written");
  });
});
