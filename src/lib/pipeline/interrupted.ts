// Book runs live in the main window's page. When the application dies in the middle of one (a
// crash, a kill, a power cut), nothing records why it stopped, and the book keeps the "generating"
// status its last step wrote; the shelf would show it as being written and the reader window would
// hide its resume button for good. When the main window starts, such books are recorded as stopped,
// the same way a run that fails records itself.

import { isSampleBook } from "../backend/sample/sampleIds";
import { loadBook, updateGenerationState } from "../backend/wrappers";
import type { BookSummary, LoadedBook } from "../../types";

const RUN_PHASES = new Set(["writing", "adjacentPolish", "bookPolish"]);

/**
 * The state to record for a book whose run was cut off, or null when the book does not look like
 * one: its status is not "generating", its state cannot be read, or its state is what saving a
 * single chapter leaves ("writing" without a chapter in progress; no run stands behind it).
 */
export function interruptedRunState(book: Pick<LoadedBook, "meta" | "state">): Record<string, unknown> | null {
  if (book.meta?.status !== "generating") return null;
  const stored: unknown = book.state;
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) return null;
  const record = stored as Record<string, unknown>;
  const phase = record.phase;
  if (typeof phase !== "string" || !RUN_PHASES.has(phase)) return null;
  const current = typeof record.currentChapterId === "string" && record.currentChapterId !== "" ? record.currentChapterId : null;
  if (phase === "writing" && current === null) return null;
  const failed = Array.isArray(record.failedChapterIds) ? [...(record.failedChapterIds as unknown[])] : [];
  if (current !== null && !failed.includes(current)) failed.push(current);
  return {
    ...record,
    phase: "failed",
    currentChapterId: null,
    failedChapterIds: failed,
    cancelled: false,
    updatedAt: new Date().toISOString(),
  };
}

/**
 * Records every shelf book left "generating" by a run that no longer exists as stopped ("failed").
 * `isRunning` answers for the runs of this window; a book it names is left alone. A book that
 * cannot be loaded is left untouched. Answers the ids of the books recorded.
 */
export async function recordInterruptedRuns(books: readonly BookSummary[], isRunning: (bookId: string) => boolean): Promise<string[]> {
  const recorded: string[] = [];
  for (const summary of books) {
    if (summary.status !== "generating" || isSampleBook(summary.bookPath) || isSampleBook(summary.id)) continue;
    if (isRunning(summary.id)) continue;
    let book: LoadedBook;
    try {
      book = await loadBook(summary.bookPath);
    } catch {
      continue;
    }
    const state = interruptedRunState(book);
    // A run may have started while the book was being read.
    if (!state || isRunning(summary.id)) continue;
    try {
      await updateGenerationState(summary.bookPath, state);
      recorded.push(summary.id);
    } catch (error) {
      console.warn("Failed to record the interrupted run:", error);
    }
  }
  return recorded;
}
