// The credibility spot check: a few citations chosen at random, each read from the source tree.

import { failureText } from "../../lib/backend";
import { isConfinedCitationPath, loadFactSnippet, type FactMarker, type SnippetReader, type SnippetRecord } from "../../lib/citations";
import type { LiveText } from "../../lib/text/liveText";

export interface CredibilityCheck {
  marker: FactMarker;
  status: "checking" | "verified" | "failed";
  snippet?: SnippetRecord;
  lineCount?: number;
  reason?: string;
  /** A read that failed, worded in the language the check ran in; shown instead of `reason`. */
  failure?: LiveText;
}

const SPOT_CHECK_SIZE = 5;

export const EMPTY_RANGE_REASON = "行号范围内代码为空或文件未命中";
export const NOT_FOUND_REASON = "源文件或行号未找到";
export const OUTSIDE_FILE_REASON = "引用的行超出了文件末尾";
export const UNREADABLE_PATH_REASON = "引用路径不在源码目录内，未读取";

/** Up to `size` citations in random order (Fisher–Yates). */
export function pickForSpotCheck<T>(items: readonly T[], size = SPOT_CHECK_SIZE, random: () => number = Math.random): T[] {
  const copy = [...items];
  for (let index = copy.length - 1; index > 0; index -= 1) {
    const other = Math.floor(random() * (index + 1));
    [copy[index], copy[other]] = [copy[other]!, copy[index]!];
  }
  return copy.slice(0, size);
}

/**
 * Checks one citation against the tree. A range the file does not fully hold fails: the back end
 * clamps the end line to the file's length, so a shorter answer means the cited lines do not exist.
 */
export async function checkCitation(sourcePath: string, marker: FactMarker, language: string, read?: SnippetReader): Promise<CredibilityCheck> {
  if (!isConfinedCitationPath(marker.path)) return { marker, status: "failed", reason: UNREADABLE_PATH_REASON };
  try {
    const snippet = await loadFactSnippet(sourcePath, marker, language, read);
    if (snippet.endLine < marker.endLine || snippet.startLine !== marker.startLine) return { marker, status: "failed", reason: OUTSIDE_FILE_REASON };
    if (snippet.content.trim() === "") return { marker, status: "failed", reason: EMPTY_RANGE_REASON };
    return { marker, status: "verified", snippet, lineCount: snippet.content.split("\n").length };
  } catch (error) {
    const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
    if (message.trim() === "") return { marker, status: "failed", reason: NOT_FOUND_REASON };
    return { marker, status: "failed", reason: message, failure: failureText(error, language) };
  }
}

/** Verified share in percent, rounded; null when nothing was checked (no score can be claimed). */
export function credibilityScore(checks: readonly CredibilityCheck[]): number | null {
  const done = checks.filter((check) => check.status !== "checking");
  if (done.length === 0) return null;
  return Math.round((done.filter((check) => check.status === "verified").length / done.length) * 100);
}
