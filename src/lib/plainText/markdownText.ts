// Chapter Markdown as the text a reader sees, for places that show a line or a passage of a chapter
// outside the rendered page (search hits, previews): no emphasis marks, link syntax, HTML tags or
// diagram source. Citation markers are left for the caller, which shows them its own way or drops
// them with `withoutCitationMarkers`.

const FENCE = /^\s*(```|~~~)\s*([\w-]*)/;

/**
 * The numbers (1-based) of the lines of `markdown` that the page never shows as text: the source of
 * diagram blocks, with their fences, and the fences of other code blocks.
 */
export function hiddenMarkdownLines(markdown: string): Set<number> {
  const hidden = new Set<number>();
  let open: { fence: string; diagram: boolean } | null = null;
  markdown.split("\n").forEach((line, index) => {
    const n = index + 1;
    const fence = FENCE.exec(line);
    if (open) {
      if (fence && fence[1] === open.fence && fence[2] === "") {
        hidden.add(n);
        open = null;
      } else if (open.diagram) hidden.add(n);
    } else if (fence) {
      open = { fence: fence[1]!, diagram: fence[2]!.toLowerCase() === "mermaid" };
      hidden.add(n);
    }
  });
  return hidden;
}

/** One line (or a run of lines) of Markdown as plain text; block structure marks at line starts go too. */
export function markdownLineText(line: string): string {
  // Code spans are set aside first, so that the emphasis rules never reach a name such as `__init__`.
  const spans: string[] = [];
  const kept = line.replace(/(`+)(?!`)([\s\S]*?[^`])\1(?!`)/g, (_whole, _fence: string, code: string) => {
    spans.push(code.length >= 2 && code.startsWith(" ") && code.endsWith(" ") && code.trim() !== "" ? code.slice(1, -1) : code);
    return `\uE000${spans.length - 1}\uE001`;
  });
  return kept
    .replace(/<\/?[A-Za-z][^<>]*>/g, "")
    .replace(/^\s{0,3}(#{1,6}\s+|>\s?|[-*+]\s+\[[ xX]\]\s+|[-*+]\s+|\d+[.)]\s+)/gm, "")
    .replace(/^\s*([-*_]\s*){3,}$/gm, "")
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]+)\]\((?:[^()]|\([^)]*\))*\)/g, "$1")
    .replace(/(\*\*|__)(?=\S)([\s\S]*?\S)\1/g, "$2")
    .replace(/(^|[^\w*])([*_])(?=\S)([^*_\n]*?\S)\2(?![\w*])/g, "$1$3")
    .replace(/~~(?=\S)([\s\S]*?\S)~~/g, "$1")
    .replace(/`+([^`]+)`+/g, "$1")
    .replace(/^\s*\|?(\s*:?-{3,}:?\s*\|)+\s*:?-{0,}:?\s*$/gm, "")
    .replace(/\s*\|\s*/g, (bar, offset: number, text: string) => (offset === 0 || offset + bar.length === text.length ? "" : " · "))
    .replace(/\uE000(\d+)\uE001/g, (_whole, index: string) => spans[Number(index)] ?? "");
}

/** A passage of Markdown as plain text: diagram source dropped, code kept as its text, blank runs closed up. */
export function markdownText(markdown: string): string {
  const hidden = hiddenMarkdownLines(markdown);
  return markdown
    .split("\n")
    .filter((_, index) => !hidden.has(index + 1))
    .map(markdownLineText)
    .join("\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

// A marker opens in any case and runs to the first "]"; an opening that a cut left without its
// closing runs to the end of the text.
const CITATION_MARKER = /\[(?:FACT:[^\]]*(?:\]|$)|INFERENCE\])/gi;

/** A passage shown apart from its citations (a hit's or a fact's context): markers dropped, spaces closed up. */
export function withoutCitationMarkers(text: string): string {
  return text.replace(CITATION_MARKER, "").replace(/[ \t]{2,}/g, " ").trim();
}
