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
 * What a failure names beside its code, for the page to word it in the interface language: a
 * `reason` the page knows, the path, address or HTTP status involved, and the technical cause as
 * the system or the HTTP client wrote it. Every member is optional.
 */
export interface FailureFacts {
  reason?: string;
  address?: string;
  path?: string;
  status?: number;
  cause?: string;
  /** The record of a `damaged` book: "meta.json", "outline.json", "glossary.json" or "chapters". */
  subject?: string;
}

/** The facts a failure carried, the members of the wrong type dropped; null when there are none. */
export function readFailureFacts(value: unknown): FailureFacts | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  const facts: FailureFacts = {};
  for (const name of ["reason", "address", "path", "cause", "subject"] as const) {
    const member = record[name];
    if (typeof member === "string" && member !== "") facts[name] = member;
  }
  if (typeof record.status === "number" && Number.isInteger(record.status) && record.status > 0) facts.status = record.status;
  return Object.keys(facts).length > 0 ? facts : null;
}

/**
 * A failed command: `message` is the back end's text (kept for logs and callers); `code` says what
 * failed and `detail` what it named, so the page words it in the interface language.
 */
export class BackendError extends Error {
  readonly code: BackendErrorCode;
  readonly detail: FailureFacts | null;

  constructor(message: string, code: BackendErrorCode, detail: FailureFacts | null = null) {
    super(message);
    this.code = code;
    this.detail = detail;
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

/** The record a `damaged` book's failure names, undefined when it names none. */
export function backendErrorSubject(cause: unknown): string | undefined {
  return cause instanceof BackendError ? cause.detail?.subject : undefined;
}
