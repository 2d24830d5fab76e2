// The workspace's "write only the next chapter": the model writes it into an unsaved preview, and
// the user saves or discards it. A small store, so its states (writing, saving, the preview) are
// one value the view reads; closing the workspace aborts a chapter still being written.

import { isAbortError, type ChapterRequest, type WrittenChapter } from "../../lib/pipeline";
import type { LoadedBook, OutlineChapter } from "../../types";

export interface SingleChapterState {
  writing: boolean;
  saving: boolean;
  /** The chapter written last and not yet saved. */
  unsaved: WrittenChapter | null;
}

export interface SingleChapterDeps {
  writeChapter: (request: ChapterRequest) => Promise<WrittenChapter>;
  saveChapter: (bookPath: string, chapterId: string, order: number, title: string, content: string) => Promise<unknown>;
  trackEvent: (name: string, properties: Record<string, unknown>, options?: { instant?: boolean }) => void;
  formatError: (cause: unknown) => string;
}

/** What a chapter is written from: the book as loaded and its generation settings as the workspace reads them. */
export interface ChapterPlan {
  bookId: string;
  book: LoadedBook;
  chapter: OutlineChapter;
  sourcePath: string;
  depthMode: string;
  tokenStrategy: string;
}

/** A failure: `message` as the reports record it; `cause` for the view to word in its language. */
export type FailedOutcome = { kind: "failed"; message: string; cause: unknown };
export type WriteOutcome = { kind: "written"; chapter: WrittenChapter } | { kind: "refused" } | FailedOutcome | { kind: "closed" };
export type SaveOutcome = { kind: "saved"; order: number } | { kind: "nothing" } | FailedOutcome;

export interface SingleChapterStore {
  getSnapshot(): SingleChapterState;
  subscribe(listener: () => void): () => void;
  /** Writes `plan.chapter` once `allowed` agrees (the model key check); one chapter at a time. */
  write(plan: ChapterPlan, allowed: () => Promise<boolean>): Promise<WriteOutcome>;
  /** Saves the preview; `afterSave` (the notice, reading the book again) runs while the store still reports saving. */
  save(bookPath: string, bookId: string, afterSave: (saved: WrittenChapter) => Promise<void>): Promise<SaveOutcome>;
  discard(): void;
  /** The workspace is shown (again): writing may start. */
  open(): void;
  /** The workspace closed: a chapter being written is aborted and nothing more is reported. */
  close(): void;
}

/** The model request for one chapter: the previous outline chapter's saved text, when it has any, carries over. */
export function chapterRequestFor(plan: ChapterPlan, signal?: AbortSignal): ChapterRequest {
  const { book, chapter } = plan;
  const { outline } = book;
  const index = outline.chapters.findIndex((entry) => entry.id === chapter.id);
  const previous = index > 0 ? outline.chapters[index - 1] : undefined;
  const previousText = previous ? book.chapters.find((entry) => entry.id === previous.id)?.content : undefined;
  return {
    sourcePath: plan.sourcePath,
    outline,
    glossary: book.glossary,
    chapter,
    depthMode: plan.depthMode,
    readerProfile: book.meta.readerProfile || "experienced",
    tokenStrategy: plan.tokenStrategy,
    bookLanguage: book.meta.bookLanguage || "zh-CN",
    previousChapterContent: previousText && previousText.trim() ? previousText : undefined,
    ...(signal ? { signal } : {}),
  };
}

export function createSingleChapterStore(deps: SingleChapterDeps): SingleChapterStore {
  let state: SingleChapterState = { writing: false, saving: false, unsaved: null };
  const listeners = new Set<() => void>();
  let lifetime = new AbortController();
  const update = (next: Partial<SingleChapterState>) => {
    if (lifetime.signal.aborted) return;
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  };

  return {
    getSnapshot: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async write(plan, allowed) {
      const { bookId, chapter } = plan;
      const { signal } = lifetime;
      deps.trackEvent("chapter_generate_start", { bookId, chapterId: chapter.id, order: chapter.order });
      if (!(await allowed())) return { kind: "refused" };
      if (signal.aborted) return { kind: "closed" };
      update({ writing: true });
      try {
        const written = await deps.writeChapter(chapterRequestFor(plan, signal));
        if (signal.aborted) return { kind: "closed" };
        update({ unsaved: written });
        deps.trackEvent("chapter_generate_success", { bookId, chapterId: written.chapterId, order: written.order, valid: written.factValidation.valid }, { instant: true });
        return { kind: "written", chapter: written };
      } catch (cause) {
        // An abort of our own is the workspace closing, not a failure of the chapter.
        if (signal.aborted && isAbortError(cause)) return { kind: "closed" };
        const message = deps.formatError(cause);
        deps.trackEvent("chapter_generate_fail", { bookId, chapterId: chapter.id, error: message });
        return signal.aborted ? { kind: "closed" } : { kind: "failed", message, cause };
      } finally {
        update({ writing: false });
      }
    },
    async save(bookPath, bookId, afterSave) {
      const chapter = state.unsaved;
      if (!chapter) return { kind: "nothing" };
      update({ saving: true });
      try {
        await deps.saveChapter(bookPath, chapter.chapterId, chapter.order, chapter.title, chapter.content);
        deps.trackEvent("chapter_save", { bookId, chapterId: chapter.chapterId, order: chapter.order });
        update({ unsaved: null });
        await afterSave(chapter);
        return { kind: "saved", order: chapter.order };
      } catch (cause) {
        return { kind: "failed", message: deps.formatError(cause), cause };
      } finally {
        update({ saving: false });
      }
    },
    discard: () => update({ unsaved: null }),
    open() {
      if (lifetime.signal.aborted) lifetime = new AbortController();
    },
    close: () => lifetime.abort(),
  };
}
