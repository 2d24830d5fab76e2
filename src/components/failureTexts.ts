// How a failure reads where the user's next step depends on what failed, chosen by the failure's
// code or kind rather than by its words: a book that is gone, a book another window is writing, a
// window the shell would not open.

import { backendErrorCode, failureText } from "../lib/backend";
import { liveText, type LiveText } from "../i18n/liveText";
import { windowOpenFailureKind } from "../lib/windows/openers";

/** A book's folder is gone: deleted here or in another window, or moved away. */
export const BOOK_MISSING_TEXT = liveText("bookFailure.missing");
/** Another window holds the book's run: the user may try again once it has finished. */
export const BOOK_BUSY_TEXT = liveText("bookFailure.busy");

/** Reading or opening a book: a missing book and a busy one get their own words; anything else is worded in `language`. */
export function bookFailureText(cause: unknown, language: string | undefined): LiveText {
  switch (backendErrorCode(cause)) {
    case "not_found":
      return BOOK_MISSING_TEXT;
    case "busy":
      return BOOK_BUSY_TEXT;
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
