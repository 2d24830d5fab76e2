// The book's generation state as the runs record it in state.json (through the back end, which
// also derives the book's status from the recorded phase), and the chapters still to be written.

import { updateGenerationState } from "../backend/wrappers";
import type { BookOutline, GenerationState, LoadedBook, OutlineChapter } from "../../types";
import { MIN_CHAPTER_CHARS } from "./polish";

export type PipelinePhase = "writing" | "adjacentPolish" | "bookPolish" | "done";
/** Recorded when a run stops, so a stopped book is never left "generating". */
export type StoppedPhase = "failed" | "cancelled";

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

function hasText(content: string): boolean {
  return content.trim().length >= MIN_CHAPTER_CHARS;
}

/** Outline chapters without a saved text of at least 100 characters (matched by id or by order). */
export function pendingChapters(outline: BookOutline, book: Pick<LoadedBook, "chapters">): OutlineChapter[] {
  const written = book.chapters.filter((chapter) => hasText(chapter.content));
  return outline.chapters.filter((chapter) => !written.some((saved) => saved.id === chapter.id || saved.order === chapter.order));
}

export function hasPendingChapters(outline: BookOutline, book: Pick<LoadedBook, "chapters">): boolean {
  return pendingChapters(outline, book).length > 0;
}

export const CANCELLED_MESSAGE = "Pipeline cancelled";

export function abortError(): DOMException {
  return new DOMException(CANCELLED_MESSAGE, "AbortError");
}

export function throwIfCancelled(signal?: AbortSignal | null): void {
  if (signal?.aborted) throw abortError();
}
