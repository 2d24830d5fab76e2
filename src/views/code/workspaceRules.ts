// Rules of the code workspace that do not need React: the window's title, where an explained
// symbol ends, how wide the drawer may be, which navigation requests this window follows, and the
// book's citations of the open file as the drawer lists and the viewer counts them.

import { markdownText, withoutCitationMarkers, withoutUnpairedBackticks } from "../../lib/plainText";
import { textIn } from "../../lib/text/textIn";
import type { CodeNavigatePayload } from "../../lib/windows";
import type { FactMapEntry } from "../../types";
import { DEFAULT_GENERATION_SETTINGS } from "../../lib/generation/settings";
import { MAX_CODE_DRAWER_WIDTH, MIN_CODE_DRAWER_WIDTH } from "../../lib/storage/preferences";

export interface LineSpan {
  startLine: number;
  endLine: number;
}

const UNSAFE_TITLE_CHARS = /[/\\:*?"<>|]/g;

function titlePart(text: string): string {
  const cleaned = text.replace(UNSAFE_TITLE_CHARS, "_").trim();
  return cleaned === "" ? "untitled" : cleaned;
}

/**
 * The document title while a file is open: "Lanternfly - <project> - <file name>"; a project
 * without a name is called so in `language`.
 */
export function codeDocumentTitle(language: string, projectName: string | undefined, filePath: string): string {
  const fileName = filePath.split(/[/\\]/).filter(Boolean).pop() ?? filePath;
  const project = projectName || textIn(language, "windowTitle.documentProject", "项目");
  return `Lanternfly - ${titlePart(project)} - ${titlePart(fileName)}`;
}

/**
 * The line where the brace block that opens on `startLine` (or within the 80 lines after it)
 * closes; undefined when no block closes in that window.
 */
function findBraceBlockEnd(lines: readonly string[], startLine: number): number | undefined {
  let depth = 0;
  let opened = false;
  const last = Math.min(lines.length, startLine + 80);
  for (let n = Math.max(1, startLine); n <= last; n += 1) {
    for (const ch of lines[n - 1] ?? "") {
      if (ch === "{") {
        depth += 1;
        opened = true;
      } else if (ch === "}") {
        depth -= 1;
        if (opened && depth === 0) return n;
      }
    }
  }
  return undefined;
}

/** The range a symbol explanation covers: its own lines, else its brace block, else 30 lines. */
export function symbolExplainRange(lines: readonly string[], totalLines: number, symbol: LineSpan): LineSpan {
  const start = symbol.startLine;
  if (symbol.endLine > start) return { startLine: start, endLine: symbol.endLine };
  const braceEnd = findBraceBlockEnd(lines, start);
  return { startLine: start, endLine: braceEnd ?? Math.min(totalLines, start + 30) };
}

/** The drawer width while dragging, held between 280 and the widest drawer the grid draws. */
export function clampDrawerWidth(startWidth: number, startX: number, x: number, gridWidth: number): number {
  return Math.round(Math.min(widestDrawer(gridWidth), Math.max(MIN_CODE_DRAWER_WIDTH, startWidth + (startX - x))));
}

/** The range a navigation or target asks for: start..end with end defaulting to start. */
const TREE_WIDTH = 280;
const MIN_TREE_WIDTH = 200;
const SPLIT_HANDLE_WIDTH = 6;
/** Room for a short line of code and the explain pill after it, in the longer languages too. */
export const MIN_CODE_PANE_WIDTH = 480;

/**
 * The grid's columns for a grid `gridWidth` pixels wide (0 while not yet measured) and the chosen
 * drawer width (null while the drawer is closed). The code pane keeps its room first: the drawer
 * gives up width down to 280, then the tree down to 200; past that the pane takes what is left.
 */
/**
 * The widest drawer a grid `gridWidth` pixels wide draws: what is left beside the code pane's least
 * width and the full tree, between 280 and 1000. Dragging stops here too, so the width stored is the
 * width drawn.
 */
export function widestDrawer(gridWidth: number): number {
  const beside = gridWidth - MIN_CODE_PANE_WIDTH - SPLIT_HANDLE_WIDTH - TREE_WIDTH;
  return Math.max(MIN_CODE_DRAWER_WIDTH, Math.min(MAX_CODE_DRAWER_WIDTH, beside));
}

export function codeGridColumns(gridWidth: number, drawerWidth: number | null): { tree: number; drawer: number | null; template: string } {
  if (drawerWidth === null) return { tree: TREE_WIDTH, drawer: null, template: `${TREE_WIDTH}px minmax(0, 1fr)` };
  const spare = gridWidth - MIN_CODE_PANE_WIDTH - SPLIT_HANDLE_WIDTH;
  const drawer = gridWidth > 0 ? Math.min(widestDrawer(gridWidth), Math.max(MIN_CODE_DRAWER_WIDTH, drawerWidth)) : drawerWidth;
  const tree = gridWidth > 0 ? Math.max(MIN_TREE_WIDTH, Math.min(TREE_WIDTH, spare - drawer)) : TREE_WIDTH;
  return { tree, drawer, template: `${tree}px minmax(0, 1fr) ${SPLIT_HANDLE_WIDTH}px ${drawer}px` };
}

export function requestedRange(startLine?: number, endLine?: number): LineSpan | null {
  if (!startLine || startLine < 1) return null;
  return { startLine, endLine: endLine && endLine >= startLine ? endLine : startLine };
}

/** Whether a navigation request is addressed to this workspace (same book and source tree). */
export function isOwnNavigation(payload: CodeNavigatePayload, bookId: string | undefined, sourcePath: string): boolean {
  return payload.bookId === bookId && payload.sourcePath === sourcePath;
}

/** The lines start..end of a file's text. */
export function linesOf(content: string, startLine: number, endLine: number): string {
  return content.split("\n").slice(Math.max(0, startLine - 1), endLine).join("\n");
}

/**
 * What the file tree leaves out: the generation's default exclusions and the application's own
 * folder in the source tree (`.lanternfly/`, where finished books are published), which is no part
 * of the project the book explains.
 */
export const CODE_TREE_EXCLUDED_PATHS: readonly string[] = [...DEFAULT_GENERATION_SETTINGS.excludedPaths, ".lanternfly"];

const hidden = (path: string) => path.split("/").some((part) => part.startsWith("."));

/**
 * The file a workspace opens by itself: an entry file, else the first listed file, either of them
 * outside hidden folders, where the application's own published book copies live (`.lanternfly/`).
 * Null when only hidden files are listed.
 */
export function firstFileToOpen(files: readonly string[], entryFiles: readonly string[]): string | null {
  return entryFiles.find((path) => !hidden(path)) ?? files.find((path) => !hidden(path)) ?? null;
}

/**
 * The book's citations of one file, each once: the knowledge index records every occurrence of a
 * marker, so a chapter that cites the same lines four times has four identical entries. A citation
 * is a chapter and a line range (the first entry kept); its context is the text a reader sees,
 * without Markdown marks or other citation markers.
 */
export function distinctFileCitations(facts: readonly FactMapEntry[]): FactMapEntry[] {
  const seen = new Set<string>();
  const out: FactMapEntry[] = [];
  for (const fact of facts) {
    const key = `${fact.chapterId}\u0000${fact.startLine}\u0000${fact.endLine}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const { contextSnippet, ...rest } = fact;
    // The index cut the citation out of its sentence; the blank it leaves before a full stop goes too.
    // A cut may also fall inside inline code, leaving one backtick of its span.
    const text = contextSnippet === undefined ? "" : withoutCitationMarkers(markdownText(withoutUnpairedBackticks(contextSnippet))).replace(/ +([.,;:!?])(?=\s|$)/g, "$1");
    out.push(text === "" ? rest : { ...rest, contextSnippet: text });
  }
  return out;
}
