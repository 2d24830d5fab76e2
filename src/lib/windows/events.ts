// The named events through which windows and components talk. Shell events reach every window
// (the raising one included); window events stay inside the page that raised them.

import type { BookSummary } from "../../types";
import { getShell } from "../shell/shellBridge";
import { MAIN_WINDOW_LABEL } from "./labels";

const READER_NAVIGATE_EVENT = "lanternfly:reader-navigate";
const CODE_NAVIGATE_EVENT = "lanternfly:code-navigate";
const REQUEST_RUN_FULL_BOOK_EVENT = "lanternfly:pipeline:request-run-full-book";
const OPEN_SETTINGS_EVENT = "lanternfly:open-settings";
const ACCOUNT_CHANGED_EVENT = "lanternfly:account-changed";
export const BOOKS_CHANGED_EVENT = "lanternfly-books-changed";
export const SETTINGS_CHANGED_EVENT = "lanternfly:settings-changed";
const LANGUAGE_CHANGED_EVENT = "lanternfly:language-changed";

export type SettingsTab = "model" | "account" | "storage" | "feedback";

interface ReaderNavigatePayload {
  bookId: string;
  sectionId: string;
}

export interface CodeNavigatePayload {
  bookId: string;
  sourcePath: string;
  filePath: string;
  startLine?: number;
  endLine?: number;
}

interface RunFullBookRequest {
  bookSummary: BookSummary;
}

interface OpenSettingsPayload {
  tab: SettingsTab;
}

/**
 * What the back end announces to every window after a command wrote books, the data directory or
 * the settings: the command, and the book folder it wrote when it names one.
 */
export interface CommandWrite {
  command: string;
  bookPath?: string;
}

type Unsubscribe = () => void;

// Payloads arrive from other windows, possibly from an older or newer page: each is checked before
// a handler sees it, and one that does not fit is dropped with a warning. Plain checks rather than
// a schema library: every window loads this module before its first paint.
type Fields = Record<string, unknown>;
type Reader<T> = (payload: unknown) => T | undefined;

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const isLine = (value: unknown) => value === undefined || (typeof value === "number" && Number.isInteger(value) && value > 0);
const SETTINGS_TABS: readonly SettingsTab[] = ["model", "account", "storage", "feedback"];

const readReaderNavigate: Reader<ReaderNavigatePayload> = (payload) =>
  isFields(payload) && typeof payload.bookId === "string" && typeof payload.sectionId === "string"
    ? { bookId: payload.bookId, sectionId: payload.sectionId }
    : undefined;

const readCodeNavigate: Reader<CodeNavigatePayload> = (payload) => {
  if (!isFields(payload) || !isLine(payload.startLine) || !isLine(payload.endLine)) return undefined;
  const { bookId, sourcePath, filePath, startLine, endLine } = payload;
  if (typeof bookId !== "string" || typeof sourcePath !== "string" || typeof filePath !== "string") return undefined;
  return {
    bookId,
    sourcePath,
    filePath,
    ...(startLine !== undefined ? { startLine: startLine as number } : {}),
    ...(endLine !== undefined ? { endLine: endLine as number } : {}),
  };
};

// The summary travels whole; only the fields a run cannot start without are checked.
const readRunFullBook: Reader<RunFullBookRequest> = (payload) =>
  isFields(payload) && isFields(payload.bookSummary) && typeof payload.bookSummary.id === "string" && typeof payload.bookSummary.bookPath === "string"
    ? { bookSummary: payload.bookSummary as unknown as BookSummary }
    : undefined;

const readCommandWrite: Reader<CommandWrite> = (payload) => {
  if (!isFields(payload) || typeof payload.command !== "string" || payload.command === "") return undefined;
  const { command, bookPath } = payload;
  if (bookPath !== undefined && typeof bookPath !== "string") return undefined;
  return { command, ...(bookPath !== undefined ? { bookPath } : {}) };
};

function checked<T>(name: string, read: Reader<T>, handler: (payload: T) => void): (payload: unknown) => void {
  return (payload) => {
    const value = read(payload);
    if (value !== undefined) handler(value);
    else console.warn(`Ignoring a malformed ${name} event:`, payload);
  };
}

