// A book's status says "generating" from a run's first step until its last, and a run that dies
// leaves it there. The back end tells whether a live run still holds the book; these rules decide
// from both what the windows show, so a book nobody writes is never shown as being written.

import type { BookRunStatus, BookSummary } from "../../types";

/** How often a book being written is read again, and its run asked about. */
export const LIVE_REFRESH_MS = 3000;

/**
 * Whether the book is being written now: its status says "generating" and a live run holds it.
 * Until the run has been asked about (undefined) the status is believed; a failed question (null)
 * counts as no run, so no window waits for ever on a run nobody vouches for.
 */
export function isBeingWritten(status: string | undefined, run: BookRunStatus | null | undefined): boolean {
  if (status !== "generating") return false;
  return run === undefined || run?.live === true;
}

/** The status a list shows: "generating" without a live run behind it reads as a draft. */
export function shownBookStatus(status: string, run: BookRunStatus | null | undefined): string {
  return status === "generating" && !isBeingWritten(status, run) ? "draft" : status;
}

/**
 * Whether the shelf offers to continue the book: its last run stopped (failed, cancelled, or died
 * leaving "generating") and chapters are still to be written.
 */
export function offersToContinue(book: Pick<BookSummary, "status" | "chapterCount" | "completedChapterCount">, run: BookRunStatus | null | undefined): boolean {
  const stopped = book.status === "failed" || book.status === "cancelled" || (book.status === "generating" && !isBeingWritten(book.status, run));
  return stopped && book.chapterCount > 0 && book.completedChapterCount < book.chapterCount;
}
