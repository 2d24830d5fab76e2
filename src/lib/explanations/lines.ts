// Line numbers of line-by-line explanations: models number lines absolutely or from 1 within the
// snippet; both are brought onto the file's own lines.

import type { CodeLineExplanationRecord } from "../../types";

/** A line number inside the snippet stays; a small one is read as relative; anything else stays as given. */
export function resolveExplainedLine(n: number, start: number, hi: number): number {
  const r = Math.max(1, start);
  const i = Math.max(r, hi);
  if (n >= r && n <= i) return n;
  if (n >= 1 && n <= i - r + 1) return r + n - 1;
  return n;
}

function lineNumberOf(value: unknown, fallback: number): number {
  if (typeof value === "number" && Number.isFinite(value)) return value;
  if (typeof value === "string" && value.trim() !== "" && Number.isFinite(Number(value))) return Number(value);
  return fallback;
}

interface RawLineExplanation {
  lineNumber?: unknown;
  sourceLine?: unknown;
  explanation?: unknown;
}

export function normalizeLineExplanations(
  snippet: string,
  start: number,
  end: number,
  items: RawLineExplanation[] | undefined,
): CodeLineExplanationRecord[] | undefined {
  const snippetLines = snippet.split("\n");
  const hi = Math.max(end, start + snippetLines.length - 1);
  const seen = new Set<number>();
  const out: (CodeLineExplanationRecord & { lineNumber: number })[] = [];
  for (const item of items ?? []) {
    const explanation = typeof item.explanation === "string" ? item.explanation.trim() : "";
    if (explanation === "") continue;
    const line = resolveExplainedLine(lineNumberOf(item.lineNumber, start), start, hi);
    if (seen.has(line)) continue;
    seen.add(line);
    const own = snippetLines[line - start];
    const sourceLine = own !== undefined && line >= start && own.trim() !== "" ? own : typeof item.sourceLine === "string" ? item.sourceLine : "";
    out.push({ lineNumber: line, sourceLine, explanation });
  }
  out.sort((a, b) => a.lineNumber - b.lineNumber);
  return out.length > 0 ? out : undefined;
}

/** "L12-18" names a line range rather than a symbol. */
export function isLineRangeLabel(label: string): boolean {
  return /^L\d+-\d+$/.test(label.trim());
}

/** The selected lines with `margin` lines around them, clipped to the file. */
export function surroundingLines(content: string, startLine: number, endLine: number, margin = 8): string {
  const lines = content.split("\n");
  const from = Math.max(1, startLine - margin);
  const to = Math.min(lines.length, endLine + margin);
  return lines.slice(from - 1, to).join("\n");
}
