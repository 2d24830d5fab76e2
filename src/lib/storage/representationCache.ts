// Cached AI representations of a source tree. Each write drops the tree's entries for older source
// hashes, so a project that is rescanned many times keeps one entry instead of filling storage.

import { localKeys, readLocalJson, removeLocal, writeLocalTextQuietly } from "./safeStorage";
import { representationCacheKey, representationCachePrefix } from "./keys";

export interface RepresentationCache {
  brief: unknown;
  paragraphs: unknown[];
  topics: unknown[];
  generatedAt: string;
  isAiGenerated: boolean;
  modelId?: string;
}

export function readRepresentationCache(sourcePath: string, sourceHash?: string | null): RepresentationCache | undefined {
  const stored = readLocalJson(representationCacheKey(sourcePath, sourceHash));
  if (stored === null || typeof stored !== "object") return undefined;
  const record = stored as Record<string, unknown>;
  if (record.brief === undefined || record.brief === null) return undefined;
  if (!Array.isArray(record.paragraphs) || !Array.isArray(record.topics)) return undefined;
  return stored as RepresentationCache;
}

export function writeRepresentationCache(
  sourcePath: string,
  sourceHash: string | null | undefined,
  cache: RepresentationCache,
): void {
  const key = representationCacheKey(sourcePath, sourceHash);
  const prefix = representationCachePrefix(sourcePath);
  for (const existing of localKeys()) {
    // A key of another tree that shares this prefix ("a/b" and "a/b_c") has a "_" or "/" after it;
    // source hashes have neither.
    const rest = existing.slice(prefix.length);
    if (existing !== key && existing.startsWith(prefix) && !rest.includes("_") && !rest.includes("/")) {
      removeLocal(existing);
    }
  }
  writeLocalTextQuietly(key, JSON.stringify(cache));
}
