// Markdown as plain text for places outside the rendered page:
//   markdownText("**粗体** 与 `code`")      → "粗体 与 code"
//   hiddenMarkdownLines(chapter).has(12)     → true when line 12 is diagram source or a fence
//   withoutCitationMarkers("取出。[FACT:a.ts:2-4] 然后 [FACT:b.t") → "取出。 然后"
export { hiddenMarkdownLines, markdownLineText, markdownText, withoutCitationMarkers } from "./markdownText";
export { inlineCodePieces, inlinePieces, markFirstMatch, shownText, withoutUnpairedBackticks, type InlineTextKind, type MarkedPiece } from "./inlineText";
