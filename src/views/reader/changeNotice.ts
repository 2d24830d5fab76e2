// Which changed files the reader's change notice names for a section: the changed files that the
// chapter lists among its key files or cites. The notice says these are files of this chapter, so
// a chapter the change check counts affected only through the chapters it builds on, or through
// files it neither lists nor cites, names none and shows no notice.

import { cleanFactPath, collectChapterCitations } from "../../lib/citations";
import type { IncrementalChangeReport } from "../../types";

// Paths as the back end and the citations write them: "/" separators, no leading "./".
const samePath = cleanFactPath;

// Equal, or one ends with "/" and the other, as the change check matches key files: a key file
// written "server.c" is "src/server.c", while "src/domain.rs" is not "main.rs".
function matchesByComponents(changed: string, listed: string): boolean {
  if (changed === "" || listed === "") return false;
  const endsWithPart = (longer: string, shorter: string) => longer.length > shorter.length && longer.endsWith(`/${shorter}`);
  return changed === listed || endsWithPart(changed, listed) || endsWithPart(listed, changed);
}

/**
 * The changed files to name in the notice on this section, in the report's order, or null when
 * the section shows none: only a chapter's own files count, those among its `keyFiles` and those
 * it cites.
 */
export function changeNoticeFiles(
  report: Pick<IncrementalChangeReport, "changedFiles"> | null | undefined,
  section: { kind: string; content: string } | null | undefined,
  keyFiles: readonly string[] = [],
): string[] | null {
  if (!report || !section || section.kind !== "chapter") return null;
  const cited = new Set(collectChapterCitations(section.content).map((marker) => samePath(marker.path)));
  const listed = keyFiles.map(samePath);
  const own = report.changedFiles.filter((file) => {
    const changed = samePath(file);
    return cited.has(changed) || listed.some((key) => matchesByComponents(changed, key));
  });
  return own.length > 0 ? own : null;
}
