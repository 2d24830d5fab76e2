// Book runs live in the main window's page. When the application dies in the middle of one (a
// crash, a kill, a power cut), nothing records why it stopped, and the book keeps the "generating"
// status its last step wrote; the shelf would show it as being written and the reader window would
// hide its resume button for good. When the main window starts, such books are recorded as stopped,
// the same way a run that fails records itself. A run holds its book while it lives, so a book that
// a live run of another process holds is left alone.

import { isSampleBook } from "../backend/sample/sampleIds";
import { bookRunStatus, loadBook, updateGenerationState } from "../backend/wrappers";
import type { BookRunStatus, BookSummary, GenerationState, LoadedBook } from "../../types";

const RUN_PHASES = new Set(["writing", "adjacentPolish", "bookPolish"]);

/**
 * The state to record for a book whose run was cut off, or null when the book does not look like
 * one: its status is not "generating", its state cannot be read, or its state is what saving a
 * single chapter leaves ("writing" without a chapter in progress; no run stands behind it).
 */
function interruptedRunState(book: Pick<LoadedBook, "meta" | "state">): GenerationState | null {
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
  // state.json holds what a run wrote: a generation state, kept whole with any other keys.
  return {
    ...record,
    phase: "failed",
    currentChapterId: null,
    failedChapterIds: failed,
    cancelled: false,
    updatedAt: new Date().toISOString(),
  } as GenerationState;
}

/**
 * Whether a run still writes the book: one of this window (`isRunning`), or a live one of another
 * process. A hold of this process that no run of this window stands behind was left by an earlier
 * page of the same process (a reload ends its runs, not the process). Not knowing counts as no run.
 */
async function writtenElsewhere(summary: BookSummary, isRunning: (bookId: string) => boolean): Promise<boolean> {
  if (isRunning(summary.id)) return true;
  let run: BookRunStatus;
  try {
    run = await bookRunStatus(summary.bookPath);
  } catch {
    return false;
  }
  return run.live && !run.heldHere;
}

/**
 * Records every shelf book left "generating" by a run that no longer exists as stopped ("failed").
 * A book a live run holds (this window's, per `isRunning`, or another process's) is left alone, and
 * so is a book that cannot be loaded. Answers the ids of the books recorded.
 */
export async function recordInterruptedRuns(
  books: readonly BookSummary[],
  isRunning: (bookId: string) => boolean,
  interfaceLanguage: string,
): Promise<string[]> {
  const recorded: string[] = [];
  for (const summary of books) {
    if (summary.status !== "generating" || isSampleBook(summary.bookPath) || isSampleBook(summary.id)) continue;
    if (await writtenElsewhere(summary, isRunning)) continue;
    let book: LoadedBook;
    try {
      book = await loadBook(summary.bookPath, interfaceLanguage);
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
