// Citations in book text: the marker "[FACT:path:start-end]", the fact links the reader writes in
// its place, and the one rule that decides which cited paths may ever be read from disk.

import type { FactMarker } from "../../types";

/** `path` is relative to the source tree with "/" separators; `raw` is the marker text, rebuilt as "[FACT:path:start-end]" for links. */
export type { FactMarker };

export type FactSpec = Omit<FactMarker, "raw">;

// The back end's white space: Unicode White_Space. JavaScript's trim() differs (it takes U+FEFF and
// leaves U+0085), and a marker must read the same on both sides.
const EDGE_WHITE_SPACE = /^[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;

function trimWhiteSpace(text: string): string {
  return text.replace(EDGE_WHITE_SPACE, "");
}

/** Trimmed, "\" → "/", every leading "./" removed. */
export function cleanFactPath(text: string): string {
  let path = trimWhiteSpace(text).replace(/\\/g, "/");
  while (path.startsWith("./")) path = path.slice(2);
  return path;
}

/**
 * The one confinement rule for cited paths: a citation is only ever read, linked or counted when its
 * path is relative to the source tree and cannot climb out of it. Absolute paths, home-relative
 * paths, drive letters, UNC/URL-looking paths and ".." segments are model output we never follow.
 */
export function isConfinedCitationPath(path: string): boolean {
  if (path === "") return false;
  if (path.startsWith("/") || path.startsWith("~")) return false;
  if (/^[A-Za-z]:/.test(path)) return false;
  if (/^[A-Za-z][A-Za-z0-9+.-]*:\/\//.test(path)) return false;
  if (path.includes("\0")) return false;
  return !path.split("/").some((segment) => segment === "..");
}

function confined(spec: FactSpec | null): FactSpec | null {
  return spec && isConfinedCitationPath(spec.path) ? spec : null;
}

function rawMarkerOf(spec: FactSpec): string {
  return `[FACT:${spec.path}:${spec.startLine}-${spec.endLine}]`;
}

function withRaw(spec: FactSpec | null): FactMarker | null {
  return spec ? { ...spec, raw: rawMarkerOf(spec) } : null;
}

const MAX_LINE = 0xffff_ffff;

function withoutLeadingL(text: string): string {
  return text.replace(/^[Ll]+/, "");
}

/** Decimal digits with an optional leading "+", within the unsigned 32-bit range. */
function readLineNumber(text: string): number | null {
  const digits = text.startsWith("+") ? text.slice(1) : text;
  if (!/^[0-9]+$/.test(digits)) return null;
  const value = Number(digits);
  return value <= MAX_LINE ? value : null;
}

/**
 * The marker grammar, exactly as the back end reads it: split at the last "#" (else the last ":"),
 * the path cleaned, the line part "[L…]start[-[L…]end]" with unsigned 32-bit numbers, the range put
 * in order. No path confinement here; see `parseFactSpec`.
 */
export function readFactMarker(inner: string): FactSpec | null {
  const spec = trimWhiteSpace(inner);
  const hash = spec.lastIndexOf("#");
  const separator = hash >= 0 ? hash : spec.lastIndexOf(":");
  if (separator < 0) return null;
  const path = cleanFactPath(spec.slice(0, separator));
  if (path === "") return null;
  const lines = withoutLeadingL(trimWhiteSpace(spec.slice(separator + 1)));
  const dash = lines.indexOf("-");
  const first = dash >= 0 ? lines.slice(0, dash) : lines;
  const last = dash >= 0 ? trimWhiteSpace(withoutLeadingL(trimWhiteSpace(lines.slice(dash + 1)))) : lines;
  const start = readLineNumber(trimWhiteSpace(first));
  const end = readLineNumber(trimWhiteSpace(last));
  if (start === null || end === null) return null;
  return { path, startLine: Math.min(start, end), endLine: Math.max(start, end) };
}

/** The text between "[FACT:" and "]" → a citation, or null when it is none or leaves the source tree. */
export function parseFactSpec(inner: string): FactSpec | null {
  return confined(readFactMarker(inner));
}

function decodeComponent(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

function finiteLines(path: string | null, start: string | null | undefined, end: string | null | undefined): FactMarker | null {
  if (path === null) return null;
  const cleaned = cleanFactPath(path);
  const startLine = Number(start);
  const endLine = Number(end);
  if (cleaned === "" || start == null || end == null || start.trim() === "" || end.trim() === "") return null;
  if (!Number.isFinite(startLine) || !Number.isFinite(endLine)) return null;
  return withRaw(confined({ path: cleaned, startLine, endLine }));
}

/** "fact://open/<path>/<start>/<end>", "fact://snippet?p=&s=&e=" or "fact://<path>:<start>:<end>". */
export function parseFactUrl(target: string): FactMarker | null {
  if (!target.startsWith("fact://")) return null;
  const rest = target.slice("fact://".length);
  if (rest.startsWith("open/")) {
    const match = /^open\/(.*)\/(\d+)\/(\d+)$/.exec(rest);
    if (!match) return null;
    return finiteLines(decodeComponent(match[1] ?? ""), match[2], match[3]);
  }
  if (rest.startsWith("snippet?")) {
    const query = new URLSearchParams(rest.slice("snippet?".length));
    return finiteLines(query.get("p"), query.get("s"), query.get("e"));
  }
  const last = rest.lastIndexOf(":");
  const middle = last > 0 ? rest.lastIndexOf(":", last - 1) : -1;
  if (middle < 0) return null;
  return finiteLines(decodeComponent(rest.slice(0, middle)), rest.slice(middle + 1, last), rest.slice(last + 1));
}

const SOURCE_EXTENSIONS =
  "cc|cpp|cxx|c|h|hpp|hxx|hh|cu|ts|tsx|js|jsx|mjs|cjs|vue|svelte|rs|py|go|java|cs|csx|kt|kts|swift|php|rb|dart|scala|sc|m|mm|lua|zig|mk|makefile";
const SOURCE_LINK_PATTERN = new RegExp(`^(.+\\.(?:${SOURCE_EXTENSIONS}))(?::(\\d+)(?:-(\\d+))?)?$`, "i");

/** A plain link to a source file, e.g. "src/main.rs:12-30"; start defaults to 1, end to start. */
export function parseSourcePathLink(target: string): FactSpec | null {
  if (target === "" || /^https?:/i.test(target) || target.startsWith("fact://")) return null;
  const cut = target.split("#")[0]!.split("?")[0]!.trim();
  const match = SOURCE_LINK_PATTERN.exec(cut);
  if (!match) return null;
  const startLine = match[2] === undefined ? 1 : Number(match[2]);
  const endLine = match[3] === undefined ? startLine : Number(match[3]);
  return confined({ path: cleanFactPath(match[1]!), startLine, endLine });
}

/** A link text such as "📎 src/a.ts:3-9". */
export function parseFactLabel(text: string): FactSpec | null {
  const match = /^📎\s*(.+):(\d+)(?:-(\d+))?$/u.exec(text.trim());
  if (!match) return null;
  const startLine = Number(match[2]);
  const endLine = match[3] === undefined ? startLine : Number(match[3]);
  return confined({ path: cleanFactPath(match[1]!), startLine, endLine });
}

/** The citation a rendered link stands for, from its target first, else from its paperclip text. */
export function resolveFactLink(target: string | null | undefined, text: string): FactMarker | null {
  if (target) {
    const fromTarget = parseFactUrl(target) ?? withRaw(parseSourcePathLink(target));
    if (fromTarget) return fromTarget;
  }
  return withRaw(parseFactLabel(text));
}

/** "📎 path:start" plus "-end" when the range spans more than one line. */
export function factLabel(spec: FactSpec): string {
  return `📎 ${spec.path}:${spec.startLine}${spec.endLine !== spec.startLine ? `-${spec.endLine}` : ""}`;
}

export function factOpenUrl(spec: FactSpec): string {
  return `fact://open/${encodeURIComponent(spec.path)}/${spec.startLine}/${spec.endLine}`;
}

/** "path:start-end", the form lists and tooltips show. */
export function factRangeText(spec: FactSpec): string {
  return `${spec.path}:${spec.startLine}-${spec.endLine}`;
}

export function sameFactRange(a: FactSpec, b: FactSpec): boolean {
  return a.path === b.path && a.startLine === b.startLine && a.endLine === b.endLine;
}

export interface SnippetRecord {
  path: string;
  startLine: number;
  endLine: number;
  content: string;
  language: string;
}

/** Every snippet line prefixed with its absolute line number and ": ". */
export function formatSnippetLines(snippet: Pick<SnippetRecord, "startLine" | "content">): string {
  return snippet.content
    .split("\n")
    .map((line, index) => `${snippet.startLine + index}: ${line}`)
    .join("\n");
}
