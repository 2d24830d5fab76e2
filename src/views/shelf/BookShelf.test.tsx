// What the shelf claims before and after the book list is read: while it is being read (as in the
// window's first frame) it shows neither a count nor the empty-shelf notice, which would tell a
// reader with books that they have none.

import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { QueryProvider } from "../../components/query";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { BookSummary } from "../../types";
import { BookShelf } from "./BookShelf";

withInterfaceLanguage("en-US");
afterEach(cleanup);

const BOOK: BookSummary = { id: "b1", title: "Inside the Parser", projectName: "parser", sourcePath: "/src/parser", sourceHash: "", version: 1, status: "completed", chapterCount: 3, completedChapterCount: 3, updatedAt: "2026-12-01T00:00:00Z", bookPath: "/data/b1" };

it.each([
  ["not yet read", undefined, { count: null, empty: false, pending: true, cards: 0 }],
  ["read, empty", [], { count: "0 books", empty: true, pending: false, cards: 0 }],
  ["read, one book", [BOOK], { count: "1 book", empty: false, pending: false, cards: 1 }],
] as const)("a shelf %s", (_name, books, expected) => {
  const view = render(
    <QueryProvider>
      <BookShelf books={books as BookSummary[] | undefined} onSelect={() => undefined} />
    </QueryProvider>,
  );
  const header = view.container.querySelector("header")!;
  expect(header.querySelector(".pill")?.textContent ?? null).toBe(expected.count);
  expect(view.queryByText("The Shelf Is Empty") !== null).toBe(expected.empty);
  expect(view.queryByTestId("book-list-pending") !== null).toBe(expected.pending);
  expect(view.container.querySelectorAll("[data-testid=book-list] > *").length).toBe(expected.cards);
});

it.each([
  ["zh-CN", "专题切入点：the tokenizer", "共 多 章"],
  ["en-US", "Topic: the tokenizer", "Many chapters"],
])("in %s a topic card names its topic right after the label, and an unknown chapter count in words", async (language, focus, chapters) => {
  await act(() => i18next.changeLanguage(language));
  try {
    const view = render(
      <QueryProvider>
        <BookShelf books={[{ ...BOOK, topic: "the tokenizer", chapterCount: 0 }]} onSelect={() => undefined} />
      </QueryProvider>,
    );
    expect(view.getByTestId("topic-focus").textContent).toBe(focus);
    expect(view.getByText(chapters)).toBeTruthy();
  } finally {
    await act(() => i18next.changeLanguage("en-US"));
  }
});
