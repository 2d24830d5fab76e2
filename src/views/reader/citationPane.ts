// What the reader's source pane shows for the citation clicked last, from whatever its two reads
// (the cited lines, then the whole file) have answered so far.

import { formatSnippetLines } from "../../lib/citations";
import type { LineRange } from "../../lib/explanations/types";
import type { FactMarker, SourceFileView, SourceSnippet } from "../../types";

export type Citation = Pick<FactMarker, "path" | "startLine" | "endLine">;

export interface SourcePane {
  label: string;
  snippet: string;
  highlight: LineRange | null;
  filePath: string;
  fileContent: string | null;
  totalLines: number;
  language: string;
  loadingFile: boolean;
}

/** One read as the pane needs it: its answer, its failure, or neither while it runs. */
export interface PaneRead<T> {
  data?: T;
  /** The failure's text; set only when the read failed. */
  failure?: string;
}

/**
 * The pane for `citation`, marking `highlight` (the cited lines; passed in so that it stays the same
 * object while the citation does, which keeps the source viewer's rows from being drawn again). Until the lines answer, the label is the citation's own; a failed read
 * of the lines shows `snippetFailed` and the failure in their place; until the file answers it is
 * loading, and a failed file read leaves the lines alone in the pane.
 */
export function citationPane(citation: Citation, highlight: LineRange, snippet: PaneRead<SourceSnippet>, file: PaneRead<SourceFileView>, snippetFailed: string): SourcePane {
  const lines = snippet.data;
  const whole = file.data;
  return {
    label: lines ? `${lines.path}:${lines.startLine}-${lines.endLine}` : `${citation.path}:${citation.startLine}-${citation.endLine}`,
    snippet: lines ? formatSnippetLines(lines) : snippet.failure !== undefined ? `${snippetFailed}\n${snippet.failure}` : "",
    highlight,
    filePath: whole?.path ?? citation.path,
    fileContent: whole?.content ?? null,
    totalLines: whole?.totalLines ?? 0,
    language: whole?.language ?? lines?.language ?? "",
    loadingFile: !whole && file.failure === undefined,
  };
}
