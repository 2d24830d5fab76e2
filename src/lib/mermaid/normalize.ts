// Repairs for the usual faults of model-written diagram text, applied before Mermaid sees it.

const MERMAID_HEADER =
  /^\s*(?:(?:flowchart|graph)\s+(?:TD|TB|LR|RL|BT)|stateDiagram(?:-v2)?|sequenceDiagram|classDiagram(?:-v2)?|erDiagram|gitGraph|gantt|pie|mindmap|timeline|quadrantChart|(?:sankey|xychart|block|packet|architecture)(?:-beta)?|C4Context|C4Container|C4Component|C4Dynamic|C4Deployment|requirementDiagram)\b/i;

const BODY_START = /^\s*(?:\[\*\]\s*-->|participant |actor |subgraph |class )/;

const EMPTY_DIAGRAM = 'flowchart TD\n    empty["暂无图表内容"]';

/** The diagram text out of a fenced block or prose around it, starting at its first diagram line. */
function extractMermaidSource(text: string): string {
  let body = text.trim();
  const whole = /^```(?:mermaid)?[ \t]*\r?\n([\s\S]*?)```$/i.exec(body);
  if (whole) body = (whole[1] ?? "").trim();
  else body = body.replace(/^```(?:mermaid)?/i, "").replace(/```$/, "").trim();
  const lines = body.split("\n");
  const first = lines.findIndex((line) => MERMAID_HEADER.test(line) || BODY_START.test(line));
  return first > 0 ? lines.slice(first).join("\n") : body;
}

/** Puts a header in front of text that lacks one, guessed from its lines. */
export function ensureMermaidHeader(text: string): string {
  const lines = text.split("\n");
  if (MERMAID_HEADER.test(lines[0] ?? "")) return text;
  let header = "flowchart TD";
  if (lines.some((line) => /^\s*\[\*\]\s*-->/.test(line))) header = "stateDiagram-v2";
  else if (lines.some((line) => /^\s*(?:participant|actor) /.test(line) || /^\s*\w+\s*->>\s*\w+/.test(line))) header = "sequenceDiagram";
  else if (lines.some((line) => /^\s*class \w/.test(line))) header = "classDiagram-v2";
  return `${header}\n${text}`;
}

const KEPT_FLOWCHART_LINE = /^(?:subgraph|end|style|classDef|class|click|linkStyle|%%)/i;
const ID_CHAR = /[A-Za-z0-9_\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]/;
const BEFORE_ID = /[\s\->|&;,(]/;
const CLOSING: Record<string, string> = { "[": "]", "(": ")", "{": "}" };
const NEEDS_QUOTES = /[(){}[\]<>:;,&?"]/;
const anyQuote = /\\?"/g;

function closingIndex(line: string, openAt: number): number {
  const open = line[openAt]!;
  const close = CLOSING[open]!;
  let depth = 0;
  let quoted = false;
  for (let index = openAt; index < line.length; index += 1) {
    const char = line[index];
    if (char === '"' && line[index - 1] !== "\\") quoted = !quoted;
    if (quoted) continue;
    if (char === open) depth += 1;
    else if (char === close) {
      depth -= 1;
      if (depth === 0) return index;
    }
  }
  return -1;
}

function quotedLabel(raw: string): string {
  const label = raw.trim();
  if (label.length >= 2 && label.startsWith('"') && label.endsWith('"')) return `"${label.slice(1, -1).replace(anyQuote, "'")}"`;
  if (NEEDS_QUOTES.test(label)) return `"${label.replace(anyQuote, "'")}"`;
  return raw;
}

/** Node labels with punctuation get double quotes; quotes inside labels become single quotes. */
export function quoteFlowchartLabels(line: string): string {
  if (KEPT_FLOWCHART_LINE.test(line.trim())) return line;
  let out = "";
  let index = 0;
  while (index < line.length) {
    const char = line[index]!;
    if (char === "|" && /(?:--|==|\.\.|->|=>)$/.test(out)) {
      const end = line.indexOf("|", index + 1);
      if (end > index) {
        out += `|${line.slice(index + 1, end).replace(anyQuote, "'")}|`;
        index = end + 1;
        continue;
      }
    }
    if (ID_CHAR.test(char) && (index === 0 || BEFORE_ID.test(line[index - 1]!))) {
      let end = index;
      while (end < line.length && ID_CHAR.test(line[end]!)) end += 1;
      const id = line.slice(index, end);
      const bracket = line[end];
      if (bracket !== undefined && bracket in CLOSING && !["subgraph", "end", "if", "for"].includes(id.toLowerCase())) {
        const close = closingIndex(line, end);
        if (close > end) {
          out += `${id}${bracket}${quotedLabel(line.slice(end + 1, close))}${line[close]}`;
          index = close + 1;
          continue;
        }
      }
      out += id;
      index = end;
      continue;
    }
    out += char;
    index += 1;
  }
  return out;
}

/** A bare "stateDiagram" becomes "stateDiagram-v2"; "A-->B:label" gets the spacing Mermaid expects. */
export function fixStateDiagramLine(line: string): string {
  if (/^\s*stateDiagram\s*$/i.test(line)) return "stateDiagram-v2";
  return line.replace(/(-->|--)\s*([^\s:]+)\s*:\s*(.*)$/, (_, arrow: string, target: string, label: string) => `${arrow} ${target} : ${label.trim()}`);
}

/**
 * The text Mermaid renders. Directives ("%%{…}%%") are dropped: configuration is ours to decide,
 * and a diagram must not be able to ask for another security level or theme.
 */
export function normalizeMermaidSource(text: string): string {
  const withoutDirectives = text.replace(/%%\{[\s\S]*?\}%%/g, "");
  const extracted = extractMermaidSource(withoutDirectives);
  const source = ensureMermaidHeader(extracted === "" ? EMPTY_DIAGRAM : extracted);
  const lines = source.split("\n").map((line) => line.replace(/;\s*$/, ""));
  const first = lines[0]?.trim() ?? "";
  if (/^(?:flowchart|graph)/i.test(first)) return lines.map(quoteFlowchartLabels).join("\n");
  if (/^stateDiagram/i.test(first)) return lines.map(fixStateDiagramLine).join("\n");
  return lines.join("\n");
}
