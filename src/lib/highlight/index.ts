// Syntax highlighting for every code view.
//
//   await highlightSourceLines(code, "typescript", "src/a.ts", "dark")  → string[] (HTML per line) | null on failure
//   prismHighlightLine(line, prismLanguageFor(lang, path))             → HTML, synchronous; show it until Shiki answers
//   windowStateReader(lines, prismId, 200)(w)                          → the lexical state window w starts in (read lazily)
//   prismHighlightWindow(lines, prismId, entry, exit)                  → HTML per line of a window, from its own state
//   shikiLanguageFor / prismLanguageFor(language, path)                → grammar ids
//   escapeHtml / escapedLines                                          → safe plain forms
//
// Shiki (WebAssembly engine, github-dark/github-light) and its grammars load on first use only.
// All strings returned here are escaped token text inside spans and safe to set as innerHTML.

export { escapeHtml, escapedLines } from "./escape";
export { shikiLanguageFor, prismLanguageFor } from "./languageIds";
export { highlightSourceLines } from "./shiki";
export { prismHighlightLine, prismHighlightBlock, prismHighlightWindow } from "./prism";
export { windowStateReader, CODE_STATE, type LexState } from "./lexState";
