// Markdown as plain text for places outside the rendered page:
//   markdownText("**粗体** 与 `code`")      → "粗体 与 code"
//   hiddenMarkdownLines(chapter).has(12)     → true when line 12 is diagram source or a fence
export { hiddenMarkdownLines, markdownLineText, markdownText } from "./markdownText";
