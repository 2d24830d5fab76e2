// The reader's search hits as a reader sees the chapter: a hit inside a diagram's source (never
// shown as text) is left out, and a hit's line loses its Markdown marks, tags and citation markers.

import { hiddenMarkdownLines, markdownLineText, withoutCitationMarkers } from "../../lib/plainText";
import type { BookSearchHit } from "../../types";

// The back end cuts a hit's line to this many characters.
const SNIPPET_CHARACTERS = 160;
const snippetOf = (line: string) => [...line.trim()].slice(0, SNIPPET_CHARACTERS).join("");

/** The trimmed lines of a chapter that the page shows only as a diagram, minus those it also shows as text. */
function diagramOnlyLines(markdown: string): Set<string> {
  const hidden = hiddenMarkdownLines(markdown);
  const shown = new Set<string>();
  const only = new Set<string>();
  markdown.split("\n").forEach((line, index) => (hidden.has(index + 1) ? only : shown).add(snippetOf(line)));
  for (const line of shown) only.delete(line);
  return only;
}

/**
 * `contentOf` gives a chapter's Markdown by id (undefined when the reader does not have it). Hits
 * are told by their text, not their line number: the reader may hold a chapter cut from the merged
 * book, whose lines are numbered differently.
 */
export function readableSearchHits(hits: readonly BookSearchHit[], contentOf: (chapterId: string) => string | undefined): BookSearchHit[] {
  const hidden = new Map<string, Set<string>>();
  const hiddenIn = (chapterId: string) => {
    if (!hidden.has(chapterId)) hidden.set(chapterId, diagramOnlyLines(contentOf(chapterId) ?? ""));
    return hidden.get(chapterId)!;
  };
  return hits.flatMap((hit) => {
    if (hiddenIn(hit.chapterId).has(snippetOf(hit.snippet))) return [];
    const snippet = withoutCitationMarkers(markdownLineText(hit.snippet));
    return snippet === "" ? [] : [{ ...hit, snippet }];
  });
}
