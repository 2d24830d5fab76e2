// The project's book tab speaks the interface language throughout: its sub-tabs, the book rows with
// their state and date, and the empty shelf. A Chinese text or a date in the system's form inside
// another language is the fault these guard against.

import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { i18next, INTERFACE_LANGUAGES } from "../../i18n";
import { formatDateTime } from "../../lib/dates";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { BookSummary, ProjectScanResult } from "../../types";
import { CompleteBookTab, type CompleteBookTabProps, type DraftWithTopic } from "./CompleteBookTab";

withInterfaceLanguage("en-US");
// The first render loads the view's modules and a language; on a machine busy with builds that has
// taken longer than Vitest's five seconds.
vi.setConfig({ testTimeout: 30_000 });
afterEach(async () => {
  cleanup();
  await i18next.changeLanguage("en-US");
});

const UPDATED_AT = "2026-12-17T15:10:50.000Z";
const CJK = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/;

const scan = { projectName: "parser", sourcePath: "/src/parser", sourceHash: "a".repeat(64) } as ProjectScanResult;

function book(id: string, extra: Partial<BookSummary> = {}): BookSummary {
  return { id, title: `Inside ${id}`, projectName: "parser", sourcePath: "/src/parser", sourceHash: scan.sourceHash, version: 1, status: "completed", chapterCount: 10, completedChapterCount: 10, updatedAt: UPDATED_AT, bookPath: `/data/${id}`, ...extra };
}

function renderTab(books: BookSummary[]) {
  const noop = () => undefined;
  const props: CompleteBookTabProps<DraftWithTopic> = {
    scan, books, activeBook: null, projectMap: null, draft: null, onDraftChange: noop, savingOutline: false,
    onConfirmOutline: async () => false, onDiscardOutline: noop, onCancelOutline: noop, generating: false, phase: null,
    running: false, depthMode: "standard", readerProfile: "experienced", tokenStrategy: "unlimited", bookLanguage: "en-US",
    onDepthModeChange: noop, onReaderProfileChange: noop, onTokenStrategyChange: noop, onBookLanguageChange: noop,
    onGenerateOutline: noop, onGenerateTopicOutline: noop, onGenerateTopicFullBook: noop, onOpenBook: noop, onDeleteBook: noop,
    renderWorkspace: () => null,
  };
  return render(<CompleteBookTab {...props} />);
}

describe("the project's book tab in English", () => {
  it("names its sub-tabs, rows, filters and actions in English", () => {
    const view = renderTab([
      book("full"),
      book("topic", { topic: "the tokenizer", sourceHash: "b".repeat(64), completedChapterCount: 4, chapterCount: 0 }),
    ]);
    const tabs = view.getAllByRole("tab").map((tab) => tab.textContent);
    expect(tabs).toEqual(["Project Books (2)", "Book Generation", "Concept Topics"]);
    const states = view.getAllByTestId("book-row-state").map((row) => row.textContent);
    expect(states).toEqual([
      "10 / 10 chapters · Using the local outline.json",
      "Outline: 0 chapters · Source changed; review it before deciding whether to regenerate",
    ]);
    expect(view.getByText("🎯 Topic: the tokenizer")).toBeTruthy();
    expect(view.getAllByTestId("continue-book").map((button) => button.textContent)).toEqual(["Continue This Book", "Continue This Book"]);
    expect(view.getByText("Source changed")).toBeTruthy();
    expect(view.getByRole("button", { name: "Topic Books (1)" })).toBeTruthy();
    expect(view.container.textContent).not.toMatch(CJK);
  });

  it("an empty shelf offers to plan a new book", () => {
    const view = renderTab([]);
    fireEvent.click(view.getByTestId("subtab-books"));
    expect(view.getByTestId("plan-new-book").textContent).toBe("Plan and Generate a New Book");
    expect(view.getByText("The Shelf Is Empty")).toBeTruthy();
    expect(view.container.querySelector("[data-testid=subtab-books]")?.textContent).toBe("Project Books (0)");
    expect(view.container.textContent).not.toMatch(CJK);
  });
});

describe("the book row's date", () => {
  it.each(INTERFACE_LANGUAGES.map((language) => language.code))("in %s is written as that language writes dates", async (code) => {
    await act(() => i18next.changeLanguage(code));
    const view = renderTab([book("one")]);
    const shown = view.getByTestId("book-row-updated").textContent ?? "";
    const date = formatDateTime(UPDATED_AT, code);
    expect(shown).toBe(i18next.t("bookShelf.updatedAt", { time: date }));
    // Not the United States' form, unless the language is American English.
    if (code !== "en-US") expect(shown).not.toContain(formatDateTime(UPDATED_AT, "en-US"));
    expect(date).toMatch(/2026/);
  });

  it("differs between every pair of languages, so none borrows another's form", () => {
    const forms = INTERFACE_LANGUAGES.map((language) => formatDateTime(UPDATED_AT, language.code));
    expect(new Set(forms).size).toBe(forms.length);
    expect(formatDateTime("not a date", "en-US")).toBe("");
  });
});

describe("switching the language re-renders the tab's texts", () => {
  it("from English to Chinese the same row reads in the reference wording", async () => {
    const view = renderTab([book("full")]);
    await act(() => i18next.changeLanguage("zh-CN"));
    expect(view.getByTestId("book-row-state").textContent).toBe("10 / 10 章 · 使用本地 outline.json");
    expect(view.getByTestId("continue-book").textContent).toBe("继续这本书");
    fireEvent.click(view.getByTestId("subtab-generate"));
    expect(view.getByTestId("subtab-generate").textContent).toBe("书籍生成");
  });
});
