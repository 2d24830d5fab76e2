// A book whose folder is there but one of whose records is gone, against the real back end: the
// shelf, the workspace and the reader name the same missing record in the same words, and each
// offers to delete the book; a book whose folder is gone is still told apart as gone.

import { rm } from "node:fs/promises";
import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { QueryProvider } from "../components/query";
import { BookPipelineProvider } from "../components/pipeline/BookPipelineProvider";
import { listBooks, listUnreadableBooks, saveBookOutline } from "../lib/backend/wrappers";
import { withInterfaceLanguage } from "../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../testing/realBackend";
import { ThemeProvider } from "../styles/theme";
import type { BookSummary } from "../types";
import { ReaderWindow } from "../views/reader/ReaderWindow";
import { BookShelf } from "../views/shelf/BookShelf";
import { BookWorkspace } from "../views/workspace/BookWorkspace";

withInterfaceLanguage("en-US");

let backend: RealBackend;
let summary: BookSummary;

const DAMAGES: readonly { record: string; shown: string; damage: (bookPath: string) => Promise<void> }[] = [
  { record: "outline.json", shown: "outline.json", damage: (book) => rm(join(book, "outline.json")) },
  { record: "glossary.json", shown: "glossary.json", damage: (book) => rm(join(book, "glossary.json")) },
  { record: "meta.json", shown: "meta.json", damage: (book) => rm(join(book, "meta.json")) },
  { record: "chapters", shown: "chapters/", damage: (book) => rm(join(book, "chapters"), { recursive: true }) },
];

const message = (shown: string) => `This book is damaged: its ${shown} is missing or cannot be read.`;

const renderWithin = (children: React.ReactNode) =>
  render(
    <ThemeProvider>
      <QueryProvider>
        <BookPipelineProvider>{children}</BookPipelineProvider>
      </QueryProvider>
    </ThemeProvider>,
  );

describeWithRealBackend("a damaged book on the shelf, in the workspace and in the reader", () => {
  vi.setConfig({ testTimeout: 120_000 });

  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("damaged", { "src/main.rs": "fn main() {}\n" });
    const meta = { id: "book", title: "Book", projectName: "damaged", sourcePath: source, sourceHash: "", version: 1, status: "draft", chapterCount: 1, completedChapterCount: 0 };
    const chapters = [{ id: "c1", order: 1, title: "One", summary: "S", keyFiles: ["src/main.rs"] }];
    const { bookPath } = await saveBookOutline(source, meta, { bookTitle: "Book", summary: "S", chapters }, { terms: [] });
    summary = { ...meta, updatedAt: "", bookPath };
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it.each(DAMAGES)("names a missing $record alike in all three views", async ({ record, shown, damage }) => {
    await damage(summary.bookPath);

    // The shelf: a book still listed carries the mark; one without its meta.json is named among the
    // books it cannot show.
    const books = (await listBooks("en-US")).filter((book) => book.bookPath === summary.bookPath);
    const unreadable = await listUnreadableBooks();
    const shelf = renderWithin(<BookShelf books={books} unreadable={unreadable} onSelect={() => undefined} onDelete={() => undefined} />);
    if (record === "meta.json") {
      expect(books).toEqual([]);
      expect(unreadable.map((book) => [book.bookPath, book.record])).toEqual([[summary.bookPath, "meta.json"]]);
      expect(screen.getByTestId("unreadable-book-record").textContent).toBe(message(shown));
    } else {
      expect(books.map((book) => book.damagedRecord)).toEqual([record]);
      expect(screen.getByTestId("book-damaged").textContent).toBe(message(shown));
      expect(screen.getByText("Damaged")).toBeTruthy();
      expect(screen.queryByText("Continue generating the full book")).toBeNull();
    }
    shelf.unmount();

    // The workspace, reached from the card: the same words and the offer to delete.
    const deleted: string[] = [];
    const workspace = renderWithin(
      <BookWorkspace bookSummary={summary} onBackToHome={() => undefined} onDeleteBook={() => deleted.push(summary.bookPath)} />,
    );
    expect((await screen.findByTestId("workspace-load-error", {}, { timeout: 30_000 })).textContent).toBe(message(shown));
    if (record === "meta.json") {
      // Without its meta.json nothing says the folder is a book: the back end deletes no such
      // folder, so no view offers it.
      expect(screen.queryByTestId("workspace-delete-damaged")).toBeNull();
    } else {
      fireEvent.click(screen.getByTestId("workspace-delete-damaged"));
      expect(deleted).toEqual([summary.bookPath]);
    }
    workspace.unmount();

    // The reader: the same words, the same offer, and the way back to the shelf.
    renderWithin(<ReaderWindow bookId="book" bookPath={summary.bookPath} />);
    expect((await screen.findByTestId("reader-load-error", {}, { timeout: 30_000 })).textContent).toBe(message(shown));
    if (record === "meta.json") expect(screen.queryByTestId("reader-delete-damaged")).toBeNull();
    else expect(screen.getByTestId("reader-delete-damaged").textContent).toBe("Delete this book");
    expect(screen.getByTestId("reader-back-to-shelf")).toBeTruthy();
  });

  it("deletes a damaged book from the reader, which then says it is gone", async () => {
    await rm(join(summary.bookPath, "outline.json"));
    const asked: string[] = [];
    backend.shell.dialog.confirm = async (text: string) => {
      asked.push(text);
      return true;
    };
    renderWithin(<ReaderWindow bookId="book" bookPath={summary.bookPath} />);
    await screen.findByTestId("reader-delete-damaged", {}, { timeout: 30_000 });
    await act(async () => {
      fireEvent.click(screen.getByTestId("reader-delete-damaged"));
    });
    expect(asked).toEqual(["Delete this damaged book? Its folder and everything in it are removed."]);
    await waitFor(() => expect(screen.getByTestId("reader-load-error").textContent).toBe("This book no longer exists: its folder was deleted or moved."), {
      timeout: 30_000,
    });
    expect(screen.queryByTestId("reader-delete-damaged")).toBeNull();
  });

  it("keeps a gone book apart from a damaged one", async () => {
    await rm(summary.bookPath, { recursive: true });
    renderWithin(<ReaderWindow bookId="book" bookPath={summary.bookPath} />);
    expect((await screen.findByTestId("reader-load-error", {}, { timeout: 30_000 })).textContent).toBe(
      "This book no longer exists: its folder was deleted or moved.",
    );
    expect(screen.queryByTestId("reader-delete-damaged")).toBeNull();
  });
});
