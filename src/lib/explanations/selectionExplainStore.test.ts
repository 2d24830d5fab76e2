import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../../testing/deferred";
import { checkModelKey, type ModelKeySituation } from "../ai/modelKey";
import { readSelectionCache, saveSelectionExplanation } from "./cache";
import { createSelectionExplainStore, type ExplainedSection, type SelectionExplainDeps } from "./selectionExplainStore";

const section: ExplainedSection = { bookId: "book-1", bookTitle: "Book", sectionId: "ch-01", sectionTitle: "Start", sectionLabel: "Chapter 1", language: "en-US" };
const answer = { quote: "a selected sentence", professional: "P", plainExplanation: "E", metaphor: "M" };

function setUp(overrides: Partial<SelectionExplainDeps> = {}) {
  const deps = {
    checkModelKey: vi.fn(async () => null),
    explainSelection: vi.fn(async () => answer),
    explainSelectionDeeper: vi.fn(async () => "deeper"),
    trackEvent: vi.fn(),
    ...overrides,
  };
  return { deps, store: createSelectionExplainStore(deps) };
}

beforeEach(() => localStorage.clear());

describe("selection explain store", () => {
  it.each([
    { name: "the reading selection while the notes are shown", reading: "  read text ", detail: { text: "code", startLine: 3, endLine: 4 }, sourceShown: false, expected: { text: "read text", fromSource: false } },
    {
      name: "the source selection while the source pane is shown",
      reading: "read text",
      detail: { text: " code ", startLine: 3, endLine: 4 },
      sourceShown: true,
      expected: { text: "code", fromSource: true, range: { startLine: 3, endLine: 4 }, filePath: "src/a.ts" },
    },
    {
      name: "the source selection when the reading selection is that same text",
      reading: "code",
      detail: { text: "code", startLine: 7, endLine: 7 },
      sourceShown: false,
      expected: { text: "code", fromSource: true, range: { startLine: 7, endLine: 7 }, filePath: "src/a.ts" },
    },
    { name: "nothing when nothing is selected", reading: "  ", detail: null, sourceShown: true, expected: null },
  ])("explains $name", ({ reading, detail, sourceShown, expected }) => {
    const { store } = setUp();
    store.selectReading(reading);
    expect(store.target(detail, sourceShown, "src/a.ts")).toEqual(expected);
  });

  it("asks the model, keeps the answer with its lines and shows it; the next ask is answered from what was kept", async () => {
    const { store, deps } = setUp();
    const seen: boolean[] = [];
    store.subscribe(() => seen.push(store.getSnapshot().loading));
    const target = { text: "a selected sentence", fromSource: true, range: { startLine: 2, endLine: 5 }, filePath: "src/a.ts" };
    await store.explain(target, section, false);
    expect(seen).toContain(true);
    expect(store.getSnapshot()).toMatchObject({ loading: false, error: "", explanation: { fromCache: false, fields: { professional: "P", selectionRange: { startLine: 2, endLine: 5 }, filePath: "src/a.ts" } } });
    expect(readSelectionCache()).toEqual([expect.objectContaining({ bookId: "book-1", sectionId: "ch-01", quote: "a selected sentence", selectionRange: { startLine: 2, endLine: 5 } })]);
    expect(deps.trackEvent).toHaveBeenCalledWith("ai_explain_success", { bookId: "book-1", isFromSource: true });

    store.clear();
    await store.explain({ text: "a  selected sentence", fromSource: false }, section, false);
    expect(deps.explainSelection).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot().explanation).toMatchObject({ fromCache: true, fields: { professional: "P" } });

    await store.explain({ text: "a selected sentence", fromSource: false }, section, true);
    expect(deps.explainSelection).toHaveBeenCalledTimes(2);
    expect(store.getSnapshot().explanation?.fromCache).toBe(false);
  });

  it.each([
    {
      name: "no model key",
      deps: { checkModelKey: (situation: ModelKeySituation) => checkModelKey(async () => ({ configured: false }), situation) },
      error: { catalogueKey: "bookReader.apiKeyRequired" },
      event: null,
    },
    {
      name: "an unreadable key status",
      deps: { checkModelKey: (situation: ModelKeySituation) => checkModelKey(() => Promise.reject(new Error("no back end")), situation) },
      error: { catalogueKey: "bookReader.apiKeyRequired" },
      event: null,
    },
    {
      name: "a failing model",
      deps: { explainSelection: async () => Promise.reject(new Error("model down")) },
      error: "model down",
      event: ["ai_explain_fail", { bookId: "book-1", error: "model down" }],
    },
  ])("shows the failure with $name and keeps nothing", async ({ deps: given, error, event }) => {
    const { store, deps } = setUp(given);
    await store.explain({ text: "a selected sentence", fromSource: false }, section, false);
    expect(store.getSnapshot()).toMatchObject({ loading: false, explanation: null, error });
    expect(readSelectionCache()).toEqual([]);
    if (event) expect(deps.trackEvent).toHaveBeenCalledWith(...event);
    else expect(deps.trackEvent).not.toHaveBeenCalled();
  });

  it("adds the deeper explanation to the one shown, keeps where it came from, and shows its failure apart", async () => {
    saveSelectionExplanation({ bookId: "book-1", sectionId: "ch-01", sectionTitle: "Start", ...answer });
    const held = deferred<string>();
    const deeper = vi.fn<SelectionExplainDeps["explainSelectionDeeper"]>(() => held.promise);
    const { store, deps } = setUp({ explainSelectionDeeper: deeper });
    await store.explain({ text: answer.quote, fromSource: false }, section, false);
    const asked = store.explainDeeper(section);
    await vi.waitFor(() => expect(deps.explainSelectionDeeper).toHaveBeenCalled());
    expect(store.getSnapshot().deepLoading).toBe(true);
    held.resolve("deeper");
    await asked;
    expect(deps.explainSelectionDeeper).toHaveBeenCalledWith(expect.objectContaining({ selectedText: answer.quote, professional: "P", metaphor: "M", sectionLabel: "Chapter 1" }));
    expect(store.getSnapshot()).toMatchObject({ deepLoading: false, deepError: "", explanation: { fromCache: true, fields: { deepDive: "deeper" } } });
    expect(readSelectionCache()[0]?.deepDive).toBe("deeper");

    deeper.mockRejectedValueOnce(new Error("too deep"));
    await store.explainDeeper(section);
    expect(store.getSnapshot()).toMatchObject({ deepError: "too deep", error: "", explanation: { fields: { deepDive: "deeper" } } });
  });

  it.each(["en-US", "zh-CN", "ja-JP"])("asks for the explanation and the deeper one in the interface language %s", async (language) => {
    const { store, deps } = setUp();
    const inLanguage = { ...section, language };
    await store.explain({ text: answer.quote, fromSource: false }, inLanguage, true);
    await store.explainDeeper(inLanguage);
    expect(deps.explainSelection).toHaveBeenCalledWith(expect.objectContaining({ selectedText: answer.quote, outputLanguage: language }));
    expect(deps.explainSelectionDeeper).toHaveBeenCalledWith(expect.objectContaining({ selectedText: answer.quote, outputLanguage: language }));
  });

  it("clears the selections, the explanation and both errors", async () => {
    const { store } = setUp({ explainSelection: async () => Promise.reject(new Error("model down")) });
    store.selectReading("read text");
    store.selectSource({ text: "code", startLine: 1, endLine: 1 });
    await store.explain({ text: "read text", fromSource: false }, section, false);
    expect(store.getSnapshot().error).toBe("model down");
    store.clear();
    expect(store.getSnapshot()).toEqual({ readingSelection: "", sourceSelection: null, explanation: null, loading: false, error: "", deepLoading: false, deepError: "" });
  });
});
