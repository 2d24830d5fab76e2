// Prism: the quick per-line highlighter shown while Shiki loads, and when Shiki fails.

import Prism from "prismjs";
import "prismjs/components/prism-clike";
import "prismjs/components/prism-javascript";
import "prismjs/components/prism-typescript";
import "prismjs/components/prism-c";
import "prismjs/components/prism-cpp";
import "prismjs/components/prism-java";
import "prismjs/components/prism-scala";
import "prismjs/components/prism-rust";
import "prismjs/components/prism-python";
import "prismjs/components/prism-go";
import "prismjs/components/prism-csharp";
import "prismjs/components/prism-kotlin";
import "prismjs/components/prism-swift";
import "prismjs/components/prism-markup-templating";
import "prismjs/components/prism-php";
import "prismjs/components/prism-ruby";
import "prismjs/components/prism-dart";
import "prismjs/components/prism-lua";
import "prismjs/components/prism-json";
import "prismjs/components/prism-markdown";
import { escapeHtml } from "./escape";
import { prismLanguageFor } from "./languageIds";
import { stateClosing, stateOpening, type LexState } from "./lexState";

export { prismLanguageFor };

function grammarOf(id: string): { grammar: Prism.Grammar; id: string } {
  const grammar = Prism.languages[id];
  return grammar ? { grammar, id } : { grammar: Prism.languages.clike!, id: "clike" };
}

/** One line as HTML; raw (escaped) text when Prism cannot handle it, one blank when empty. */
export function prismHighlightLine(line: string, prismId: string): string {
  if (line === "") return " ";
  try {
    const { grammar, id } = grammarOf(prismId);
    return Prism.highlight(line, grammar, id);
  } catch {
    return escapeHtml(line);
  }
}

/** A whole block as one HTML string (snippet mode), escaped when Prism fails. */
export function prismHighlightBlock(code: string, prismId: string): string {
  try {
    const { grammar, id } = grammarOf(prismId);
    return Prism.highlight(code, grammar, id);
  } catch {
    return escapeHtml(code);
  }
}

/**
 * Prism's tokens as one HTML string per line of the window `lines`, which starts at `skip` and runs
 * for `keep` characters of the tokenised text. A token that spans lines is closed at each line end
 * and opened again on the next line, so every line stands on its own.
 */
function tokensToLines(tokens: Prism.TokenStream, skip: number, keep: number): string[] {
  const lines = [""];
  const filled = [false];
  const open: string[] = [];
  let position = 0;
  const text = (value: string) => {
    const from = Math.max(0, skip - position);
    const to = Math.min(value.length, skip + keep - position);
    position += value.length;
    if (from >= to) return;
    value
      .slice(from, to)
      .split("\n")
      .forEach((piece, index) => {
        if (index > 0) {
          lines[lines.length - 1] += "</span>".repeat(open.length);
          lines.push(open.map((classes) => `<span class="${classes}">`).join(""));
          filled.push(false);
        }
        if (piece !== "") {
          lines[lines.length - 1] += escapeHtml(piece);
          filled[filled.length - 1] = true;
        }
      });
  };
  const walk = (stream: Prism.TokenStream) => {
    if (typeof stream === "string") return text(stream);
    if (Array.isArray(stream)) return stream.forEach(walk);
    const aliases = stream.alias === undefined ? [] : Array.isArray(stream.alias) ? stream.alias : [stream.alias];
    const classes = ["token", stream.type, ...aliases].join(" ");
    lines[lines.length - 1] += `<span class="${escapeHtml(classes)}">`;
    open.push(classes);
    walk(stream.content);
    open.pop();
    lines[lines.length - 1] += "</span>";
  };
  walk(tokens);
  return lines.map((line, index) => (filled[index] ? line : " "));
}

/**
 * A window of a file (its consecutive `lines`), one HTML string per line, tokenised as a whole from
 * the state its first line starts in (`entry`) to the state its last line ends in (`exit`): a
 * window that opens inside a block comment or a long string shows it as one. Lines come back
 * escaped, one per line, when Prism fails.
 */
export function prismHighlightWindow(lines: readonly string[], prismId: string, entry: LexState, exit: LexState): string[] {
  const body = lines.join("\n");
  const opening = stateOpening(entry);
  try {
    const { grammar } = grammarOf(prismId);
    const out = tokensToLines(Prism.tokenize(opening + body + stateClosing(exit), grammar), opening.length, body.length);
    if (out.length === lines.length) return out;
  } catch {
    // Fall through to plain lines.
  }
  return lines.map((line) => (line === "" ? " " : escapeHtml(line)));
}
