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
