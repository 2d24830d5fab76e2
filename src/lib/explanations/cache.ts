// Explanations kept in browser storage: four-layer explanations per project (also sent to the
// book's store) and reading-selection explanations per book and section, 200 of each owner.

import type { FourLayerExplainRecord } from "../../types";
import { saveFourLayerExplain } from "../backend";
import { isSampleBook } from "../backend";
import { explainSampleSelection } from "../backend/sample/sampleContent";
import { AI_EXPLAIN_CACHE_KEY, FOUR_LAYER_EXPLAIN_CACHE_KEY } from "../storage/keys";
import { readLocalJson, writeLocalText } from "../storage/safeStorage";
import type { FourLayerExplainResult, SelectionExplanation } from "./types";

const EXPLAIN_CACHE_LIMIT = 200;

function readList<T>(key: string): T[] {
  const value = readLocalJson(key);
  return Array.isArray(value) ? (value.filter((entry) => entry !== null && typeof entry === "object") as T[]) : [];
}

function newId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return "explain-" + Math.random().toString(36).slice(2, 10).padEnd(8, "0");
}

/**
 * Replaces the owner's matching record in place or puts the new one first among the owner's, then
 * writes the owner's records (first `limit`) ahead of everyone else's.
 */
function upsertOwned<T>(list: T[], record: T, sameOwner: (entry: T) => boolean, sameRecord: (entry: T) => boolean, limit = EXPLAIN_CACHE_LIMIT): T[] {
  const owned = list.filter(sameOwner);
  const others = list.filter((entry) => !sameOwner(entry));
  const index = owned.findIndex(sameRecord);
  if (index >= 0) owned[index] = record;
  else owned.unshift(record);
  return [...owned.slice(0, limit), ...others];
}

// ---- four-layer ----

export function fourLayerCacheKey(filePath: string, symbolName: string): string {
  return `${filePath.trim().toLowerCase()}::${symbolName.trim().toLowerCase()}`;
}

const recordKey = (record: Pick<FourLayerExplainRecord, "filePath" | "symbolName">) => fourLayerCacheKey(record.filePath ?? "", record.symbolName ?? "");

export function readFourLayerCache(): FourLayerExplainRecord[] {
  return readList<FourLayerExplainRecord>(FOUR_LAYER_EXPLAIN_CACHE_KEY);
}

export function findCachedFourLayer(projectId: string, filePath: string, symbolName: string): FourLayerExplainRecord | undefined {
  const key = fourLayerCacheKey(filePath, symbolName);
  return readFourLayerCache().find((record) => record.projectId === projectId && recordKey(record) === key);
}

export function saveFourLayerToCache(projectId: string, result: FourLayerExplainResult, bookPath?: string): FourLayerExplainRecord {
  const list = readFourLayerCache();
  const key = recordKey(result);
  const existing = list.find((entry) => entry.projectId === projectId && recordKey(entry) === key);
  const record: FourLayerExplainRecord = {
    id: existing?.id ?? newId(),
    projectId,
    symbolName: result.symbolName,
    filePath: result.filePath,
    architectureContext: result.architectureContext,
    responsibility: result.responsibility,
    codeDeepDive: result.codeDeepDive,
    designRationale: result.designRationale,
    summary: result.summary,
    lineByLine: result.lineByLine,
    snippetStartLine: result.snippetStartLine,
    snippetEndLine: result.snippetEndLine,
    updatedAt: new Date().toISOString(),
  };
  const next = upsertOwned(list, record, (entry) => entry.projectId === projectId, (entry) => recordKey(entry) === key);
  writeLocalText(FOUR_LAYER_EXPLAIN_CACHE_KEY, JSON.stringify(next));
  if (bookPath) {
    void saveFourLayerExplain(bookPath, record).catch((error: unknown) => {
      console.warn("Failed to persist four layer explain to disk:", error);
    });
  }
  return record;
}

/** Records from the book's store join the local cache only where no local record has their key. */
export function mergeFourLayerExplainsFromDisk(records: FourLayerExplainRecord[]): number {
  const list = readFourLayerCache();
  let added = 0;
  for (const record of records) {
    if (!record || typeof record !== "object") continue;
    const key = recordKey(record);
    if (list.some((entry) => entry.projectId === record.projectId && recordKey(entry) === key)) continue;
    list.push(record);
    added += 1;
  }
  if (added > 0) writeLocalText(FOUR_LAYER_EXPLAIN_CACHE_KEY, JSON.stringify(list));
  return added;
}

// ---- reading selections ----

function normalizeQuote(text: string): string {
  return text.trim().replace(/\s+/g, " ");
}

export function readSelectionCache(): SelectionExplanation[] {
  return readList<SelectionExplanation>(AI_EXPLAIN_CACHE_KEY);
}

/** A stored explanation of the text, else for the built-in sample its own, written in `language`. */
export function findCachedSelectionExplanation(bookId: string, sectionId: string, text: string, language: string): SelectionExplanation | undefined {
  const quote = normalizeQuote(text);
  if (quote === "") return undefined;
  const hit = readSelectionCache().find(
    (entry) => entry.bookId === bookId && entry.sectionId === sectionId && typeof entry.quote === "string" && normalizeQuote(entry.quote) === quote,
  );
  if (hit) return hit;
  if (isSampleBook(bookId)) {
    const sample = explainSampleSelection(text.trim(), language);
    return {
      id: "sample-" + text.trim().slice(0, 12),
      bookId,
      sectionId,
      sectionTitle: "",
      quote: text.trim(),
      professional: sample.professional,
      plainExplanation: sample.plainExplanation,
      metaphor: sample.metaphor,
      deepDive: sample.deepDive,
      updatedAt: new Date().toISOString(),
    };
  }
  return undefined;
}

export type SelectionExplanationEntry = Omit<SelectionExplanation, "id" | "updatedAt"> & { id?: string; updatedAt?: string };

export function saveSelectionExplanation(entry: SelectionExplanationEntry): SelectionExplanation {
  const list = readSelectionCache();
  const quote = normalizeQuote(entry.quote);
  const same = (candidate: SelectionExplanation) =>
    candidate.sectionId === entry.sectionId && typeof candidate.quote === "string" && normalizeQuote(candidate.quote) === quote;
  const existing = list.find((candidate) => candidate.bookId === entry.bookId && same(candidate));
  const record: SelectionExplanation = {
    ...entry,
    quote: entry.quote.trim(),
    id: entry.id ?? existing?.id ?? newId(),
    updatedAt: entry.updatedAt ?? new Date().toISOString(),
  };
  const next = upsertOwned(list, record, (candidate) => candidate.bookId === entry.bookId, (candidate) => candidate.id === record.id || same(candidate));
  writeLocalText(AI_EXPLAIN_CACHE_KEY, JSON.stringify(next));
  return record;
}
