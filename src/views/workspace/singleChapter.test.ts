import { describe, expect, it, vi } from "vitest";
import { deferred } from "../../testing/deferred";
import type { ChapterRequest, WrittenChapter } from "../../lib/pipeline";
import type { LoadedBook, OutlineChapter } from "../../types";
import { chapterRequestFor, createSingleChapterStore, type ChapterPlan, type SingleChapterDeps } from "./singleChapter";

const outlineChapter = (order: number): OutlineChapter => ({ id: `c${order}`, order, title: `Part ${order}`, summary: "S", keyFiles: [] }) as unknown as OutlineChapter;

function bookWith(saved: Record<string, string>, meta: Record<string, string> = {}): LoadedBook {
  return {
    bookPath: "/data/books/b",
    meta: { id: "b", title: "B", ...meta },
    outline: { bookTitle: "B", summary: "S", chapters: [1, 2, 3].map(outlineChapter) },
    glossary: { terms: [] },
    state: null,
    chapters: Object.entries(saved).map(([id, content]) => ({ id, order: Number(id.slice(1)), title: id, content })),
    fullBookContent: null,
  } as unknown as LoadedBook;
}

const plan = (book: LoadedBook, order: number): ChapterPlan => ({ bookId: "b", book, chapter: outlineChapter(order), sourcePath: "/src", depthMode: "deep", tokenStrategy: "economical" });
const written = (order: number): WrittenChapter => ({ chapterId: `c${order}`, order, title: `Part ${order}`, content: "text", factValidation: { valid: [], invalid: [] } });

function setUp(overrides: Partial<SingleChapterDeps> = {}) {
  const events: string[] = [];
  const deps: SingleChapterDeps = {
    writeChapter: vi.fn(async (request: ChapterRequest) => written(request.chapter.order)),
    saveChapter: vi.fn(async () => undefined),
    trackEvent: (name) => events.push(name),
    formatError: (cause) => `formatted: ${(cause as Error).message}`,
    ...overrides,
  };
  const store = createSingleChapterStore(deps);
  const seen: string[] = [];
  store.subscribe(() => {
    const { writing, saving, unsaved } = store.getSnapshot();
    seen.push([writing && "writing", saving && "saving", unsaved && `unsaved ${unsaved.order}`].filter(Boolean).join(",") || "idle");
  });
  return { deps, store, events, seen };
}

describe("chapterRequestFor", () => {
  const cases: [name: string, book: LoadedBook, order: number, previous: string | undefined][] = [
    ["the first chapter has no previous text", bookWith({ c1: "one" }), 1, undefined],
    ["the previous outline chapter's saved text carries over", bookWith({ c1: "one", c2: "two" }), 3, "two"],
    ["a previous chapter never written carries nothing", bookWith({ c1: "one" }), 3, undefined],
    ["a blank previous text carries nothing", bookWith({ c1: "  \n" }), 2, undefined],
  ];
  it.each(cases)("%s", (_name, book, order, previous) => {
    expect(chapterRequestFor(plan(book, order)).previousChapterContent).toBe(previous);
  });

  it("takes the book's reader and language, with the defaults when the meta has none", () => {
    expect(chapterRequestFor(plan(bookWith({}), 1))).toMatchObject({ readerProfile: "experienced", bookLanguage: "zh-CN", depthMode: "deep", tokenStrategy: "economical", sourcePath: "/src" });
    expect(chapterRequestFor(plan(bookWith({}, { readerProfile: "beginner", bookLanguage: "en-US" }), 1))).toMatchObject({ readerProfile: "beginner", bookLanguage: "en-US" });
  });
});

describe("the single-chapter store", () => {
  it("writes the chapter into an unsaved preview, then saves it while reporting saving", async () => {
    const { store, events, seen, deps } = setUp();
    const outcome = await store.write(plan(bookWith({ c1: "one" }), 2), async () => true);
    expect(outcome).toEqual({ kind: "written", chapter: written(2) });
    let savingDuringAfterSave = false;
    const saved = await store.save("/data/books/b", "b", async (chapter) => {
      expect(chapter.order).toBe(2);
      savingDuringAfterSave = store.getSnapshot().saving;
    });
    expect(saved).toEqual({ kind: "saved", order: 2 });
    expect(savingDuringAfterSave).toBe(true);
    expect(deps.saveChapter).toHaveBeenCalledWith("/data/books/b", "c2", 2, "Part 2", "text");
    expect(seen).toEqual(["writing", "writing,unsaved 2", "unsaved 2", "saving,unsaved 2", "saving", "idle"]);
    expect(events).toEqual(["chapter_generate_start", "chapter_generate_success", "chapter_save"]);
  });

  it("writes nothing when the key check refuses", async () => {
    const { store, events, seen, deps } = setUp();
    expect(await store.write(plan(bookWith({}), 1), async () => false)).toEqual({ kind: "refused" });
    expect(deps.writeChapter).not.toHaveBeenCalled();
    expect(seen).toEqual([]);
    expect(events).toEqual(["chapter_generate_start"]);
  });

  it("reports a failed chapter and keeps the preview it had", async () => {
    const failure = new Error("model down");
    const writes = [async () => written(1), async () => Promise.reject(failure)];
    const { store, events } = setUp({ writeChapter: () => writes.shift()!() });
    await store.write(plan(bookWith({}), 1), async () => true);
    expect(await store.write(plan(bookWith({}), 1), async () => true)).toEqual({ kind: "failed", message: "formatted: model down", cause: failure });
    expect(store.getSnapshot()).toEqual({ writing: false, saving: false, unsaved: written(1) });
    expect(events.at(-1)).toBe("chapter_generate_fail");
  });

  it("keeps the preview when saving fails", async () => {
    const failure = new Error("disk full");
    const { store } = setUp({ saveChapter: async () => Promise.reject(failure) });
    await store.write(plan(bookWith({}), 1), async () => true);
    const afterSave = vi.fn(async () => undefined);
    expect(await store.save("/b", "b", afterSave)).toEqual({ kind: "failed", message: "formatted: disk full", cause: failure });
    expect(afterSave).not.toHaveBeenCalled();
    expect(store.getSnapshot()).toEqual({ writing: false, saving: false, unsaved: written(1) });
    store.discard();
    expect(await store.save("/b", "b", afterSave)).toEqual({ kind: "nothing" });
  });

  it("aborts the chapter being written when the workspace closes, and reports nothing after", async () => {
    const started = deferred<AbortSignal>();
    let calls = 0;
    const { store, events, seen } = setUp({
      writeChapter: (request) =>
        ++calls > 1
          ? Promise.resolve(written(1))
          : new Promise((_resolve, reject) => {
              started.resolve(request.signal!);
              request.signal!.addEventListener("abort", () => reject(Object.assign(new Error("aborted"), { name: "AbortError" })));
            }),
    });
    const outcome = store.write(plan(bookWith({}), 1), async () => true);
    const signal = await started.promise;
    store.close();
    expect(signal.aborted).toBe(true);
    expect(await outcome).toEqual({ kind: "closed" });
    expect(seen).toEqual(["writing"]);
    expect(events).toEqual(["chapter_generate_start"]);
    // Shown again, the workspace writes with a signal of its own.
    store.open();
    expect((await store.write(plan(bookWith({}), 1), async () => true)).kind).toBe("written");
    expect(store.getSnapshot().unsaved).toEqual(written(1));
  });
});
