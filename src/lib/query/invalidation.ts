// Where cross-window and in-window events turn into cache invalidation for the answers read
// through queries: the one place views learn that books, settings or the account changed. The back
// end announces every command that wrote books, the data directory or the settings to every window;
// the table below says which cached reads each such write leaves stale.

import type { QueryClient } from "@tanstack/query-core";
import { isDesktopShell } from "../shell/shellBridge";
import { BOOKS_CHANGED_EVENT, onAccountChanged, onBooksChanged, onSettingsChanged, SETTINGS_CHANGED_EVENT, type CommandWrite } from "../windows/events";
import {
  ACCOUNT_COMMANDS,
  BOOK_EXPLAINS_READS,
  BOOK_FOLDER_READS,
  BOOK_KNOWLEDGE_READS,
  BOOK_NOTES_READS,
  BOOK_TEXT_READS,
  DATA_DIRECTORY_READS,
  EXPORT_SETTINGS_READS,
  MODEL_SETTINGS_COMMANDS,
  PROJECT_MAP_READS,
  SHELF_READS,
} from "./keys";
import { refetchOnWindowFront } from "./windowFocus";

/** What one write leaves stale. */
export interface DroppedReads {
  /** Reads of the written book: answers whose `bookPath` names its folder; every answer when the write names no book. */
  ofBook: readonly string[];
  /** Reads dropped whatever their arguments. */
  all: readonly string[];
}

const reads = (ofBook: readonly string[], all: readonly string[] = []): DroppedReads => ({ ofBook, all });
const NOTHING = reads([]);
/** The book's text or state changed, and with it its line on the shelf (status, chapters written). */
const BOOK_WRITTEN = reads([...BOOK_TEXT_READS, ...BOOK_KNOWLEDGE_READS], SHELF_READS);
const NOTES_WRITTEN = reads(BOOK_NOTES_READS);
const INDEX_WRITTEN = reads(BOOK_KNOWLEDGE_READS);
const MAP_WRITTEN = reads(PROJECT_MAP_READS);
/** Every book may now be another one, or gone. */
const DATA_DIRECTORY_MOVED = reads(BOOK_FOLDER_READS, [...SHELF_READS, ...DATA_DIRECTORY_READS]);
const MODEL_SETTINGS_WRITTEN = reads([], MODEL_SETTINGS_COMMANDS);
const EXPORT_SETTINGS_WRITTEN = reads([], EXPORT_SETTINGS_READS);

/** Each writing command of the back end and the reads it leaves stale. */
export const DROPPED_BY_WRITE: Readonly<Record<string, DroppedReads>> = {
  save_chapter_command: BOOK_WRITTEN,
  update_generation_state_command: BOOK_WRITTEN,
  merge_full_book_command: BOOK_WRITTEN,
  save_book_outline_command: reads([], SHELF_READS),
  delete_book_command: reads(BOOK_FOLDER_READS, SHELF_READS),
  save_book_note_command: NOTES_WRITTEN,
  delete_book_note_command: NOTES_WRITTEN,
  // The reading position is read once as a reader opens, never kept in the cache.
  save_reading_state_command: NOTHING,
  rebuild_knowledge_index_command: INDEX_WRITTEN,
  ensure_knowledge_index_command: INDEX_WRITTEN,
  save_four_layer_explain_command: reads(BOOK_EXPLAINS_READS),
  rebuild_project_map_command: MAP_WRITTEN,
  save_project_map_command: MAP_WRITTEN,
  set_data_directory_command: DATA_DIRECTORY_MOVED,
  reset_data_directory_command: DATA_DIRECTORY_MOVED,
  // A file in the user's downloads: nothing read through the cache.
  save_download_command: NOTHING,
  set_llm_config: MODEL_SETTINGS_WRITTEN,
  set_api_key: MODEL_SETTINGS_WRITTEN,
  clear_api_key: MODEL_SETTINGS_WRITTEN,
  set_export_directory: EXPORT_SETTINGS_WRITTEN,
  clear_export_directory: EXPORT_SETTINGS_WRITTEN,
};

