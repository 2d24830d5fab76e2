// How a failed command reads on screen: worded from its code and what it named (a path, an
// address, an HTTP status) through the catalogue, in the language the view shows, with the
// technical cause added as the system or the HTTP client wrote it. The back end's own text stays
// on the error for logs and callers. Simplified Chinese, the back end's own language, shows the
// back end's text: the catalogue's sentences for the reasons below are the back end's own there.
//   accountUnreachable, address "https://a.example/v1/meta", cause "Could not resolve host: a.example"
//     en-US → "Cannot reach the account service at https://a.example/v1/meta. … Details: Could not resolve host: a.example"

import { liveText, type LiveText } from "../text/liveText";
import { BackendError, type BackendErrorCode, type FailureFacts } from "./backendError";
import { formatInvokeError } from "./invoke";

/** The language whose catalogue sentences are the back end's own. */
const BACK_END_LANGUAGE = "zh-CN";

/** The failures the page words by their reason, with the facts each needs. */
export const FAILURE_REASONS: Readonly<Record<string, readonly (keyof FailureFacts)[]>> = {
  accountUnreachable: ["address", "cause"],
  accountUnreachableLoopback: ["address", "cause"],
  localAccountUnreachable: ["address", "cause"],
  accountHttpStatus: ["status", "address", "cause"],
  accountHttpEmpty: ["status", "address"],
  insecureAccountAddress: ["address"],
  pdfPrintUnavailable: [],
  pdfExportFailed: ["cause"],
  sourceFolderMissing: ["path"],
  changeRadarSourceMissing: ["path"],
  bookMissing: ["path"],
  bookBusy: ["path"],
};

const HAN = /\p{Script=Han}/u;

function reasonText(facts: FailureFacts | null): LiveText | null {
  const reason = facts?.reason;
  const needed = reason !== undefined ? FAILURE_REASONS[reason] : undefined;
  if (!facts || !needed || !needed.every((name) => facts[name] !== undefined)) return null;
  const { reason: _reason, ...values } = facts;
  return liveText(`failure.${reason}`, values);
}

function codeText(code: BackendErrorCode, facts: FailureFacts | null): LiveText {
  return code === "not_found" && facts?.path ? liveText("failure.notFoundPath", { path: facts.path }) : liveText(`failure.code.${code}`);
}

/**
 * A failure worded for the screen in `language`, as a kept text translated when shown. A failure
 * with a reason the page knows (and every fact that reason needs) reads in the catalogue's sentence
 * for it. Any other reads, in Simplified Chinese, as the back end wrote it; in another language, in
 * the sentence of its code followed by its cause: the one it named, else the back end's text when
 * that is technical (holds no Chinese). A failure that is no command's keeps its text.
 */
export function failureText(cause: unknown, language: string | undefined): LiveText {
  const text = formatInvokeError(cause);
  if (!(cause instanceof BackendError)) return text;
  const facts = cause.detail;
  const reasoned = reasonText(facts);
  if (reasoned) return reasoned;
  if ((language ?? BACK_END_LANGUAGE) === BACK_END_LANGUAGE) return text;
  const technical = facts?.cause ?? (HAN.test(text) ? undefined : text);
  const worded = codeText(cause.code, facts);
  return technical ? liveText("failure.withCause", { failure: worded, cause: technical }) : worded;
}
