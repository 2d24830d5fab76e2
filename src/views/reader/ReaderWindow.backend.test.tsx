// The reader window on a book left "generating", against the real back end: a book whose run died
// is offered to be continued and is not reread for ever; while a live run holds it, it is shown as
// being written and reread, until that run dies too.

import { rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { ThemeProvider } from "../../styles/theme";
import { ReaderWindow } from "./ReaderWindow";

let backend: RealBackend;
let bookPath: string;

configure({ asyncUtilTimeout: 15000 });
withInterfaceLanguage("zh-CN");

const CHAPTER_TEXT = "这一章讲述程序如何启动，以及入口函数为什么很小。".repeat(8);
const loads = () => backend.calls.filter((call) => call.command === "load_book_command").length;
// Every timer of the page but the query cache's intervals runs as usual; those are moved by hand.
const passIntervals = async (ms: number) => {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
};

describeWithRealBackend("reader window on a book left generating", () => {
  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("left", { "src/main.rs": "fn main() {}\n" });
    const chapters = [1, 2, 3].map((order) => ({ id: `c${order}`, order, title: `第${order}部分`, summary: "S", keyFiles: ["src/main.rs"] }));
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "left-book", title: "中断的书", sourcePath: source, status: "draft", chapterCount: 3 },
      outline: { bookTitle: "中断的书", summary: "S", chapters },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
    // What a run leaves when its process dies while the second chapter is being written.
    await backend.invoke("save_chapter_command", { bookPath, chapterId: "c1", order: 1, title: "第1部分", content: CHAPTER_TEXT });
    await backend.invoke("update_generation_state_command", {
      bookPath,
      state: { bookId: "left-book", phase: "writing", currentChapterId: "c2", completedChapterIds: ["c1"], failedChapterIds: [], cancelled: false },
    });
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(async () => {
    cleanup();
    vi.useRealTimers();
    localStorage.clear();
    await backend.cleanup();
  });

  const renderReader = () =>
    render(
      <ThemeProvider>
        <QueryProvider>
          <ReaderWindow bookId="left-book" bookPath={bookPath} />
        </QueryProvider>
      </ThemeProvider>,
    );

  it("offers to continue a book whose run died, and reads it only when asked", async () => {
    renderReader();
    const resume = await screen.findByTestId("reader-resume");
    expect(resume.textContent).toBe("🚀 继续生成全书");
    expect(screen.queryByTestId("reader-generating")).toBeNull();
    expect(screen.queryByText("生成中，自动刷新", { exact: false })).toBeNull();
    expect(backend.calls.some((call) => call.command === "book_run_status_command")).toBe(true);
    const before = loads();
    await passIntervals(30_000);
    expect(loads()).toBe(before);
  });

  it("follows a live run and offers to continue once that run is gone", async () => {
    let live = true;
    const answerOf = backend.shell.answer!;
    // The one answer a test process cannot give for real: a run of another process alive now.
    backend.shell.answer = async (command, args) =>
      command === "book_run_status_command" ? { ok: true, value: { live, heldHere: false } } : answerOf(command, args);
    renderReader();
    const badge = await screen.findByTestId("reader-generating");
    expect(badge.textContent).toBe("⚡ 正在生成第 2 章");
    expect(screen.queryByTestId("reader-resume")).toBeNull();
    const before = loads();
    await passIntervals(3_000);
    await waitFor(() => expect(loads()).toBeGreaterThan(before));

    live = false;
    await passIntervals(3_000);
    await screen.findByTestId("reader-resume");
    expect(screen.queryByTestId("reader-generating")).toBeNull();
    const settled = loads();
    await passIntervals(30_000);
    expect(loads()).toBe(settled);
  });

  it("reads the book again when another window's write of it is announced, and only then", async () => {
    renderReader();
    await screen.findByTestId("reader-resume");
    const before = loads();
    // Another book's write leaves this one alone.
    const other = (await backend.invoke("save_book_outline_command", {
      sourcePath: await backend.makeSourceTree("other", { "a.rs": "fn a() {}\n" }),
      meta: { id: "other-book", title: "另一本", status: "draft", chapterCount: 1 },
      outline: { bookTitle: "另一本", chapters: [{ id: "o1", order: 1, title: "一", keyFiles: [] }] },
      glossary: { terms: [] },
    })) as { bookPath: string };
    await backend.invoke("save_chapter_command", { bookPath: other.bookPath, chapterId: "o1", order: 1, title: "一", content: CHAPTER_TEXT });
    // The main window deletes the book: the reader learns it from the back end, not from a reload.
    await backend.invoke("delete_book_command", { bookPath });
    await screen.findByTestId("reader-load-error");
    expect(loads()).toBe(before + 1);
  });

  it("says a book whose folder is gone no longer exists, with the way back to the shelf", async () => {
    const focused: string[] = [];
    backend.shell.window.show = async (label) => void focused.push(`show ${label}`);
    backend.shell.window.focus = async (label) => void focused.push(`focus ${label}`);
    await rm(bookPath, { recursive: true, force: true });
    renderReader();
    const banner = await screen.findByTestId("reader-load-error");
    expect(banner.textContent).toBe("这本书已不存在：它的文件夹已被删除或移走。");
    // The query cache's intervals are held by hand here, and waitFor polls with one: the click's
    // promises are let run instead.
    await act(async () => {
      fireEvent.click(screen.getByTestId("reader-back-to-shelf"));
    });
    expect(focused).toEqual(["show main", "focus main"]);
  });

  it("names a record it cannot read as damage, with the offer to delete and the way back to the shelf", async () => {
    await writeFile(join(bookPath, "outline.json"), "{ not json");
    renderReader();
    const banner = await screen.findByTestId("reader-load-error");
    expect(banner.textContent).toBe("这本书已损坏：它的 outline.json 缺失或无法读取。");
    expect(screen.getByTestId("reader-delete-damaged")).toBeTruthy();
    expect(screen.getByTestId("reader-back-to-shelf")).toBeTruthy();
  });

  it("shows any other failure to read the book as the back end wrote it, without the way to the shelf", async () => {
    await writeFile(join(bookPath, "chapters", "02-garbled.md"), Buffer.from([0xff, 0xfe]));
    renderReader();
    const banner = await screen.findByTestId("reader-load-error");
    expect(banner.textContent).toMatch(/^IO error: /);
    expect(screen.queryByTestId("reader-back-to-shelf")).toBeNull();
    expect(screen.queryByTestId("reader-delete-damaged")).toBeNull();
  });
});
