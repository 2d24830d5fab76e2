// Where the reader stands in a book: the section shown and its scroll offset in browser storage,
// the list of sections opened, and the reading state the back end keeps with the book.

import type { BookSummary, LoadedBook, ReadingState } from "../../types";
import { loadReadingState, saveReadingState } from "../backend";
import {
  readReadingPosition as readStoredPosition,
  readReadSections,
  writeReadingPosition as writeStoredPosition,
  writeReadSections,
  type ReadingPosition,
} from "../storage/bookProgress";

export type { ReadingPosition };

export function readReadingPosition(bookId: string): ReadingPosition | undefined {
  return readStoredPosition(bookId);
}

/** A position that cannot be stored only costs the user the scroll offset on the next start. */
export function writeReadingPosition(bookId: string, position: ReadingPosition): void {
  try {
    writeStoredPosition(bookId, position);
  } catch {
    // Storage full or switched off.
  }
}

export function readSectionList(bookId: string): string[] {
  return readReadSections(bookId);
}

/** Adds the id to the stored read list without duplicates; returns the list as stored. */
export function markSectionRead(bookId: string, sectionId: string): string[] {
  const list = readReadSections(bookId);
  if (!list.includes(sectionId)) list.push(sectionId);
  try {
    writeReadSections(bookId, list);
  } catch {
    // Storage full or switched off.
  }
  return list;
}

export async function syncReadingState(bookPath: string, state: Omit<ReadingState, "updatedAt">): Promise<void> {
  try {
    await saveReadingState(bookPath, { ...state, updatedAt: new Date().toISOString() });
  } catch (error) {
    console.warn("Failed to sync reading state to disk:", error);
  }
}

export async function loadReadingStateQuietly(bookPath: string): Promise<ReadingState | undefined> {
  try {
    return (await loadReadingState(bookPath)) ?? undefined;
  } catch {
    return undefined;
  }
}

/**
 * The section to show when a book opens: a requested one that exists, else the stored position's,
 * else the back end's, else the first. `fromBackEnd` is only asked when the earlier ones fail.
 */
export async function chooseFirstSection(
  sectionIds: string[],
  requested: string | undefined,
  stored: ReadingPosition | undefined,
  fromBackEnd: () => Promise<ReadingState | undefined>,
): Promise<{ sectionId: string | undefined; source: "requested" | "stored" | "backEnd" | "first" }> {
  const exists = (id: string | null | undefined): id is string => typeof id === "string" && sectionIds.includes(id);
  if (exists(requested)) return { sectionId: requested, source: "requested" };
  if (exists(stored?.chapterId)) return { sectionId: stored.chapterId, source: "stored" };
  const state = await fromBackEnd();
  if (exists(state?.currentSectionId)) return { sectionId: state.currentSectionId, source: "backEnd" };
  return { sectionId: sectionIds[0], source: "first" };
}

function metaText(meta: Record<string, unknown>, key: string): string | undefined {
  const value = meta[key];
  return typeof value === "string" ? value : undefined;
}

export function bookSummaryFromLoaded(book: Pick<LoadedBook, "meta" | "outline" | "chapters" | "bookPath">, bookId: string): BookSummary {
  const meta = (book.meta ?? {}) as unknown as Record<string, unknown>;
  const title = book.outline?.bookTitle ?? "";
  return {
    id: bookId,
    title,
    projectName: metaText(meta, "projectName") ?? title,
    sourcePath: metaText(meta, "sourcePath") ?? "",
    sourceHash: metaText(meta, "sourceHash") ?? "",
    version: typeof meta.version === "number" ? meta.version : 1,
    status: metaText(meta, "status") ?? "draft",
    chapterCount: book.outline?.chapters.length ?? 0,
    completedChapterCount: book.chapters.length,
    updatedAt: metaText(meta, "updatedAt") ?? new Date().toISOString(),
    bookPath: book.bookPath,
  };
}
