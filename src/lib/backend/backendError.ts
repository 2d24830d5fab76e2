// A failed command as the page sees it: the text to show, and a code that says what happened in
// terms a view can act on without reading the text.

/**
 * What a command's failure was about, as the back end classified it beside the text; plus
 * `invalid_answer`, the page's own refusal of an answer whose shape is wrong. A failure that named
 * no code (the shell's own, such as an unknown command) is `other`.
 */
export type BackendErrorCode =
  | "other"
  | "busy"
  | "not_found"
  | "unauthorised"
  | "invalid_argument"
  | "cancelled"
  | "io"
  | "json"
  | "store"
  | "damaged"
  | "invalid_answer";

const BACKEND_ERROR_CODES: readonly BackendErrorCode[] = [
  "other",
  "busy",
  "not_found",
  "unauthorised",
  "invalid_argument",
  "cancelled",
  "io",
  "json",
  "store",
  "damaged",
  "invalid_answer",
];

/**
 * A failed command: `message` is the text to show; `code` says what failed; `subject`, when the
 * back end named one, what the failure is about (the record file of a `damaged` book).
 */
export class BackendError extends Error {
  readonly code: BackendErrorCode;
  readonly subject: string | undefined;

  constructor(message: string, code: BackendErrorCode, subject?: string) {
    super(message);
    this.code = code;
    this.subject = subject;
  }
}

/** The code the shell delivered beside a command's failure text; `other` when it named none the page knows. */
export function failureCode(code: unknown): BackendErrorCode {
  return BACKEND_ERROR_CODES.find((known) => known === code) ?? "other";
}

/** The code of a failure, `other` for anything that is not a BackendError. */
export function backendErrorCode(cause: unknown): BackendErrorCode {
  return cause instanceof BackendError ? cause.code : "other";
}

/** What a failure names beside its code, undefined when it names nothing. */
export function backendErrorSubject(cause: unknown): string | undefined {
  return cause instanceof BackendError ? cause.subject : undefined;
}
