// The first fact marker of a text, in the chapter's stored form "[FACT:path:start-end]", read with
// the citation module's own parser (any letter case of the prefix, as the back end accepts).

import type { FactMarker } from "../../types";
import { parseFactSpec } from "../citations";

export function firstFactMarker(text: string): FactMarker | undefined {
  for (const match of text.matchAll(/\[FACT:([^\]]*)\]/gi)) {
    const spec = parseFactSpec(match[1] ?? "");
    if (spec) return { path: spec.path, startLine: spec.startLine, endLine: spec.endLine, raw: match[0] };
  }
  return undefined;
}
