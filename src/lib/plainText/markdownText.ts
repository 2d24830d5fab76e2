// Chapter Markdown as the text a reader sees, for places that show a line or a passage of a chapter
// outside the rendered page (search hits, previews): no emphasis marks, link syntax, HTML tags or
// diagram source. Citation markers are left for the caller, which shows them its own way or drops
// them with `withoutCitationMarkers`.

const FENCE = /^\s*(```|~~~)\s*([\w-]*)/;

interface FenceScan {
  /** Lines the page never shows as text: diagram source with its fences, and other blocks' fences. */
  hidden: Set<number>;
  /** Lines inside other code blocks, shown as they are written. */
  code: Set<number>;
}

function scanFences(markdown: string): FenceScan {
  const hidden = new Set<number>();
  const code = new Set<number>();
  let open: { fence: string; diagram: boolean } | null = null;
  markdown.split("\n").forEach((line, index) => {
    const n = index + 1;
    const fence = FENCE.exec(line);
    if (open) {
      if (fence && fence[1] === open.fence && fence[2] === "") {
        hidden.add(n);
        open = null;
      } else (open.diagram ? hidden : code).add(n);
    } else if (fence) {
      open = { fence: fence[1]!, diagram: fence[2]!.toLowerCase() === "mermaid" };
      hidden.add(n);
    }
  });
  return { hidden, code };
}

/**
 * The numbers (1-based) of the lines of `markdown` that the page never shows as text: the source of
 * diagram blocks, with their fences, and the fences of other code blocks.
 */
export function hiddenMarkdownLines(markdown: string): Set<number> {
  return scanFences(markdown).hidden;
}

// An inline code span: a run of backticks, the code, the same run again. Its text is shown as
// written, so it is set aside before any mark is removed (`dict *masters; /* x */` keeps its stars).
const INLINE_CODE = /(`+)(?!`)([\s\S]*?[^`])\1(?!`)/g;
const HELD = /\u0000(\d+)\u0000/g;

/** One line (or a run of lines) of Markdown as plain text; block structure marks at line starts go too. */
export function markdownLineText(line: string): string {
  const codes: string[] = [];
  const held = line.replace(INLINE_CODE, (_, _ticks: string, code: string) => {
    // One blank on each side pads a span whose code starts or ends with a backtick.
    codes.push(/^ [\s\S]* $/.test(code) && code.trim() !== "" ? code.slice(1, -1) : code);
    return `\u0000${codes.length - 1}\u0000`;
  });
  return markupRemoved(held).replace(HELD, (_, index: string) => codes[Number(index)] ?? "");
}

function markupRemoved(line: string): string {
  return line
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
    .replace(/\s*\|\s*/g, (bar, offset: number, text: string) => (offset === 0 || offset + bar.length === text.length ? "" : " · "));
}

/** A passage of Markdown as plain text: diagram source dropped, code kept as its text, blank runs closed up. */
export function markdownText(markdown: string): string {
  const { hidden, code } = scanFences(markdown);
  return markdown
    .split("\n")
    .flatMap((line, index) => (hidden.has(index + 1) ? [] : [code.has(index + 1) ? line : markdownLineText(line)]))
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
