import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { installFakeShell, removeFakeShell } from "../../testing/testShell";
import * as windows from "./index";

const BASE = "lanternfly://app/index.html";

describe("labels", () => {
  it.each<[string, string]>([
    ["a1111111-1111-4111-8111-111111111111", "a1111111-1111-4111-8111-111111111111"],
    ["my book (v2)", "mybookv2"],
    ["ns:path/to_x", "ns:path/to_x"],
    ["书籍-1", "-1"],
  ])("windowLabelId(%j) = %j", (id, label) => {
    expect(windows.windowLabelId(id)).toBe(label);
  });

  it.each<[string, string]>([
    ["vue3-core", "vue3-core"],
    ["My Project!", "MyProject"],
    ["a-very-long-project-name-here", "a-very-long-proj"],
    ["中文项目", "view"],
  ])("representationShortName(%j) = %j", (name, short) => {
    expect(windows.representationShortName(name)).toBe(short);
  });

  it("labels each window kind", () => {
    expect(windows.readerWindowLabel("my book")).toBe("reader-mybook");
    expect(windows.codeWindowLabel("b1")).toBe("code-b1");
    expect(windows.projectMapWindowLabel("b1")).toBe("project-map-b1");
    expect(windows.representationWindowLabel("paragraphs", "/src/a", "中文项目")).toMatch(/^rep-paragraphs-view-[0-9a-f]{8}$/);
  });

  it("gives two projects with the same short name their own project-view windows", () => {
    const first = windows.representationWindowLabel("topics", "/home/a/项目", "项目");
    const second = windows.representationWindowLabel("topics", "/home/b/项目", "项目");
    expect(first).not.toBe(second);
    expect(windows.representationWindowLabel("topics", "/home/a/项目", "项目")).toBe(first);
  });
});

describe("page URLs and parameter readers", () => {
  it.each<[string, string, string]>([
    ["reader", windows.readerWindowUrl({ bookId: "my book", bookPath: "/b/x" }, BASE), `${BASE}?view=reader&bookId=my+book&bookPath=%2Fb%2Fx`],
    ["reader with section", windows.readerWindowUrl({ bookId: "b", bookPath: "/p", sectionId: "ch-1" }, BASE), `${BASE}?view=reader&bookId=b&bookPath=%2Fp&sectionId=ch-1`],
    [
      "code with lines",
      windows.codeWindowUrl({ bookId: "b", sourcePath: "/s", projectName: "P", filePath: "a.ts", startLine: 3, endLine: 9 }, BASE),
      `${BASE}?view=code&bookId=b&sourcePath=%2Fs&projectName=P&filePath=a.ts&startLine=3&endLine=9`,
    ],
    ["code with line 0", windows.codeWindowUrl({ bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: 0, endLine: 0 }, BASE), `${BASE}?view=code&bookId=b&sourcePath=%2Fs&filePath=a.ts`],
    ["project map", windows.projectMapWindowUrl({ bookId: "b", sourcePath: "/s", bookPath: "/bp" }, BASE), `${BASE}?view=project-map&bookId=b&sourcePath=%2Fs&bookPath=%2Fbp`],
    ["representation", windows.representationWindowUrl({ tier: "topics", sourcePath: "/s", projectName: "项目" }, BASE), `${BASE}?view=representation&tier=topics&sourcePath=%2Fs&projectName=%E9%A1%B9%E7%9B%AE`],
  ])("%s", (_name, url, expected) => {
    expect(url).toBe(expected);
  });

  it("reads back what the URLs carry", () => {
    const query = (url: string) => url.slice(url.indexOf("?"));
    expect(windows.parseReaderWindowParams(query(windows.readerWindowUrl({ bookId: "my book", bookPath: "/b", sectionId: "s" }, BASE)))).toEqual({
      bookId: "my book",
      bookPath: "/b",
      sectionId: "s",
    });
    const code = { bookId: "b", sourcePath: "/s", projectName: "P", bookPath: "/bp", filePath: "a.ts", startLine: 3, endLine: 9 };
    expect(windows.parseCodeWindowParams(query(windows.codeWindowUrl(code, BASE)))).toEqual(code);
  });

  it.each<[string, string, unknown]>([
    ["reader without bookPath", "?view=reader&bookId=b", undefined],
    ["reader of another view", "?view=code&bookId=b&bookPath=/p", undefined],
    ["code with bad lines", "?view=code&bookId=b&sourcePath=/s&startLine=abc&endLine=12x", { bookId: "b", sourcePath: "/s", endLine: 12 }],
    ["code without source", "?view=code&bookId=b", undefined],
    ["project map", "?view=project-map&bookId=b&sourcePath=/s&projectName=P", { bookId: "b", sourcePath: "/s", projectName: "P" }],
    ["project map without book", "?view=project-map&sourcePath=/s", undefined],
  ])("%s", (name, search, expected) => {
    const reader = name.startsWith("reader") ? windows.parseReaderWindowParams : name.startsWith("code") ? windows.parseCodeWindowParams : windows.parseProjectMapWindowParams;
    expect(reader(search)).toEqual(expected);
  });

  it.each<[string, unknown]>([
    ["?view=representation&tier=paragraphs&sourcePath=/s", { tier: "paragraphs", sourcePath: "/s", projectName: "项目透视解读" }],
    ["?view=representation&tier=topics&sourcePath=/s&projectName=X", { tier: "topics", sourcePath: "/s", projectName: "X" }],
    ["?view=representation&tier=brief&sourcePath=/s", undefined],
    ["?view=representation&tier=topics", undefined],
  ])("representation parameters %s", (search, expected) => {
    expect(windows.parseRepresentationWindowParams(search)).toEqual(expected);
  });
});

