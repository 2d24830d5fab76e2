// The project's book tab speaks the interface language throughout: its sub-tabs, the book rows with
// their state and date, and the empty shelf. A Chinese text or a date in the system's form inside
// another language is the fault these guard against.

import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryProvider } from "../../components/query";
import { i18next, INTERFACE_LANGUAGES } from "../../i18n";
import { formatDateTime } from "../../lib/dates";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { installFakeShell, removeFakeShell, type FakeShell } from "../../testing/testShell";
import type { BookSummary, IncrementalChangeReport, ProjectScanResult } from "../../types";
import { CompleteBookTab, type CompleteBookTabProps, type DraftWithTopic } from "./CompleteBookTab";

withInterfaceLanguage("en-US");
// The first render loads the view's modules and a language; on a machine busy with builds that has
// taken longer than Vitest's five seconds.
vi.setConfig({ testTimeout: 30_000 });
// The change check's verdict per book folder: a row says "Source changed" only when the check
// would recommend anything but "no update needed", whatever the stored and scanned hashes say.
const UP_TO_DATE = "当前源码与书籍版本完全一致，无需更新。";
const UNMATCHED = "检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。";
const INCREMENTAL = "检测到 1 个文件发生变动，级联影响 1/10 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。";
let verdicts: Record<string, { recommendation: string; sourceChanged: boolean; affected?: string[] }> = {};
let shell: FakeShell;
beforeEach(() => {
  verdicts = {};
  shell = installFakeShell();
  shell.answer = (command, args) => {
    if (command !== "detect_incremental_changes_command") return undefined;
    const verdict = verdicts[String(args?.bookPath)] ?? { recommendation: UP_TO_DATE, sourceChanged: false };
    const report: IncrementalChangeReport = {
      bookId: "b", oldSourceHash: "a".repeat(64), newSourceHash: "a".repeat(64), changedFiles: [], affectedChapterIds: verdict.affected ?? [],
      affectedChapterTitles: [], totalChapters: 10, canIncremental: true, sourceChanged: verdict.sourceChanged, recommendation: verdict.recommendation,
    };
    return report;
  };
});
afterEach(async () => {
  cleanup();
  removeFakeShell();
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
  return render(
    <QueryProvider>
      <CompleteBookTab {...props} />
    </QueryProvider>,
  );
}

describe("the project's book tab in English", () => {
  it("names its sub-tabs, rows, filters and actions in English", async () => {
    verdicts["/data/topic"] = { recommendation: UNMATCHED, sourceChanged: true };
    const view = renderTab([
      book("full"),
      book("topic", { topic: "the tokenizer", completedChapterCount: 4, chapterCount: 0 }),
    ]);
    const tabs = view.getAllByRole("tab").map((tab) => tab.textContent);
    expect(tabs).toEqual(["Project Books (2)", "Book Generation", "Concept Topics"]);
    await waitFor(() =>
      expect(view.getAllByTestId("book-row-state").map((row) => row.textContent)).toEqual([
        "10 / 10 chapters · Using the local outline.json",
        "Outline: 0 chapters · Source changed; review it before deciding whether to regenerate",
      ]),
    );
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

describe("the book row's source state", () => {
  it.each([
    // The stored hash is not the scan's (an incremental update stores the change check's own
    // fingerprint): the row follows the check, which finds nothing.
    ["an updated book whose hash differs from the scan's", { recommendation: UP_TO_DATE, sourceChanged: false, affected: [] }, { sourceHash: "f".repeat(64) }, false],
    ["a changed tree that hits no key file", { recommendation: UNMATCHED, sourceChanged: true, affected: [] }, {}, true],
    ["a change that affects a chapter", { recommendation: INCREMENTAL, sourceChanged: true, affected: ["c1"] }, {}, true],
  ] as const)("%s", async (_name, verdict, extra, changed) => {
    verdicts["/data/one"] = { ...verdict, affected: [...verdict.affected] };
    const view = renderTab([book("one", extra)]);
    await waitFor(() => expect(shell.calls.some((call) => call.command === "detect_incremental_changes_command")).toBe(true));
    const expected = changed ? "10 / 10 chapters · Source changed; review it before deciding whether to regenerate" : "10 / 10 chapters · Using the local outline.json";
    await waitFor(() => expect(view.getByTestId("book-row-state").textContent).toBe(expected));
    await waitFor(() => expect(view.container.querySelector("[data-book-id=one]")?.getAttribute("data-source-changed")).toBe(String(changed)));
    expect(view.getByTestId("book-row-state").textContent).toBe(expected);
    expect(view.queryByText("Source changed") !== null).toBe(changed);
    expect(shell.calls.find((call) => call.command === "detect_incremental_changes_command")?.args).toEqual({ bookPath: "/data/one", sourcePath: "/src/parser" });
  });

  it("names a damaged record instead, without asking the change check", () => {
    const view = renderTab([book("one", { damagedRecord: "glossary.json" })]);
    expect(view.getByTestId("book-row-state").textContent).toBe("10 / 10 chapters · This book is damaged: its glossary.json is missing or cannot be read.");
    expect(view.getByText("Damaged")).toBeTruthy();
    expect(shell.calls.some((call) => call.command === "detect_incremental_changes_command")).toBe(false);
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