/** A write the table does not know (a newer back end's) drops everything its kind of write may touch. */
const UNLISTED_BOOKS_WRITE = reads(BOOK_FOLDER_READS, SHELF_READS);
const UNLISTED_SETTINGS_WRITE = reads([], [...MODEL_SETTINGS_COMMANDS, ...EXPORT_SETTINGS_READS]);

export function readsDroppedBy(event: string, write: CommandWrite): DroppedReads {
  return DROPPED_BY_WRITE[write.command] ?? (event === BOOKS_CHANGED_EVENT ? UNLISTED_BOOKS_WRITE : UNLISTED_SETTINGS_WRITE);
}

/** One folder however many separators end its path. */
const folderOf = (path: unknown) => (typeof path === "string" ? path.replace(/\/+$/, "") : undefined);

function bookPathOfKey(key: readonly unknown[]): string | undefined {
  const args = key[1];
  return typeof args === "object" && args !== null ? folderOf((args as Record<string, unknown>).bookPath) : undefined;
}

export function invalidateCommands(client: QueryClient, commands: readonly string[]): Promise<void> {
  return Promise.all(commands.map((command) => client.invalidateQueries({ queryKey: [command] }))).then(() => undefined);
}

/** Drops the reads a write left stale; those of one book only when the write names it. */
export function dropReads(client: QueryClient, dropped: DroppedReads, bookPath?: string): Promise<void> {
  const book = folderOf(bookPath);
  const ofBook = dropped.ofBook.map((command) =>
    client.invalidateQueries({ queryKey: [command], predicate: (query) => book === undefined || bookPathOfKey(query.queryKey) === book }),
  );
  return Promise.all([invalidateCommands(client, dropped.all), ...ofBook]).then(() => undefined);
}

/** This window's writes waiting for their announcement, by command; each settles with the re-reads it set off. */
const awaitingAnnouncement = new Map<string, Set<(reread: Promise<void>) => void>>();
/** Installed invalidations hearing the back end's announcements; none outside the shell. */
let hearingAnnouncements = 0;

function announced(write: CommandWrite, reread: Promise<void>): void {
  const waiting = awaitingAnnouncement.get(write.command);
  awaitingAnnouncement.delete(write.command);
  waiting?.forEach((settle) => settle(reread));
}

/**
 * Runs a write the back end announces and settles once the reads its announcement dropped are read
 * again, so the writer never shows the answers from before it. The announcement may come before or
 * after the command's answer; a failed write announces nothing and settles with its failure.
 * Where nothing hears announcements (no shell) the answer is all there is to wait for.
 */
export async function writeAndReread<T>(command: string, write: () => Promise<T>): Promise<T> {
  if (hearingAnnouncements === 0) return write();
  let settle: (reread: Promise<void>) => void = () => undefined;
  const reread = new Promise<void>((resolve) => (settle = resolve));
  const waiting = awaitingAnnouncement.get(command) ?? new Set();
  waiting.add(settle);
  awaitingAnnouncement.set(command, waiting);
  try {
    const answer = await write();
    await reread;
    return answer;
  } finally {
    waiting.delete(settle);
    if (waiting.size === 0 && awaitingAnnouncement.get(command) === waiting) awaitingAnnouncement.delete(command);
  }
}

function dropAnnounced(client: QueryClient, event: string, write: CommandWrite): void {
  announced(write, dropReads(client, readsDroppedBy(event, write), write.bookPath));
}

/** Subscribes the cache to the events that make answers stale; returns the unsubscribe function. */
export function installQueryInvalidation(client: QueryClient): () => void {
  const hearing = isDesktopShell();
  if (hearing) hearingAnnouncements += 1;
  const stops = [
    onBooksChanged((write) => dropAnnounced(client, BOOKS_CHANGED_EVENT, write)),
    onSettingsChanged((write) => dropAnnounced(client, SETTINGS_CHANGED_EVENT, write)),
    onAccountChanged(() => void invalidateCommands(client, ACCOUNT_COMMANDS)),
    refetchOnWindowFront(),
  ];
  return () => {
    if (hearing) hearingAnnouncements -= 1;
    stops.forEach((stop) => stop());
  };
}
