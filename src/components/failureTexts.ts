// How a failure reads where the user's next step depends on what failed, chosen by the failure's
// code or kind rather than by its words: a book that is gone, a book another window is writing, a
// window the shell would not open.

import { BackendError, backendErrorCode, backendErrorSubject, failureText } from "../lib/backend";
import { modelFailureText } from "../lib/ai/modelKey";
import { liveText, type LiveText } from "../i18n/liveText";
import { windowOpenFailureKind } from "../lib/windows/openers";

/** A book's folder is gone: deleted here or in another window, or moved away. */
export const BOOK_MISSING_TEXT = liveText("bookFailure.missing");
/** Another window holds the book's run: the user may try again once it has finished. */
export const BOOK_BUSY_TEXT = liveText("bookFailure.busy");

/** How a book record is named to the user: the chapters folder with its slash, a file as it is. */
export function bookRecordLabel(record: string): string {
  return record === "chapters" ? "chapters/" : record;
}

/**
 * A book whose folder is there but one of whose records (meta.json, outline.json, glossary.json,
 * the chapters folder) is missing or cannot be read: the shelf, the workspace and the reader say
 * the same words and offer the same way on (deleting the book).
 */
export function damagedBookText(record: string): LiveText {
  return liveText("bookFailure.damaged", { file: bookRecordLabel(record) });
}

/**
 * Whether a damaged book can be deleted from where its failure shows: not one without its
 * meta.json, which the back end refuses to delete (nothing then says the folder is a book), so the
 * workspace and the reader offer no delete either, as its shelf entry does not.
 */
export function damagedBookDeletable(record: string | undefined): boolean {
  return record !== undefined && record !== "meta.json";
}

/** The record a failure to open a book names when the book is damaged; undefined for any other failure. */
export function damagedBookRecord(cause: unknown): string | undefined {
  return backendErrorCode(cause) === "damaged" ? backendErrorSubject(cause) ?? "" : undefined;
}

/** Reading or opening a book: a missing, damaged or busy book gets its own words; anything else is worded in `language`. */
export function bookFailureText(cause: unknown, language: string | undefined): LiveText {
  switch (backendErrorCode(cause)) {
    case "not_found":
      return BOOK_MISSING_TEXT;
    case "busy":
      return BOOK_BUSY_TEXT;
    case "damaged":
      return damagedBookText(backendErrorSubject(cause) ?? "");
    default:
      return failureText(cause, language);
  }
}

/**
 * A run of the book that stopped: only a busy book gets its own words, since a missing file the
 * run read is no sign of a missing book.
 */
export function bookRunFailureText(cause: unknown, language: string | undefined): LiveText {
  return backendErrorCode(cause) === "busy" ? BOOK_BUSY_TEXT : failureText(cause, language);
}

/** A window that did not open: a refused permission asks for a restart; another failure keeps the shell's text. */
export function windowOpenFailureText(cause: unknown): LiveText {
  if (windowOpenFailureKind(cause) === "notPermitted") return liveText("windowOpen.notPermitted");
  const message = cause instanceof Error ? cause.message.trim() : typeof cause === "string" ? cause.trim() : "";
  return message !== "" ? message : liveText("windowOpen.failed");
}

/**
 * An action that may fail in the model client or in a command: the model client's known failures
 * (and a missing key) through the catalogue, a command's failure worded in `language`, any other
 * failure as it came, `fallback` when it says nothing.
 */
export function actionFailureText(cause: unknown, language: string | undefined, fallback?: LiveText): LiveText {
  const modelText = modelFailureText(cause, fallback);
  return cause instanceof BackendError && modelText === cause.message ? failureText(cause, language) : modelText;
}
