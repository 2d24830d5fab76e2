// What a chapter cites and infers, counted the way the credibility bar shows it.

import { parseFactSpec, parseFactUrl, sameFactRange, type FactMarker } from "./factMarkers";

/** Distinct citations: exact-capital "[FACT:…]" markers first, then "fact://open/" links; first kept. */
export function collectChapterCitations(markdown: string): FactMarker[] {
  const found: FactMarker[] = [];
  const add = (marker: FactMarker) => {
    if (!found.some((known) => sameFactRange(known, marker))) found.push(marker);
  };
  for (const match of markdown.matchAll(/\[FACT:([^\]]*)\]/g)) {
    const spec = parseFactSpec(match[1] ?? "");
    if (spec) add({ ...spec, raw: match[0] });
  }
  for (const match of markdown.matchAll(/\[[^\]]*\]\((fact:\/\/open\/[^)\s]*)\)/g)) {
    const marker = parseFactUrl(match[1] ?? "");
    if (marker) add(marker);
  }
  return found;
}

/** "[INFERENCE]" (exact capitals) and "〔推断…〕" forms. */
export function countChapterInferences(markdown: string): number {
  return (markdown.match(/\[INFERENCE\]/g)?.length ?? 0) + (markdown.match(/〔推断[·\sA-Za-z0-9_]*〕/g)?.length ?? 0);
}
