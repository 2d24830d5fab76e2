// A chapter's citations checked against its source tree: the back end's count, with paths outside
// the tree refused before any command reads them.

import { isSampleBook, isSampleProject, readSourceSnippet } from "../backend";
import { validateChapterFacts } from "../backend/wrappers";
import type { FactValidation } from "../../types";
import { isConfinedCitationPath, readFactMarker } from "./factMarkers";

const FACT_MARKER = /\[FACT:([^\]]*)\]/gi;
export const OUTSIDE_TREE_REASON = "路径不在源码目录内（绝对路径或含 ..），已拒绝读取";

/**
 * Fact markers whose path points outside the source tree are refused here, before any command
 * reads them: they are left out of what the back end checks and reported as invalid. Markers are
 * read with the back end's own grammar, so both sides agree on which text is a marker at all.
 */
export async function validateFacts(sourcePath: string, content: string, sampleLanguage: string): Promise<FactValidation> {
  const refused: FactValidation["invalid"] = [];
  const checked = content.replace(FACT_MARKER, (whole, inner: string) => {
    const marker = readFactMarker(inner);
    if (!marker || isConfinedCitationPath(marker.path)) return whole;
    refused.push({ marker: { ...marker, raw: `[FACT:${inner}]` }, reason: OUTSIDE_TREE_REASON, reasonCode: "outsideTree" });
    return "";
  });
  const validation = isSampleBook(sourcePath) || isSampleProject(sourcePath) ? await validateSampleFacts(sourcePath, checked, sampleLanguage) : await validateChapterFacts(sourcePath, checked);
  return { valid: validation.valid, invalid: [...validation.invalid, ...refused] };
}

/** The built-in sample has no tree on disk: its citations are checked against its files in the page. */
async function validateSampleFacts(sourcePath: string, content: string, language: string): Promise<FactValidation> {
  const validation: FactValidation = { valid: [], invalid: [] };
  for (const [raw, inner] of content.matchAll(FACT_MARKER)) {
    const spec = readFactMarker(inner!);
    if (!spec) continue;
    const marker = { ...spec, raw };
    const snippet = await readSourceSnippet(sourcePath, spec.path, spec.startLine, spec.endLine, language);
    const lines = snippet.content === "" ? 0 : snippet.content.split("\n").length;
    if (lines >= spec.endLine - spec.startLine + 1) validation.valid.push(marker);
    else if (lines === 0) validation.invalid.push({ marker, reason: "文件不存在", reasonCode: "fileMissing" });
    else validation.invalid.push({ marker, reason: "行号超出范围", reasonCode: "lineOutOfRange" });
  }
  return validation;
}

