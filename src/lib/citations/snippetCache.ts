// One page-wide cache of cited source lines, so hovering a citation twice reads the file once.
// In-flight loads are shared too: two hovers that overlap wait for the same read.

import { readSourceSnippet } from "../backend";
import { isConfinedCitationPath, type FactSpec, type SnippetRecord } from "./factMarkers";

const factSnippetCache = new Map<string, SnippetRecord>();
const pending = new Map<string, Promise<SnippetRecord>>();

// The built-in sample's files read in the interface language, which is part of the key.
function factSnippetKey(sourcePath: string | null | undefined, spec: FactSpec, sampleLanguage: string): string {
  return `${sourcePath ?? ""}:${spec.path}:${spec.startLine}-${spec.endLine}:${sampleLanguage}`;
}

export function cachedFactSnippet(sourcePath: string | null | undefined, spec: FactSpec, sampleLanguage: string): SnippetRecord | undefined {
  return factSnippetCache.get(factSnippetKey(sourcePath, spec, sampleLanguage));
}

export type SnippetReader = (sourcePath: string, filePath: string, startLine: number, endLine: number, sampleLanguage: string) => Promise<SnippetRecord>;

/**
 * The cited lines, from the cache or read once through the back end. Rejects for a path outside
 * the confinement rule without reading anything; failed reads are not cached, so a later hover may
 * try again.
 */
export function loadFactSnippet(
  sourcePath: string,
  spec: FactSpec,
  sampleLanguage: string,
  read: SnippetReader = readSourceSnippet,
): Promise<SnippetRecord> {
  if (!isConfinedCitationPath(spec.path)) return Promise.reject(new Error(`citation path not readable: ${spec.path}`));
  const key = factSnippetKey(sourcePath, spec, sampleLanguage);
  const cached = factSnippetCache.get(key);
  if (cached) return Promise.resolve(cached);
  const inFlight = pending.get(key);
  if (inFlight) return inFlight;
  const load = read(sourcePath, spec.path, spec.startLine, spec.endLine, sampleLanguage).then(
    (snippet) => {
      factSnippetCache.set(key, snippet);
      pending.delete(key);
      return snippet;
    },
    (error: unknown) => {
      pending.delete(key);
      throw error;
    },
  );
  pending.set(key, load);
  return load;
}

/** For tests and a data-directory switch: forget every cached snippet. */
export function clearFactSnippetCache(): void {
  factSnippetCache.clear();
  pending.clear();
}