describe("openers inside the shell", () => {
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });
  const book = { id: "book 1", bookPath: "/books/b1", title: "Inside Redis" };

  it("creates a centred reader window with its title and size, then shows and focuses it", async () => {
    const shell = installFakeShell();
    await windows.openReaderWindow(book);
    expect(shell.created).toHaveLength(1);
    const { label, options } = shell.created[0]! as { label: string; options: Record<string, unknown> };
    expect(label).toBe("reader-book1");
    expect(options).toMatchObject({ title: "Inside Redis — Lanternfly", width: 1400, height: 900, minWidth: 960, minHeight: 640, center: true });
    expect(String(options.url)).toContain("?view=reader&bookId=book+1&bookPath=%2Fbooks%2Fb1");
    expect([shell.shown, shell.focused]).toEqual([["reader-book1"], ["reader-book1"]]);
  });

  it.each<[string, string | undefined, number]>([
    ["with a section moves it there", "ch-2", 1],
    ["without a section only brings it forward", undefined, 0],
  ])("an open reader window %s", async (_name, sectionId, events) => {
    const shell = installFakeShell({ windows: ["main", "reader-book1"] });
    await windows.openReaderWindow(book, { sectionId });
    expect(shell.created).toEqual([]);
    expect(shell.emitted).toHaveLength(events);
    if (events) expect(shell.emitted[0]).toEqual({ event: "lanternfly:reader-navigate", payload: { bookId: "book 1", sectionId: "ch-2" } });
    expect(shell.focused).toEqual(["reader-book1"]);
  });

  it("an open code window is sent to the file and lines", async () => {
    const shell = installFakeShell({ windows: ["code-b"] });
    await windows.openCodeWindow({ language: "zh-CN", bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: 4, endLine: 8 });
    expect(shell.emitted).toEqual([
      { event: "lanternfly:code-navigate", payload: { bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: 4, endLine: 8 } },
    ]);
  });

  it("code, map and project-view windows carry their sizes", async () => {
    const shell = installFakeShell();
    await windows.openCodeWindow({ language: "zh-CN", bookId: "b", sourcePath: "/s" });
    await windows.openProjectMapWindow({ language: "zh-CN", bookId: "b", sourcePath: "/s", projectName: "redis" });
    await windows.openRepresentationWindow("paragraphs", "/s", "redis", "zh-CN");
    const summary = shell.created.map(({ options }) => {
      const o = options as Record<string, unknown>;
      return [o.width, o.height, o.minWidth, o.minHeight];
    });
    expect(summary).toEqual([
      [1440, 900, 960, 640],
      [1200, 900, 880, 640],
      [1300, 850, 900, 600],
    ]);
  });

  describe("titles in the interface language of the opening view", () => {
    beforeAll(async () => {
      await initInterfaceLanguage();
      await i18next.loadLanguages(["zh-CN", "en-US", "ja-JP"]);
    });

    // Each window is opened in every language; the titles read in that language only.
    async function titlesIn(language: string): Promise<unknown[]> {
      const shell = installFakeShell();
      await windows.openCodeWindow({ language, bookId: "b1", sourcePath: "/s" });
      await windows.openCodeWindow({ language, bookId: "b2", sourcePath: "/s", projectName: "redis" });
      await windows.openProjectMapWindow({ language, bookId: "b1", sourcePath: "/s" });
      await windows.openProjectMapWindow({ language, bookId: "b2", sourcePath: "/s", projectName: "redis" });
      await windows.openRepresentationWindow("paragraphs", "/s", "redis", language);
      await windows.openRepresentationWindow("topics", "/s", "redis", language);
      await windows.openReaderWindow(book);
      return shell.created.map(({ options }) => (options as { title?: unknown }).title);
    }

    it.each<[string, string[]]>([
      [
        "zh-CN",
        [
          "源码工作台 — 源码浏览 — Lanternfly",
          "redis — 源码浏览 — Lanternfly",
          "项目地图 — Lanternfly",
          "redis — Lanternfly",
          "3~5段透视 · redis — Lanternfly",
          "核心主题透视 · redis — Lanternfly",
          "Inside Redis — Lanternfly",
        ],
      ],
      [
        "en-US",
        [
          "Source Workspace — Source Browser — Lanternfly",
          "redis — Source Browser — Lanternfly",
          "Project Map — Lanternfly",
          "redis — Lanternfly",
          "3–5 Paragraph Insight · redis — Lanternfly",
          "Core Topics Insight · redis — Lanternfly",
          "Inside Redis — Lanternfly",
        ],
      ],
      [
        "ja-JP",
        [
          "ソースワークスペース — ソースブラウザー — Lanternfly",
          "redis — ソースブラウザー — Lanternfly",
          "プロジェクトマップ — Lanternfly",
          "redis — Lanternfly",
          "3〜5 段落の透視 · redis — Lanternfly",
          "コアテーマの透視 · redis — Lanternfly",
          "Inside Redis — Lanternfly",
        ],
      ],
    ])("%s", async (language, expected) => {
      expect(await titlesIn(language)).toEqual(expected);
    });
  });

  it.each<[string, unknown, string, windows.WindowOpenFailureKind]>([
    ["an Error is passed on", new Error("boom"), "boom", "failed"],
    ["a text becomes an Error", "no display", "no display", "failed"],
    ["anything else is a failure without words", { code: 1 }, "", "failed"],
  ])("a refused creation: %s", async (_name, refusal, message, kind) => {
    const shell = installFakeShell();
    shell.bridge.window.create = () => Promise.reject(refusal);
    const failure = await windows.openReaderWindow(book).then(() => undefined, (cause: unknown) => cause);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
    expect(windows.windowOpenFailureKind(failure)).toBe(kind);
  });

  // The shell's permission refusal carries the code `unauthorised` beside its text; the words of a
  // refusal decide nothing.
  const refusedPermission = Object.assign(new Error('webview.create_webview_window not allowed on window "x": no permission set grants it'), { code: "unauthorised" });
  it.each<[string, unknown, windows.WindowOpenFailureKind, string]>([
    ["a permission refusal", refusedPermission, "notPermitted", refusedPermission.message],
    ["another error", new Error("boom"), "failed", "boom"],
    ["a text that merely reads like a denial", "access DENIED", "failed", "access DENIED"],
    ["a refusal with another code", Object.assign(new Error("gone"), { code: "not_found" }), "failed", "gone"],
  ])("the project-map opener tells %s by its kind", async (_name, refusal, kind, message) => {
    const shell = installFakeShell();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    shell.bridge.window.create = () => Promise.reject(refusal);
    const failure = await windows.openProjectMapWindow({ language: "zh-CN", bookId: "b", sourcePath: "/s" }).then(() => undefined, (cause: unknown) => cause);
    expect(failure).toBeInstanceOf(windows.WindowOpenError);
    expect((failure as windows.WindowOpenError).kind).toBe(kind);
    expect((failure as Error).message).toBe(message);
  });

  it("the project-map opener leaves an unreadable failure without words of its own", async () => {
    const shell = installFakeShell();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    shell.bridge.window.list = () => Promise.reject(42);
    const failure = await windows.openProjectMapWindow({ language: "zh-CN", bookId: "b", sourcePath: "/s" }).then(() => undefined, (cause: unknown) => cause);
    expect(failure).toMatchObject({ kind: "failed", message: "" });
  });
});

