// The book's generation state as the runs record it in state.json (through the back end, which
// also derives the book's status from the recorded phase), and the chapters still to be written.

import { updateGenerationState } from "../backend/wrappers";
import type { BookOutline, GenerationState, LoadedBook, LoadedChapter, OutlineChapter } from "../../types";
import { MIN_CHAPTER_CHARS } from "./polish";

export type PipelinePhase = "writing" | "adjacentPolish" | "bookPolish" | "done";
/** Recorded when a run stops, so a stopped book is never left "generating". */

export function normalizeGenerationState(stored: unknown, bookId: string): GenerationState {
  const record = stored !== null && typeof stored === "object" ? (stored as Record<string, unknown>) : {};
  const state: GenerationState = {
    bookId: typeof record.bookId === "string" ? record.bookId : bookId,
    phase: typeof record.phase === "string" ? record.phase : "writing",
    currentChapterId: typeof record.currentChapterId === "string" ? record.currentChapterId : null,
    completedChapterIds: Array.isArray(record.completedChapterIds)
      ? record.completedChapterIds.filter((id): id is string => typeof id === "string")
      : [],
    failedChapterIds: Array.isArray(record.failedChapterIds) ? [...record.failedChapterIds] : [],
    cancelled: Boolean(record.cancelled),
  };
  if (typeof record.updatedAt === "string") state.updatedAt = record.updatedAt;
  return state;
}

export async function writeGenerationState(bookPath: string, state: GenerationState): Promise<GenerationState> {
  const recorded = { ...state, updatedAt: new Date().toISOString() };
  await updateGenerationState(bookPath, recorded);
  return recorded;
}

/**
 * Whether an outline chapter counts as written: a saved chapter with its id or its order holds at
 * least 100 characters of text. The one rule for the runs (what is still to write) and for every
 * list that marks chapters done, so the two never disagree.
 */
export function isChapterWritten(chapter: Pick<OutlineChapter, "id" | "order">, saved: readonly Pick<LoadedChapter, "id" | "order" | "content">[]): boolean {
  return saved.some((candidate) => (candidate.id === chapter.id || candidate.order === chapter.order) && candidate.content.trim().length >= MIN_CHAPTER_CHARS);
}

/**
 * The book's loaded chapters once `saved` is written: it replaces the chapter of its file and comes
 * first among the chapters of its order, so the text just written is the one the next chapter
 * follows, also beside a file the chapter had under an older title. The rest keep the loader's order.
 */
export function withSavedChapter(chapters: readonly LoadedChapter[], saved: LoadedChapter): LoadedChapter[] {
  const others = chapters.filter((chapter) => chapter.fileName !== saved.fileName);
  const at = others.findIndex((chapter) => chapter.order >= saved.order);
  return at < 0 ? [...others, saved] : [...others.slice(0, at), saved, ...others.slice(at)];
}

/** Outline chapters not yet written (`isChapterWritten`), in outline order. */
export function pendingChapters(outline: BookOutline, book: Pick<LoadedBook, "chapters">): OutlineChapter[] {
  return outline.chapters.filter((chapter) => !isChapterWritten(chapter, book.chapters));
}

const CANCELLED_MESSAGE = "Pipeline cancelled";

export function abortError(): DOMException {
  return new DOMException(CANCELLED_MESSAGE, "AbortError");
}

export function throwIfCancelled(signal?: AbortSignal | null): void {
  if (signal?.aborted) throw abortError();
}
