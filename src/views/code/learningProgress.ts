// Progress through a book's learning path, kept per book in browser storage. Only ids of steps the
// current path still has count, so a path that lost or renamed steps never shows more than 100%.

import { readLearningProgress, writeLearningProgress, type LearningProgress } from "../../lib/storage/bookProgress";
import type { ProjectMapLearningStep } from "../../types";

function emptyProgress(bookId: string): LearningProgress {
  return { bookId, completedStepIds: [], currentStepIndex: 0, revealedQuizIds: [], updatedAt: new Date().toISOString() };
}

export function loadProgress(bookId: string | undefined): LearningProgress {
  return bookId ? readLearningProgress(bookId) : emptyProgress("");
}

function saveProgress(bookId: string | undefined, progress: Omit<LearningProgress, "bookId" | "updatedAt">): void {
  if (!bookId) return;
  writeLearningProgress({ ...progress, bookId, updatedAt: new Date().toISOString() });
}

/** The stored index when it lies within the path (a path without steps allows only 0). */
export function startingIndex(stored: number, stepCount: number): number {
  return stored >= 0 && stored < Math.max(1, stepCount) ? stored : 0;
}

interface ProgressFigures {
  completed: number;
  total: number;
  percent: number;
}

export function progressFigures(steps: readonly ProjectMapLearningStep[], completedIds: readonly string[]): ProgressFigures {
  const ids = new Set(steps.map((step) => step.id));
  const completed = new Set(completedIds.filter((id) => ids.has(id))).size;
  const total = steps.length;
  return { completed, total, percent: total === 0 ? 0 : Math.round((completed / total) * 100) };
}

/** Re-reads the stored record, flips the step and writes it back; answers the new completed list. */
export function toggleStepCompleted(bookId: string | undefined, stepId: string, fallback: readonly string[]): string[] {
  const stored = bookId ? loadProgress(bookId) : { ...emptyProgress(""), completedStepIds: [...fallback] };
  const has = stored.completedStepIds.includes(stepId);
  const completed = has ? stored.completedStepIds.filter((id) => id !== stepId) : [...stored.completedStepIds, stepId];
  saveProgress(bookId, { completedStepIds: completed, currentStepIndex: stored.currentStepIndex, revealedQuizIds: stored.revealedQuizIds });
  return completed;
}

/** Stores the current step index, keeping the rest of the record. */
export function storeCurrentIndex(bookId: string | undefined, index: number): void {
  if (!bookId) return;
  const stored = loadProgress(bookId);
  saveProgress(bookId, { completedStepIds: stored.completedStepIds, currentStepIndex: index, revealedQuizIds: stored.revealedQuizIds });
}

/** Marks a step completed when it is not (never un-marks). */
export function markStepCompleted(bookId: string | undefined, stepId: string, completed: readonly string[]): string[] {
  const stored = bookId ? loadProgress(bookId) : { ...emptyProgress(""), completedStepIds: [...completed] };
  if (stored.completedStepIds.includes(stepId)) return stored.completedStepIds;
  const next = [...stored.completedStepIds, stepId];
  saveProgress(bookId, { completedStepIds: next, currentStepIndex: stored.currentStepIndex, revealedQuizIds: stored.revealedQuizIds });
  return next;
}
