// Which changed files the reader's change notice names for a section. A chapter is touched by a
// change when the change check counts it affected (through its key files or the chapters it builds
// on), and also when it cites a file that changed: chapters cite far more files than they list as
// key files, and a cited line that moved is exactly what the notice warns about.

import { collectChapterCitations } from "../../lib/citations";
import type { IncrementalChangeReport } from "../../types";

// Paths as the back end and the citations write them: "/" separators, no leading "./".
const samePath = (path: string) => path.trim().replace(/\\/g, "/").replace(/^(\.\/)+/, "");

/**
 * The changed files to name in the notice on this section, or null when the section shows none:
 * the changed files the chapter cites, in the report's order; else, for a chapter the report counts
 * affected, the report's changed files.
 */
export function changeNoticeFiles(
  report: Pick<IncrementalChangeReport, "changedFiles" | "affectedChapterIds"> | null | undefined,
  section: { id: string; kind: string; content: string } | null | undefined,
): string[] | null {
  if (!report || !section || section.kind !== "chapter") return null;
  const cited = new Set(collectChapterCitations(section.content).map((marker) => samePath(marker.path)));
  const citedChanged = report.changedFiles.filter((file) => cited.has(samePath(file)));
  if (citedChanged.length > 0) return citedChanged;
  return report.affectedChapterIds.includes(section.id) ? [...report.changedFiles] : null;
}
