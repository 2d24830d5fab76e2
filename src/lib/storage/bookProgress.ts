// Per-book reading position and learning progress, keyed by book id.

import { learningProgressKey, readingPositionKey, readSectionsKey } from "./keys";
import { readLocalJson, writeLocalText } from "./safeStorage";

export interface ReadingPosition {
  chapterId: string;
  scrollTop: number;
}

export interface LearningProgress {
  bookId: string;
  completedStepIds: string[];
  currentStepIndex: number;
  revealedQuizIds: string[];
  updatedAt: string;
}

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
}

export function readReadingPosition(bookId: string): ReadingPosition | undefined {
  const stored = readLocalJson(readingPositionKey(bookId));
  if (stored === null || typeof stored !== "object") return undefined;
  const record = stored as Record<string, unknown>;
  if (typeof record.chapterId !== "string") return undefined;
  const scrollTop = typeof record.scrollTop === "number" && Number.isFinite(record.scrollTop) ? record.scrollTop : 0;
  return { chapterId: record.chapterId, scrollTop };
}

export function writeReadingPosition(bookId: string, position: ReadingPosition): void {
  writeLocalText(readingPositionKey(bookId), JSON.stringify(position));
}

export function readReadSections(bookId: string): string[] {
  return [...new Set(stringList(readLocalJson(readSectionsKey(bookId))))];
}

export function writeReadSections(bookId: string, sectionIds: string[]): void {
  writeLocalText(readSectionsKey(bookId), JSON.stringify([...new Set(sectionIds)]));
}

export function readLearningProgress(bookId: string): LearningProgress {
  const stored = readLocalJson(learningProgressKey(bookId));
  const record = stored !== null && typeof stored === "object" ? (stored as Record<string, unknown>) : {};
  const index = record.currentStepIndex;
  return {
    bookId,
    completedStepIds: stringList(record.completedStepIds),
    currentStepIndex: typeof index === "number" && Number.isInteger(index) && index >= 0 ? index : 0,
    revealedQuizIds: stringList(record.revealedQuizIds),
    updatedAt: typeof record.updatedAt === "string" ? record.updatedAt : new Date().toISOString(),
  };
}

export function writeLearningProgress(progress: LearningProgress): void {
  try {
    writeLocalText(learningProgressKey(progress.bookId), JSON.stringify(progress));
  } catch (error) {
    console.warn("Failed to save learning progress to localStorage:", error);
  }
}
