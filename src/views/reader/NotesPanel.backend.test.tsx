// The notes panel against the real back end: notes are written to and read from the book's notes
// file by the built dispatcher, and the export lands in the export folder under its own name.

import { cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { readFile, readdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import type { BookNote } from "../../types";
import { QueryProvider } from "../../components/query";
import { NotesPanel } from "./NotesPanel";

let backend: RealBackend;
let bookPath: string;

// Lazily loaded parts and the back end's processes take their time on a loaded machine.
configure({ asyncUtilTimeout: 10000 });

withInterfaceLanguage("zh-CN");

async function storedNotes(): Promise<BookNote[]> {
  return (await backend.invoke("load_book_notes_command", { bookPath })) as BookNote[];
}

function renderPanel(chapterId: string, changed = vi.fn()) {
  return render(
    <NotesPanel bookPath={bookPath} bookTitle="调度器源码" activeChapterId={chapterId} activeChapterTitle={`标题 ${chapterId}`} onNotesChanged={changed} />,
    { wrapper: QueryProvider },
  );
}

async function addNote(comment: string) {
  await screen.findByText("+ 记笔记");
  await waitFor(() => expect(screen.queryByText("正在读取笔记...")).toBeNull());
  fireEvent.click(screen.getByText("+ 记笔记"));
  fireEvent.change(screen.getByPlaceholderText("写下你的想法…"), { target: { value: comment } });
  fireEvent.click(screen.getByText("保存笔记"));
  await waitFor(() => expect(screen.queryByTestId("note-editor")).toBeNull());
  // The panel shows the note once the back end's announcement of the write has the notes read again.
  await waitFor(() => expect(cards()).toContain(comment));
}

const cards = () => [...document.querySelectorAll("[data-note-id]")].map((card) => card.querySelector("p")?.textContent);

describeWithRealBackend("notes panel with the real back end", () => {
  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("sched", { "src/a.ts": "export const a = 1;\n" });
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "notes-book", title: "调度器源码", sourcePath: source },
      outline: { bookTitle: "调度器源码", chapters: [{ id: "ch-01", order: 1, title: "一", keyFiles: [] }, { id: "ch-02", order: 2, title: "二", keyFiles: [] }] },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("lists two new notes newest first, in the panel and in the book", async () => {
    const changed = vi.fn();
    const view = renderPanel("ch-01", changed);
    await screen.findByText("本章还没有笔记");
    expect((screen.getByText("📥 导出笔记") as HTMLButtonElement).disabled).toBe(true);
    await addNote("第一条");
    await addNote("第二条");
    expect(cards()).toEqual(["第二条", "第一条"]);
    expect(changed.mock.calls.at(-1)![0].map((note: BookNote) => note.comment)).toEqual(["第二条", "第一条"]);
    expect(screen.getByText("本章笔记 (2)")).toBeTruthy();
    // The book keeps them in the order first saved; read back, the panel still shows the newest first.
    expect((await storedNotes()).map((note) => note.comment)).toEqual(["第一条", "第二条"]);
    view.unmount();
    renderPanel("ch-01");
    await waitFor(() => expect(cards()).toEqual(["第二条", "第一条"]));
  });

  it("an edit keeps createdAt and the note's own section, even from the all view of another section", async () => {
    const first = renderPanel("ch-01");
    await addNote("原文");
    const [saved] = await storedNotes();
    first.unmount();
    // The note dates from a year long past, so a stamp the edit renews cannot equal it.
    const created = { ...saved!, createdAt: saved!.createdAt.replace(/^\d{4}/, "2001"), updatedAt: saved!.updatedAt.replace(/^\d{4}/, "2001") };
    await writeFile(join(bookPath, "notes", "notes.json"), JSON.stringify([created], null, 2));

    renderPanel("ch-02");
    fireEvent.click(await screen.findByText("全书笔记 (1)"));
    const card = await waitFor(() => document.querySelector(`[data-note-id="${created.id}"]`) as HTMLElement);
    fireEvent.click(within(card).getByText("✏️ 编辑"));
    fireEvent.change(screen.getByPlaceholderText("写下你的想法…"), { target: { value: "改过" } });
    fireEvent.click(screen.getByText("保存更新"));
    await waitFor(() => expect(cards()).toEqual(["改过"]));
    const [edited] = await storedNotes();
    expect(edited).toMatchObject({ id: created.id, comment: "改过", createdAt: created.createdAt, chapterId: "ch-01", chapterTitle: "标题 ch-01" });
    expect(edited!.updatedAt).not.toBe(created.updatedAt);
  });

  it.each([
    ["no keeps the note", false, ["留下"]],
    ["yes removes it from the list and the book", true, []],
  ])("delete answered %s", async (_name, answer, remaining) => {
    const confirm = vi.fn(async () => answer);
    backend.shell.dialog.confirm = confirm;
    renderPanel("ch-01");
    await addNote("留下");
    fireEvent.click(screen.getByText("🗑️ 删除"));
    await waitFor(() => expect(confirm).toHaveBeenCalledWith("确定要删除这条读书笔记吗？"));
    await waitFor(async () => expect((await storedNotes()).map((note) => note.comment)).toEqual(remaining));
    await waitFor(() => expect(cards()).toEqual(remaining));
  });

  it("exports the notes as <title>_读书笔记.md into the export folder and says where", async () => {
    renderPanel("ch-01");
    await addNote("导出我");
    fireEvent.click(screen.getByText("📥 导出笔记"));
    const notice = await screen.findByText("✅ 全书笔记已成功导出！");
    const exports = join(backend.dataDirectory, "exports");
    expect(await readdir(exports)).toEqual(["调度器源码_读书笔记.md"]);
    const written = join(exports, "调度器源码_读书笔记.md");
    expect(await readFile(written, "utf8")).toContain("导出我");
    expect(notice.parentElement!.textContent).toContain(written);
  });
});
