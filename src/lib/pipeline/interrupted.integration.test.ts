// Books left "generating" by a run that was killed, as the real back end stores and reads them:
// starting again records them as stopped, and leaves everything else as it was.

import { readFile, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { installRealBackend, describeWithRealBackend, type RealBackend } from "../../testing/realBackend";
import type { BookSummary } from "../../types";
import { listBooks, loadBook, saveBookOutline, saveChapter, updateGenerationState } from "../backend/wrappers";
import { recordInterruptedRuns } from "./interrupted";

let backend: RealBackend;
beforeEach(async () => {
  backend = await installRealBackend();
});
afterEach(async () => {
  await backend?.cleanup();
});

const CHAPTER_TEXT = "这一章讲述程序如何启动，以及入口函数为什么很小。".repeat(8);
const readJson = async (path: string) => JSON.parse(await readFile(path, "utf8"));

async function makeBook(id: string, chapterCount = 4): Promise<string> {
  const source = await backend.makeSourceTree(`project-${id}`, { "src/main.rs": "fn main() {}\n" });
  const chapters = Array.from({ length: chapterCount }, (_, i) => ({ id: `${id}-c${i + 1}`, order: i + 1, title: `Part ${i + 1}`, summary: "S", keyFiles: ["src/main.rs"], status: "pending" }));
  const meta = { id, title: `Book ${id}`, projectName: "project", sourcePath: source, sourceHash: "h", version: 1, status: "draft", chapterCount, completedChapterCount: 0 };
  const saved = await saveBookOutline(source, meta, { bookTitle: meta.title, summary: "S", chapters }, { terms: [] });
  return saved.bookPath;
}

/** What a full run has stored when the process dies while `current` is being written. */
async function killedDuring(bookPath: string, id: string, written: number, phase = "writing"): Promise<void> {
  for (let order = 1; order <= written; order++) {
    const done = Array.from({ length: order - 1 }, (_, i) => `${id}-c${i + 1}`);
    await updateGenerationState(bookPath, { bookId: id, phase: "writing", currentChapterId: `${id}-c${order}`, completedChapterIds: done, failedChapterIds: [], cancelled: false });
    await saveChapter(bookPath, `${id}-c${order}`, order, `Part ${order}`, CHAPTER_TEXT);
  }
  const current = phase === "writing" ? `${id}-c${written + 1}` : null;
  const state = await readJson(join(bookPath, "state.json"));
  await updateGenerationState(bookPath, { ...state, phase, currentChapterId: current });
}

const byId = (books: BookSummary[], id: string) => books.find((book) => book.id === id)!;

describeWithRealBackend("books a killed run left generating", () => {
  it("are recorded as stopped with the chapter in progress; the finished chapters stay", async () => {
    const bookPath = await makeBook("killed");
    await killedDuring(bookPath, "killed", 2);
    const chaptersBefore = (await loadBook(bookPath, "zh-CN")).chapters;
    const before = await listBooks("zh-CN");
    expect(byId(before, "killed").status).toBe("generating");

    const recorded = await recordInterruptedRuns(before, () => false, "zh-CN");

    expect(recorded).toEqual(["killed"]);
    const state = await readJson(join(bookPath, "state.json"));
    expect(state).toMatchObject({ bookId: "killed", phase: "failed", currentChapterId: null, failedChapterIds: ["killed-c3"], cancelled: false });
    expect(state.completedChapterIds).toEqual(["killed-c1", "killed-c2"]);
    const meta = await readJson(join(bookPath, "meta.json"));
    expect(meta.status).toBe("failed");
    expect(meta.completedChapterCount).toBe(2);
    const after = await loadBook(bookPath, "zh-CN");
    expect(after.chapters).toEqual(chaptersBefore);
    expect(byId(await listBooks("zh-CN"), "killed").status).toBe("failed");
    // A second start finds nothing left to record.
    expect(await recordInterruptedRuns(await listBooks("zh-CN"), () => false, "zh-CN")).toEqual([]);
  });

  it("a run killed while polishing is recorded as stopped too", async () => {
    const bookPath = await makeBook("polishing", 2);
    await killedDuring(bookPath, "polishing", 2, "bookPolish");
    expect(await recordInterruptedRuns(await listBooks("zh-CN"), () => false, "zh-CN")).toEqual(["polishing"]);
    expect(await readJson(join(bookPath, "state.json"))).toMatchObject({ phase: "failed", currentChapterId: null, failedChapterIds: [] });
    expect((await readJson(join(bookPath, "meta.json"))).status).toBe("failed");
  });

  it("leaves alone a book this window is writing, a single saved chapter and a book whose files cannot be read", async () => {
    const running = await makeBook("running");
    await killedDuring(running, "running", 1);
    // Saving one chapter outside a run marks the book "generating" with no chapter in progress.
    const single = await makeBook("single");
    await saveChapter(single, "single-c1", 1, "Part 1", CHAPTER_TEXT);
    // A book whose state.json is torn: the shelf still lists it, its state cannot be read.
    const tornState = await makeBook("torn-state");
    await killedDuring(tornState, "torn-state", 1);
    await writeFile(join(tornState, "state.json"), '{"phase": "writ');
    // A book whose chapter cannot be read fails to load.
    const tornChapter = await makeBook("torn-chapter");
    await killedDuring(tornChapter, "torn-chapter", 1);
    const chapterFile = join(tornChapter, "chapters", "01-part-1.md");
    await writeFile(chapterFile, Buffer.from([0x23, 0x20, 0xe7, 0xa8]));

    const books = await listBooks("zh-CN");
    for (const id of ["running", "single", "torn-state", "torn-chapter"]) expect(byId(books, id).status).toBe("generating");
    const files = [running, single, tornState, tornChapter].flatMap((book) => [join(book, "state.json"), join(book, "meta.json")]);
    const snapshot = async () => Promise.all(files.map(async (file) => [file, await readFile(file, "utf8"), (await stat(file)).mtimeMs]));
    const untouched = await snapshot();

    const recorded = await recordInterruptedRuns(books, (id) => id === "running", "zh-CN");

    expect(recorded).toEqual([]);
    expect(await snapshot()).toEqual(untouched);
    expect(byId(await listBooks("zh-CN"), "single").status).toBe("generating");
  });

  it("leaves alone a book a live run of another process holds, and records one that only an earlier page of this process held", async () => {
    const elsewhere = await makeBook("elsewhere");
    await killedDuring(elsewhere, "elsewhere", 1);
    const earlierPage = await makeBook("earlier-page");
    await killedDuring(earlierPage, "earlier-page", 1);
    const answerOf = backend.shell.answer!;
    // What the app's own process answers while a run holds the book: a test's commands each run in
    // a process of their own, so no hold outlives them.
    backend.shell.answer = async (command, args) => {
      const path = (args as { bookPath?: string } | undefined)?.bookPath;
      if (command !== "book_run_status_command") return answerOf(command, args);
      return { ok: true, value: { live: true, heldHere: path === earlierPage } };
    };

    const recorded = await recordInterruptedRuns(await listBooks("zh-CN"), () => false, "zh-CN");

    expect(recorded).toEqual(["earlier-page"]);
    expect((await readJson(join(elsewhere, "meta.json"))).status).toBe("generating");
    expect((await readJson(join(earlierPage, "meta.json"))).status).toBe("failed");
  });
});
