/** Text made safe for innerHTML: & < > " ' as character entities. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

/** One HTML string per line of plain text; an empty line becomes one blank so its row keeps its height. */
export function escapedLines(text: string): string[] {
  return text.split("\n").map((line) => (line === "" ? " " : escapeHtml(line)));
}
