// The shelf against the real back end: a book a dead run left "generating" is not shown as being
// written and is offered to be continued, as a stopped one is; a book a live run holds is not.

import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { i18next } from "../../i18n";
import { listBooks, SAMPLE_BOOK_ID } from "../../lib/backend";
import { getSampleBookContent } from "../../lib/backend/sample/sampleContent";
import { createAppQueryClient, sampleBookSummaryRead } from "../../lib/query";
import type { BookSummary } from "../../types";
import { BookShelf } from "./BookShelf";

let backend: RealBackend;
let liveAsked = 0;

configure({ asyncUtilTimeout: 15000 });
withInterfaceLanguage("zh-CN");

const CHAPTER_TEXT = "这一章讲述程序如何启动，以及入口函数为什么很小。".repeat(8);

async function makeBook(id: string, source: string, phase?: string): Promise<string> {
  const chapters = [1, 2].map((order) => ({ id: `${id}-c${order}`, order, title: `P${order}`, summary: "S", keyFiles: ["src/main.rs"] }));
  const { bookPath } = (await backend.invoke("save_book_outline_command", {
    sourcePath: source,
    meta: { id, title: id, sourcePath: source, status: "draft", chapterCount: 2 },
    outline: { bookTitle: id, summary: "S", chapters },
    glossary: { terms: [] },
  })) as { bookPath: string };
  await backend.invoke("save_chapter_command", { bookPath, chapterId: `${id}-c1`, order: 1, title: "P1", content: CHAPTER_TEXT });
  if (phase) await backend.invoke("update_generation_state_command", { bookPath, state: { bookId: id, phase, currentChapterId: phase === "writing" ? `${id}-c2` : null } });
  return bookPath;
}

describeWithRealBackend("shelf cards of books whose run stopped", () => {
  let livePath = "";
  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("shelf", { "src/main.rs": "fn main() {}\n" });
    await makeBook("dead-run", source, "writing");
    await makeBook("failed-run", source, "failed");
    livePath = await makeBook("live-run", source, "writing");
    const answerOf = backend.shell.answer!;
    // The one answer a test process cannot give for real: a run of another process alive now.
    liveAsked = 0;
    backend.shell.answer = async (command, args) => {
      if (command !== "book_run_status_command" || (args as { bookPath?: string }).bookPath !== livePath) return answerOf(command, args);
      liveAsked += 1;
      return { ok: true, value: { live: true, heldHere: false } };
    };
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("labels and offers each as its run stands", async () => {
    const books = await listBooks("zh-CN");
    const continued: BookSummary[] = [];
    render(
      <QueryProvider>
        <BookShelf books={books} onSelect={() => undefined} onContinue={(book) => continued.push(book)} />
      </QueryProvider>,
    );
    const card = (id: string) => document.querySelector(`[data-book-id="${id}"]`)!;
    const status = (id: string) => card(id).querySelector(".badge:last-child")?.textContent;
    await waitFor(() => expect(status("dead-run")).toBe("草稿"));
    expect(card("dead-run").querySelector(".badge.status-draft")).not.toBeNull();
    expect(status("failed-run")).toBe("失败");
    // Only the two books that say "generating" are asked about.
    await waitFor(() => expect(liveAsked).toBeGreaterThan(0));
    expect(backend.calls.filter((call) => call.command === "book_run_status_command")).toHaveLength(1);
    expect(status("live-run")).toBe("生成中");
    expect(card("live-run").querySelector(".book-continue-button")).toBeNull();

    for (const id of ["dead-run", "failed-run"]) {
      const button = card(id).querySelector(".book-continue-button") as HTMLElement;
      expect(button.textContent).toBe("继续生成全书");
      fireEvent.click(button);
    }
    expect(continued.map((book) => book.id)).toEqual(["dead-run", "failed-run"]);
    expect(screen.getAllByText("继续生成全书")).toHaveLength(2);
  });

  it("opens the sample in the language shown now, through the query cache", async () => {
    const books = await listBooks("zh-CN");
    const client = createAppQueryClient();
    const opened: BookSummary[] = [];
    render(
      <QueryProvider client={client}>
        <BookShelf books={books} onSelect={(book) => opened.push(book)} />
      </QueryProvider>,
    );
    await i18next.changeLanguage("en-US");
    try {
      const sample = document.querySelector(`[data-book-id="${SAMPLE_BOOK_ID}"] .book-read-button`) as HTMLElement;
      fireEvent.click(sample);
      await waitFor(() => expect(opened).toHaveLength(1));
      expect(opened[0]).toMatchObject({ id: SAMPLE_BOOK_ID, title: getSampleBookContent("en-US").bookTitle });
      expect(client.getQueryData(sampleBookSummaryRead("en-US").queryKey)).toEqual(opened[0]);
    } finally {
      await i18next.changeLanguage("zh-CN");
    }
  });
});
