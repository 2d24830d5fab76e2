// Text preparation of a chapter before display: citations become paperclip links, citation lines
// at the top of a code block move in front of it, inference markers take the label of the reader's
// language, and a search term is marked without touching code or citations.

import { factLabel, factOpenUrl, parseFactSpec, parseFactUrl, type FactSpec } from "./factMarkers";

const FENCE_OPEN = /^(`{3,}|~{3,})(.*)$/;

function factLinkMarkdown(spec: FactSpec): string {
  return `[${factLabel(spec)}](${factOpenUrl(spec)})`;
}

const COMMENT_PREFIX = String.raw`(?:\/\/|#|\/\*|--|;)?`;
const MARKER_LINE = new RegExp(String.raw`^\s*${COMMENT_PREFIX}\s*\[FACT:\s*([^\]]*)\]\s*(?:\*\/)?\s*$`, "i");
const LINK_LINE = new RegExp(String.raw`^\s*${COMMENT_PREFIX}\s*\[(?:📎)?[^\]]*\]\((fact:\/\/open\/[^)\s]+)\)\s*(?:\*\/)?\s*$`, "iu");

/** The citation a code line stands for when the whole line is one (a marker or a fact link). */
export function citationOfCodeLine(line: string): FactSpec | null {
  const marker = MARKER_LINE.exec(line);
  if (marker) return parseFactSpec(marker[1] ?? "");
  const link = LINK_LINE.exec(line);
  if (link) return parseFactUrl(link[1] ?? "");
  return null;
}

/** Moves citation lines from the top of every fenced block to just before it. */
export function liftCodeFenceFacts(markdown: string): string {
  const lines = markdown.split("\n");
  const out: string[] = [];
  let index = 0;
  while (index < lines.length) {
    const line = lines[index]!;
    const open = FENCE_OPEN.exec(line.replace(/\r$/, ""));
    if (!open) {
      out.push(line);
      index += 1;
      continue;
    }
    const fenceChar = open[1]![0]!;
    let close = index + 1;
    while (close < lines.length && !new RegExp(`^\\${fenceChar === "`" ? "`" : "~"}{3,}\\s*$`).test(lines[close]!.replace(/\r$/, ""))) close += 1;
    if (close >= lines.length) {
      // An unclosed fence runs to the end of the text; leave it untouched.
      out.push(...lines.slice(index));
      break;
    }
    const body = lines.slice(index + 1, close);
    const kept: string[] = [];
    const cited: FactSpec[] = [];
    let scanning = true;
    for (const bodyLine of body) {
      if (scanning) {
        if (bodyLine.trim() === "") {
          if (cited.length > 0) scanning = false;
          kept.push(bodyLine);
          continue;
        }
        const spec = citationOfCodeLine(bodyLine);
        if (spec) {
          cited.push(spec);
          continue;
        }
        scanning = false;
      }
      kept.push(bodyLine);
    }
    if (cited.length === 0) {
      out.push(...lines.slice(index, close + 1));
    } else {
      out.push(cited.map(factLinkMarkdown).join("\n\n"), "", line, ...kept, lines[close]!);
    }
    index = close + 1;
  }
  return out.join("\n");
}

/** The inference label of a language ("en-US", "zh-TW", …), bold Markdown. */
export function inferenceLabelFor(language: string): string {
  const code = language.toLowerCase();
  if (code.startsWith("zh-tw") || code.startsWith("zh-hk") || code.startsWith("zh-hant")) return "**〔推斷〕**";
  if (code.startsWith("zh")) return "**〔推断〕**";
  if (code.startsWith("ja")) return "**〔推論〕**";
  if (code.startsWith("ko")) return "**[추론]**";
  if (code.startsWith("es")) return "**[Inferencia]**";
  if (code.startsWith("pt")) return "**[Inferência]**";
  if (code.startsWith("fr")) return "**[Inférence]**";
  if (code.startsWith("de")) return "**[Inferenz]**";
  if (code.startsWith("ru")) return "**[Вывод]**";
  return "**[Inference]**";
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const WRAP = "(?:\\*\\*|__)?";
const LOCALISED_LABELS = ["〔推断〕", "[推断]", "〔推斷〕", "[推斷]", "〔推論〕", "[推論]", "[추론]", "[Inference]", "[Inferencia]", "[Inférence]", "[Inferenz]", "[Inferência]", "[Вывод]"];
const INFERENCE_MARKER = new RegExp(`${WRAP}\\[INFERENCE\\]${WRAP}`, "gi");
const LOCALISED_MARKER = new RegExp(`${WRAP}(?:${LOCALISED_LABELS.map(escapeRegExp).join("|")})${WRAP}`, "giu");
const FACT_MARKER = /\[FACT:\s*([^\]]*)\]/gi;

/** Every inference marker, in any language, becomes the given label. */
function localiseInferenceMarkers(markdown: string, label: string): string {
  return markdown.replace(INFERENCE_MARKER, label).replace(LOCALISED_MARKER, label);
}

/** Every "[FACT:…]" that parses becomes its paperclip link; others stay as text. */
export function replaceFactMarkers(markdown: string): string {
  return markdown.replace(FACT_MARKER, (whole, inner: string) => {
    const spec = parseFactSpec(inner);
    return spec ? factLinkMarkdown(spec) : whole;
  });
}

/** The display form of a chapter section; `language` is the interface language to label inferences in. */
export function prepareChapterMarkdown(markdown: string, language: string): string {
  const lifted = liftCodeFenceFacts(markdown);
  return replaceFactMarkers(localiseInferenceMarkers(lifted, inferenceLabelFor(language)));
}

// Placeholders are spelled in private-use characters so that no search term or rewrite can touch them.
const placeholderFor = (index: number) =>
  `\uE000${[...String(index)].map((digit) => String.fromCharCode(0xe001 + Number(digit))).join("")}\uE000`;
const indexOfPlaceholder = (digits: string) => Number([...digits].map((c) => c.charCodeAt(0) - 0xe001).join(""));

/**
 * Runs `transform` over the text outside fenced blocks and inline code spans (and outside whatever
 * `extraHeld` matches), so rewrites meant for prose never change the code a reader sees.
 */
function transformOutsideCode(markdown: string, transform: (text: string) => string, extraHeld: RegExp[] = []): string {
  const held: string[] = [];
  const hold = (text: string) => {
    held.push(text);
    return placeholderFor(held.length - 1);
  };
  let text = markdown.replace(/[\uE000-\uE00A]/g, "");
  text = text.replace(/^ {0,3}(`{3,}|~{3,})[^\n]*\n[\s\S]*?(?:\n {0,3}\1[^\n]*(?=\n|$)|$(?![\s\S]))/gm, hold);
  text = text.replace(/(`+)(?!`)[\s\S]*?[^`]\1(?!`)|(`+)(?!`)[^`]\2(?!`)/g, hold);
  for (const pattern of extraHeld) text = text.replace(pattern, hold);
  text = transform(text);
  return text.replace(/\uE000([\uE001-\uE00A]+)\uE000/g, (_, digits: string) => held[indexOfPlaceholder(digits)]!);
}

/**
 * Marks every case-insensitive occurrence of `query` with "**". Fact links, code and raw HTML tags
 * are set aside first: bold markers inside code would show as literal asterisks and change the
 * code the reader sees, and inside a tag they would break its attributes.
 */
export function highlightSearchTerm(markdown: string, query: string): string {
  const term = query.trim();
  if (term === "") return markdown;
  const pattern = new RegExp(escapeRegExp(term), "gi");
  return transformOutsideCode(markdown, (text) => text.replace(pattern, (found) => `**${found}**`), [
    /\[[^\]]*\]\(fact:\/\/[^)]*\)/g,
    /<[^>\n]+>/g,
  ]);
}

const INFERENCE_FORMS = new RegExp(
  `${WRAP}(?:\\[INFERENCE\\]|〔推断[·\\sA-Za-z0-9_]*〕|\\[推断\\]|〔推斷[·\\sA-Za-z0-9_]*〕|\\[推斷\\]|〔推論〕|\\[Inference\\])${WRAP}`,
  "gi",
);

/** The inference forms the renderer shows as an interactive badge become placeholder spans (never inside code). */
export function markInferencePlaceholders(markdown: string): string {
  return transformOutsideCode(markdown, (text) => text.replace(INFERENCE_FORMS, '<span data-inference="true"></span>'));
}