describe("openers outside the shell", () => {
  afterEach(() => vi.restoreAllMocks());

  it("open a new tab without opener", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await windows.openReaderWindow({ id: "b", bookPath: "/p", title: "T" }, { sectionId: "s" });
    expect(open).toHaveBeenCalledWith(expect.stringContaining("?view=reader&bookId=b&bookPath=%2Fp&sectionId=s"), "_blank", "noopener,noreferrer");
  });
});

describe("events", () => {
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  it("navigate events reach only the window of their book and stop when unsubscribed", async () => {
    installFakeShell();
    const seen: string[] = [];
    const stop = windows.onReaderNavigate((payload) => seen.push(payload.sectionId), "b1");
    await Promise.resolve();
    await windows.emitReaderNavigate({ bookId: "b2", sectionId: "other" });
    await windows.emitReaderNavigate({ bookId: "b1", sectionId: "mine" });
    stop();
    await windows.emitReaderNavigate({ bookId: "b1", sectionId: "late" });
    expect(seen).toEqual(["mine"]);
  });

  it("malformed navigate payloads from another window are dropped with a warning", async () => {
    const shell = installFakeShell();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const seen: unknown[] = [];
    const stop = windows.onCodeNavigate((payload) => seen.push(payload));
    await Promise.resolve();
    await shell.bridge.event.emit("lanternfly:code-navigate", { bookId: "b", filePath: 3 });
    await shell.bridge.event.emit("lanternfly:code-navigate", { bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: 2 });
    stop();
    expect(seen).toEqual([{ bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: 2 }]);
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string, unknown]>([
    ["code", "lanternfly:code-navigate", { bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: 0 }],
    ["code", "lanternfly:code-navigate", { bookId: "b", sourcePath: "/s", filePath: "a.ts", endLine: 2.5 }],
    ["code", "lanternfly:code-navigate", { bookId: "b", sourcePath: "/s", filePath: "a.ts", startLine: "3" }],
    ["code", "lanternfly:code-navigate", null],
    ["reader", "lanternfly:reader-navigate", { bookId: "b" }],
    ["reader", "lanternfly:reader-navigate", ["b", "s"]],
    ["run", "lanternfly:pipeline:request-run-full-book", { bookSummary: { id: "b" } }],
    ["run", "lanternfly:pipeline:request-run-full-book", { bookSummary: "b" }],
    ["books", "lanternfly-books-changed", undefined],
    ["books", "lanternfly-books-changed", { command: "" }],
    ["books", "lanternfly-books-changed", { command: "save_chapter_command", bookPath: 7 }],
    ["settings", "lanternfly:settings-changed", { bookPath: "/b" }],
    ["language", "lanternfly:language-changed", { language: "" }],
    ["language", "lanternfly:language-changed", "en-US"],
  ])("a malformed %s event %j is dropped", async (kind, event, payload) => {
    const shell = installFakeShell();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const seen: unknown[] = [];
    const listen: Record<string, () => () => void> = {
      code: () => windows.onCodeNavigate((value) => seen.push(value)),
      reader: () => windows.onReaderNavigate((value) => seen.push(value)),
      run: () => windows.onRequestRunFullBook((value) => seen.push(value)),
      books: () => windows.onBooksChanged((value) => seen.push(value)),
      settings: () => windows.onSettingsChanged((value) => seen.push(value)),
      language: () => windows.onLanguageChanged((value) => seen.push(value)),
    };
    const stop = listen[kind]!();
    await Promise.resolve();
    await shell.bridge.event.emit(event, payload);
    stop();
    expect(seen).toEqual([]);
    expect(warn).toHaveBeenCalled();
  });

  it("a full-book request keeps the whole summary it was sent with", async () => {
    const shell = installFakeShell();
    const seen: unknown[] = [];
    const stop = windows.onRequestRunFullBook((payload) => seen.push(payload.bookSummary));
    await Promise.resolve();
    await shell.bridge.event.emit("lanternfly:pipeline:request-run-full-book", { bookSummary: { id: "b", bookPath: "/books/b", title: "T" } });
    stop();
    expect(seen).toEqual([{ id: "b", bookPath: "/books/b", title: "T" }]);
  });

  it("an unknown settings tab opens the account tab", async () => {
    const tabs: string[] = [];
    const stop = windows.onOpenSettings((payload) => tabs.push(payload.tab));
    window.dispatchEvent(new CustomEvent("lanternfly:open-settings", { detail: { tab: "billing" } }));
    window.dispatchEvent(new CustomEvent("lanternfly:open-settings", { detail: { tab: "storage" } }));
    stop();
    expect(tabs).toEqual(["account", "storage"]);
  });

  it("navigate events do nothing outside the shell", async () => {
    const seen: unknown[] = [];
    const stop = windows.onCodeNavigate((payload) => seen.push(payload));
    await windows.emitCodeNavigate({ bookId: "b", sourcePath: "/s", filePath: "a" });
    stop();
    expect(seen).toEqual([]);
  });

  it("a full-book request arrives as window event and shell event", async () => {
    installFakeShell();
    const seen: string[] = [];
    const stop = windows.onRequestRunFullBook((payload) => seen.push(payload.bookSummary.id));
    await Promise.resolve();
    await windows.requestRunFullBook({ id: "b", bookPath: "/books/b" } as never);
    stop();
    expect(seen).toEqual(["b", "b"]);
  });

  it("a failing shell emit of the full-book request is only logged", async () => {
    const shell = installFakeShell();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    shell.bridge.event.emit = () => Promise.reject(new Error("gone"));
    const seen: unknown[] = [];
    const stop = windows.onRequestRunFullBook((payload) => seen.push(payload));
    await expect(windows.requestRunFullBook({ id: "b", bookPath: "/books/b" } as never)).resolves.toBeUndefined();
    stop();
    expect(seen).toHaveLength(1);
    expect(warn).toHaveBeenCalled();
  });

  it("open-settings defaults to the account tab and brings the main window forward", async () => {
    const shell = installFakeShell({ windows: ["main", "reader-b"] });
    const tabs: string[] = [];
    const stop = windows.onOpenSettings((payload) => tabs.push(payload.tab));
    await Promise.resolve();
    await windows.broadcastOpenSettings();
    await windows.broadcastOpenSettings({ tab: "model" });
    stop();
    expect(tabs).toEqual(["account", "account", "model", "model"]);
    expect([shell.unminimized, shell.shown, shell.focused]).toEqual([["main", "main"], ["main", "main"], ["main", "main"]]);
  });

  it("open-settings still focuses the main window when un-minimising fails", async () => {
    const shell = installFakeShell({ windows: ["main"] });
    shell.bridge.window.unminimize = () => Promise.reject(new Error("no"));
    await windows.broadcastOpenSettings({ tab: "storage" });
    expect(shell.focused).toEqual(["main"]);
  });

  it("account changes reach this page's listeners", async () => {
    let account = 0;
    const stopAccount = windows.onAccountChanged(() => (account += 1));
    await windows.broadcastAccountChanged();
    stopAccount();
    await windows.broadcastAccountChanged();
    expect(account).toBe(1);
  });

  it("a language switch reaches every window's listeners through the shell, until unsubscribed", async () => {
    installFakeShell();
    const seen: string[] = [];
    const stop = windows.onLanguageChanged((language) => seen.push(language));
    await Promise.resolve();
    await windows.broadcastLanguageChanged("en-US");
    await windows.broadcastLanguageChanged("ja-JP");
    stop();
    await windows.broadcastLanguageChanged("de-DE");
    expect(seen).toEqual(["en-US", "ja-JP"]);
  });

  it("a language switch outside the shell tells nobody and fails nothing", async () => {
    const seen: string[] = [];
    const stop = windows.onLanguageChanged((language) => seen.push(language));
    await expect(windows.broadcastLanguageChanged("en-US")).resolves.toBeUndefined();
    stop();
    expect(seen).toEqual([]);
  });

  it("the back end's write announcements reach listeners with their command and book, until unsubscribed", async () => {
    const shell = installFakeShell();
    const books: unknown[] = [];
    const settings: unknown[] = [];
    const stopBooks = windows.onBooksChanged((write) => books.push(write));
    const stopSettings = windows.onSettingsChanged((write) => settings.push(write));
    await Promise.resolve();
    await shell.bridge.event.emit("lanternfly-books-changed", { command: "save_chapter_command", bookPath: "/d/b", extra: 1 });
    await shell.bridge.event.emit("lanternfly-books-changed", { command: "save_book_outline_command" });
    await shell.bridge.event.emit("lanternfly:settings-changed", { command: "set_api_key" });
    stopBooks();
    stopSettings();
    await shell.bridge.event.emit("lanternfly-books-changed", { command: "delete_book_command", bookPath: "/d/b" });
    expect(books).toEqual([{ command: "save_chapter_command", bookPath: "/d/b" }, { command: "save_book_outline_command" }]);
    expect(settings).toEqual([{ command: "set_api_key" }]);
  });
});
