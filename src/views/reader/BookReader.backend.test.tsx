// The reader against the real back end: two citations clicked in quick succession show the second
// one, even when the first one's reads answer last; a search asked again reads the book as it is now.

import { readFile, readdir, rename, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { deferred, nextTurn } from "../../testing/deferred";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { createAppQueryClient } from "../../lib/query";
import { ThemeProvider } from "../../styles/theme";
import { ReaderWindow } from "./ReaderWindow";

function renderReader(client = createAppQueryClient()) {
  render(
    <ThemeProvider>
      <QueryProvider client={client}>
        <ReaderWindow bookId="pair-book" bookPath={bookPath} initialSectionId="ch-01" />
      </QueryProvider>
    </ThemeProvider>,
  );
  return client;
}

let backend: RealBackend;
let bookPath: string;

configure({ asyncUtilTimeout: 15000 });

withInterfaceLanguage("zh-CN");
beforeAll(() => {
  // jsdom lays nothing out and has no scrollIntoView; the source viewer scrolls to its highlight.
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
});

describeWithRealBackend("reader source pane with the real back end", () => {
  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("pair", {
      "src/first.ts": "export const first = 1;\nexport const firstAgain = 2;\n",
      "src/second.ts": "export const second = 3;\nexport const secondAgain = 4;\n",
    });
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "pair-book", title: "两个文件", sourcePath: source, status: "completed" },
      outline: { bookTitle: "两个文件", summary: "两个文件的小书。", chapters: [{ id: "ch-01", order: 1, title: "两处引用", summary: "两处引用", keyFiles: [] }] },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
    await backend.invoke("save_chapter_command", {
      bookPath,
      chapterId: "ch-01",
      order: 1,
      title: "两处引用",
      content: "第一个文件定义了 first。[FACT:src/first.ts:1-2]\n\n第二个文件定义了 second。[FACT:src/second.ts:1-2]",
    });
  });
  afterEach(async () => {
    cleanup();
    localStorage.clear();
    await backend.cleanup();
  });

  it("shows the citation clicked last when the earlier one's reads answer after it", async () => {
    const release = deferred<void>();
    const heldReads: Promise<unknown>[] = [];
    const answerOf = backend.shell.answer!;
    backend.shell.answer = async (command, args) => {
      if (!String(command).startsWith("read_source_") || (args as { filePath?: string } | undefined)?.filePath !== "src/first.ts") return answerOf(command, args);
      await release.promise;
      const answer = answerOf(command, args);
      heldReads.push(answer.catch(() => undefined));
      return answer;
    };
    const client = renderReader();
    const links = await waitFor(() => {
      const found = [...document.querySelectorAll<HTMLElement>("article .fact-link")];
      if (found.length < 2) throw new Error("citations not shown yet");
      return found;
    });
    fireEvent.click(links[0]!);
    fireEvent.click(links[1]!);
    await waitFor(() => expect(screen.getByTestId("source-pane").textContent).toContain("secondAgain"));
    release.resolve();
    // Until the first citation's reads, and any read they lead to, have answered and been handled:
    // a read an answer leads to starts before the next turn of the event loop.
    for (let seen = -1; seen !== heldReads.length; ) {
      seen = heldReads.length;
      await Promise.all(heldReads);
      await waitFor(() => expect(client.isFetching()).toBe(0));
      await nextTurn();
    }
    expect(heldReads.length).toBeGreaterThan(0);
    // The back end moved each citation onto its symbol's lines when it saved the chapter.
    expect(screen.getByTestId("source-label").textContent).toMatch(/^src\/second\.ts:\d+-\d+$/);
    expect(screen.getByTestId("source-pane").textContent).toContain("secondAgain");
    expect(screen.getByTestId("source-pane").textContent).not.toContain("firstAgain");
  }, 60_000);

  it("searches the book through the cache, asks again for the same text, and clears on an empty search", async () => {
    renderReader();
    await screen.findByTestId("reading-pane");
    fireEvent.click(screen.getByTitle("在书中搜索"));
    const input = screen.getByPlaceholderText("全书搜索...");
    const search = (text: string) => {
      fireEvent.change(input, { target: { value: text } });
      fireEvent.keyDown(input, { key: "Enter" });
    };
    const hitTexts = () => [...document.querySelectorAll("[data-testid=reader-side-panel] button span")].map((hit) => hit.textContent);
    search("second");
    await waitFor(() => expect(hitTexts()).toEqual([expect.stringContaining("第二个文件定义了 second。")]));
    // A chapter written meanwhile: the same text asked again answers from the book as it is now.
    await backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-02", order: 2, title: "补充", content: "补充说明 second 的用途。" });
    search("second");
    await waitFor(() => expect(hitTexts()).toEqual([expect.stringContaining("第二个文件定义了 second。"), expect.stringContaining("补充说明 second 的用途。")]));
    search("  ");
    await waitFor(() => expect(hitTexts()).toEqual([]));
  }, 60_000);

  it("shows search results under a tab of their own, the only one marked, beside the notes tab and its count", async () => {
    await backend.invoke("save_book_note_command", {
      bookPath,
      note: { id: "", chapterId: "ch-01", chapterTitle: "两处引用", quote: "first", comment: "看这里", color: "amber", createdAt: "", updatedAt: "" },
    });
    renderReader();
    await screen.findByTestId("reading-pane");
    // The notes tab, with its count, is the one open when the search runs.
    fireEvent.click(screen.getByTestId("notes-button"));
    await waitFor(() => expect(screen.getByTestId("side-tab-notes").textContent).toMatch(/\(1\)$/));
    expect(screen.queryByTestId("side-tab-search")).toBeNull();

    fireEvent.click(screen.getByTitle("在书中搜索"));
    const input = screen.getByPlaceholderText("全书搜索...");
    fireEvent.change(input, { target: { value: "second" } });
    fireEvent.keyDown(input, { key: "Enter" });
    const searchTab = await screen.findByTestId("side-tab-search");
    const pressed = () => ["source", "ai", "notes", "search"].filter((tab) => screen.queryByTestId(`side-tab-${tab}`)?.getAttribute("aria-pressed") === "true");
    await waitFor(() => expect(pressed()).toEqual(["search"]));
    expect(searchTab.textContent).toBe("🔍 搜索结果 (1)");
    expect(screen.getByTestId("search-hits").textContent).toContain("第二个文件定义了 second。");
    expect(screen.queryByText("+ 记笔记")).toBeNull();

    // The notes tab shows the notes only; back on the search tab the results are there again.
    fireEvent.click(screen.getByTestId("side-tab-notes"));
    expect(pressed()).toEqual(["notes"]);
    expect(screen.queryByTestId("search-hits")).toBeNull();
    fireEvent.click(searchTab);
    expect(screen.getByTestId("search-hits").textContent).toContain("second");

    // An empty search takes the tab away; the panel falls back to the source tab.
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(screen.queryByTestId("side-tab-search")).toBeNull());
    expect(pressed()).toEqual(["source"]);
    expect(screen.queryByTestId("search-hits")).toBeNull();
  }, 60_000);

  it("calls a book whose outline has no title by its recorded title, in the header and in the notes it exports", async () => {
    const outlineFile = join(bookPath, "outline.json");
    const outline = JSON.parse(await readFile(outlineFile, "utf8")) as { bookTitle: string };
    await writeFile(`${outlineFile}.tmp`, JSON.stringify({ ...outline, bookTitle: "" }));
    await rename(`${outlineFile}.tmp`, outlineFile);
    await backend.invoke("save_book_note_command", {
      bookPath,
      note: { id: "", chapterId: "ch-01", chapterTitle: "两处引用", quote: "", comment: "记下来", color: "amber", createdAt: "", updatedAt: "" },
    });
    renderReader();
    await waitFor(() => expect(screen.getByTestId("reader-title").textContent).toBe("两个文件"));
    fireEvent.click(screen.getByTestId("notes-button"));
    const exportButton = await screen.findByText("📥 导出笔记");
    await waitFor(() => expect((exportButton as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(exportButton);
    await screen.findByText("✅ 全书笔记已成功导出！");
    const exports = join(backend.dataDirectory, "exports");
    expect(await readdir(exports)).toEqual(["两个文件_读书笔记.md"]);
    expect(await readFile(join(exports, "两个文件_读书笔记.md"), "utf8")).toContain("两个文件");
  }, 60_000);
});