function raiseWindowEvent(name: string, detail?: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

function onWindowEvent<T>(name: string, handler: (detail: T) => void): Unsubscribe {
  const listener = (event: Event) => handler((event as CustomEvent<T>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** Subscribes to a shell event; the returned function also ends a subscription still being set up. */
function onShellEvent<T>(name: string, handler: (payload: T) => void): Unsubscribe {
  const shell = getShell();
  if (!shell) return () => undefined;
  let stopped = false;
  let stop: Unsubscribe | undefined;
  shell.event
    .listen(name, (payload) => {
      if (!stopped) handler(payload as T);
    })
    .then(
      (unlisten) => {
        if (stopped) unlisten();
        else stop = unlisten;
      },
      (error: unknown) => console.warn(`Failed to listen for ${name}:`, error),
    );
  return () => {
    stopped = true;
    stop?.();
  };
}

/** Both the window event and, inside the shell, the shell event of the same name. */
function onWindowAndShellEvent<T>(name: string, handler: (payload: T) => void): Unsubscribe {
  const stopWindow = onWindowEvent<T>(name, handler);
  const stopShell = onShellEvent<T>(name, handler);
  return () => {
    stopWindow();
    stopShell();
  };
}

export async function emitReaderNavigate(payload: ReaderNavigatePayload): Promise<void> {
  await getShell()?.event.emit(READER_NAVIGATE_EVENT, payload);
}

export async function emitCodeNavigate(payload: CodeNavigatePayload): Promise<void> {
  await getShell()?.event.emit(CODE_NAVIGATE_EVENT, payload);
}

/** Navigation requests; given a book id, those for other books are ignored. */
export function onReaderNavigate(handler: (payload: ReaderNavigatePayload) => void, bookId?: string): Unsubscribe {
  return onShellEvent(
    READER_NAVIGATE_EVENT,
    checked(READER_NAVIGATE_EVENT, readReaderNavigate, (payload) => {
      if (bookId === undefined || payload.bookId === bookId) handler(payload);
    }),
  );
}

export function onCodeNavigate(handler: (payload: CodeNavigatePayload) => void, bookId?: string): Unsubscribe {
  return onShellEvent(
    CODE_NAVIGATE_EVENT,
    checked(CODE_NAVIGATE_EVENT, readCodeNavigate, (payload) => {
      if (bookId === undefined || payload.bookId === bookId) handler(payload);
    }),
  );
}

export async function requestRunFullBook(bookSummary: BookSummary): Promise<void> {
  const payload: RunFullBookRequest = { bookSummary };
  raiseWindowEvent(REQUEST_RUN_FULL_BOOK_EVENT, payload);
  try {
    await getShell()?.event.emit(REQUEST_RUN_FULL_BOOK_EVENT, payload);
  } catch (error) {
    console.warn("Failed to broadcast the full-book run request:", error);
  }
}

/** Run requests from this window and from every other one; may arrive twice for one request. */
export function onRequestRunFullBook(handler: (payload: RunFullBookRequest) => void): Unsubscribe {
  return onWindowAndShellEvent(
    REQUEST_RUN_FULL_BOOK_EVENT,
    checked(REQUEST_RUN_FULL_BOOK_EVENT, readRunFullBook, handler),
  );
}

async function ignoreFailure(step: Promise<void> | undefined): Promise<void> {
  try {
    await step;
  } catch {
    // The main window may be gone or refuse focus; the settings event was already sent.
  }
}

export async function broadcastOpenSettings(options: { tab?: SettingsTab } = {}): Promise<void> {
  const payload: OpenSettingsPayload = { tab: options.tab ?? "account" };
  try {
    raiseWindowEvent(OPEN_SETTINGS_EVENT, payload);
    const shell = getShell();
    if (!shell) return;
    await shell.event.emit(OPEN_SETTINGS_EVENT, payload);
    const labels = await shell.window.list();
    if (!labels.includes(MAIN_WINDOW_LABEL)) return;
    await ignoreFailure(shell.window.unminimize(MAIN_WINDOW_LABEL));
    await ignoreFailure(shell.window.show(MAIN_WINDOW_LABEL));
    await ignoreFailure(shell.window.focus(MAIN_WINDOW_LABEL));
  } catch (error) {
    console.warn("Failed to broadcast open-settings or focus main window:", error);
  }
}

/** A missing or unknown tab opens the account tab. */
export function onOpenSettings(handler: (payload: OpenSettingsPayload) => void): Unsubscribe {
  return onWindowAndShellEvent<unknown>(OPEN_SETTINGS_EVENT, (payload) => {
    const tab = isFields(payload) ? payload.tab : undefined;
    handler({ tab: SETTINGS_TABS.find((known) => known === tab) ?? "account" });
  });
}

export async function broadcastAccountChanged(): Promise<void> {
  try {
    raiseWindowEvent(ACCOUNT_CHANGED_EVENT);
    await getShell()?.event.emit(ACCOUNT_CHANGED_EVENT);
  } catch {
    // Views re-read the account state on their next start anyway.
  }
}

export function onAccountChanged(handler: () => void): Unsubscribe {
  return onWindowAndShellEvent(ACCOUNT_CHANGED_EVENT, () => handler());
}

/**
 * Tells every other window that the user switched the interface language (the switching window
 * has already switched and stored it); failures are ignored, as the others read the stored
 * language at their next start anyway.
 */
export async function broadcastLanguageChanged(language: string): Promise<void> {
  try {
    await getShell()?.event.emit(LANGUAGE_CHANGED_EVENT, { language });
  } catch {
    // see above
  }
}

const readLanguageChanged: Reader<{ language: string }> = (payload) =>
  isFields(payload) && typeof payload.language === "string" && payload.language !== "" ? { language: payload.language } : undefined;

/** A language switch in any window, the switching one included; only inside the shell. */
export function onLanguageChanged(handler: (language: string) => void): Unsubscribe {
  return onShellEvent(LANGUAGE_CHANGED_EVENT, checked(LANGUAGE_CHANGED_EVENT, readLanguageChanged, ({ language }) => handler(language)));
}

/** The back end's announcements of written books and data directory; only inside the shell. */
export function onBooksChanged(handler: (write: CommandWrite) => void): Unsubscribe {
  return onShellEvent(BOOKS_CHANGED_EVENT, checked(BOOKS_CHANGED_EVENT, readCommandWrite, handler));
}

/** The back end's announcements of written settings; only inside the shell. */
export function onSettingsChanged(handler: (write: CommandWrite) => void): Unsubscribe {
  return onShellEvent(SETTINGS_CHANGED_EVENT, checked(SETTINGS_CHANGED_EVENT, readCommandWrite, handler));
}
