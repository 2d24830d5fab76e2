// A four-layer explanation as the code views ask for it: from the local cache when the symbol or
// range was explained before, else from the model, then kept locally and with the book.

import type { FileKnowledge } from "../../types";
import { findCachedFourLayer, saveFourLayerToCache } from "./cache";
import { buildFourLayerFileContext, explainFourLayer } from "./explain";
import { isLineRangeLabel, normalizeLineExplanations } from "./lines";
import type { FourLayerExplainResult, LineRange } from "./types";

/** The open file an explanation is asked for. */
export interface FourLayerFile {
  path: string;
  totalLines: number;
  language: string;
  symbolCount: number;
  facts: FileKnowledge["facts"];
}

/** One request: a symbol's name or a "L12-18" label, the code, and where it sits in the file. */
export interface FourLayerRequest {
  label: string;
  snippet: string;
  range: LineRange | null;
  /** Past the cache, straight to the model. */
  forced?: boolean;
  /** Line-by-line explanations; by default for symbols, not for line ranges. */
  withLineByLine?: boolean;
}

interface FourLayerOwner {
  /** The cache's owner: the book's id, else the source tree's path. */
  projectId: string;
  projectName?: string;
  /** With a book the answer is also kept in the book's own store. */
  bookPath?: string;
}

interface FourLayerRun {
  signal?: AbortSignal;
  /** The language the model answers in (the interface language); Simplified Chinese when absent. */
  outputLanguage?: string;
  /**
   * Called, before any await, once the cache has no answer and the model will be asked; the
   * caller shows progress here, and a throw (a missing model key) stops the request.
   */
  beforeModel?: () => Promise<void> | void;
}

interface CachedFourLayer {
  result: FourLayerExplainResult;
  fromCache: boolean;
}

export function wantsLineByLine(request: Pick<FourLayerRequest, "label" | "withLineByLine">): boolean {
  return request.withLineByLine ?? !isLineRangeLabel(request.label);
}

/**
 * The cached explanation of a request, as the view shows it. A request for line-by-line
 * explanations is no hit for a record without them; the record's lines are numbered by its own
 * snippet range.
 */
function cachedFourLayer(projectId: string, filePath: string, request: FourLayerRequest): FourLayerExplainResult | undefined {
  const withLines = wantsLineByLine(request);
  const hit = findCachedFourLayer(projectId, filePath, request.label);
  if (!hit || (withLines && (hit.lineByLine?.length ?? 0) === 0)) return undefined;
  const { id: _id, projectId: _project, updatedAt: _updated, lineByLine, ...rest } = hit;
  if (!withLines) return rest;
  if (!request.range) return { ...rest, lineByLine };
  const start = hit.snippetStartLine ?? request.range.startLine;
  const end = hit.snippetEndLine ?? request.range.endLine;
  const lines = normalizeLineExplanations(request.snippet, start, end, lineByLine as never);
  return { ...rest, snippetStartLine: start, snippetEndLine: end, ...(lines ? { lineByLine: lines } : {}) };
}

/** The file lines a snippet covers: from the range's start, at least as many lines as it has. */
function snippetLines(request: FourLayerRequest): LineRange {
  const startLine = request.range?.startLine ?? 1;
  const count = request.snippet.split("\n").length;
  const last = startLine + count - 1;
  const endLine = request.range && request.range.endLine >= startLine ? Math.max(request.range.endLine, last) : last;
  return { startLine, endLine };
}

export function explainFourLayerCached(owner: FourLayerOwner, file: FourLayerFile, request: FourLayerRequest, run: FourLayerRun = {}): Promise<CachedFourLayer> {
  if (!request.forced) {
    const hit = cachedFourLayer(owner.projectId, file.path, request);
    if (hit) return Promise.resolve({ result: hit, fromCache: true });
  }
  let ready: Promise<void> | void;
  try {
    ready = run.beforeModel?.();
  } catch (error) {
    return Promise.reject(error);
  }
  return askModel(owner, file, request, run, ready);
}

async function askModel(owner: FourLayerOwner, file: FourLayerFile, request: FourLayerRequest, run: FourLayerRun, ready: Promise<void> | void): Promise<CachedFourLayer> {
  await ready;
  const { signal } = run;
  const lines = snippetLines(request);
  const answer = await explainFourLayer({
    projectName: owner.projectName,
    filePath: file.path,
    symbolName: request.label,
    language: file.language,
    codeSnippet: request.snippet,
    snippetStartLine: lines.startLine,
    snippetEndLine: lines.endLine,
    includeLineByLine: wantsLineByLine(request),
    fileContext: buildFourLayerFileContext(file.path, file.totalLines, file.symbolCount, file.facts, request.range ?? undefined),
    outputLanguage: run.outputLanguage,
    signal,
  });
  signal?.throwIfAborted();
  saveFourLayerToCache(owner.projectId, answer, owner.bookPath);
  return { result: answer, fromCache: false };
}
