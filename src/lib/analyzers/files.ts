// File choice shared by the three analyzers: which paths are noise, which listed file a wished-for
// name means, and which symbols a file exports.

import type { ProjectScanResult } from "../../types";

const NOISE_PARTS = [
  "/.github/", "/issue_template/", "/pull_request_template/", "/tests/", "/test/", "/smoke/", "/examples/",
  "/example/", "/docs/", "/doc/", "/benchmarks/", "/benchmark/", "/mock/",
];
// Build manifests and lock files too: a Cargo.toml is never the file that shows how a project works.
const NOISE_ENDINGS = [".md", ".txt", ".yaml", ".yml", ".json", ".toml", ".lock"];

/** Tests, docs, examples and data files say little about how the project works. */
export function isNoiseSourceFile(path: string): boolean {
  const lower = path.toLowerCase().replace(/\\/g, "/");
  // A leading "/" lets a top-level "tests/…" match the same parts as a nested one.
  const rooted = `/${lower}`;
  if (NOISE_PARTS.some((part) => rooted.includes(part))) return true;
  if (lower.startsWith(".github/")) return true;
  return NOISE_ENDINGS.some((ending) => lower.endsWith(ending));
}

export function withoutNoise(paths: readonly string[]): string[] {
  return paths.filter((path) => !isNoiseSourceFile(path));
}

/**
 * The listed file a candidate name stands for: an exact or whole-segment suffix match first, then a
 * match on a folder boundary, then any containing path; the default when nothing matches.
 */
export function pickExistingFile(files: readonly string[], candidates: readonly string[], fallback: string): string {
  for (const candidate of candidates) {
    const found = files.find((file) => file === candidate || file.endsWith(`/${candidate}`));
    if (found) return found;
  }
  for (const candidate of candidates) {
    const found = files.find((file) => file.includes(`/${candidate}`) || file.includes(`${candidate}/`));
    if (found) return found;
  }
  for (const candidate of candidates) {
    const found = files.find((file) => file.includes(candidate));
    if (found) return found;
  }
  return fallback;
}

const BRIEF_EXPORT =
  /(?:export\s+(?:function|class|const|type|interface)|pub\s+(?:fn|struct|enum|trait)|ncclResult_t\s+([A-Za-z0-9_]+))\s+([A-Za-z0-9_]+)?/g;
const TIER_EXPORT = /(?:export\s+(?:function|class|const|type|interface)|pub\s+(?:fn|struct|enum|trait))\s+([A-Za-z0-9_]+)/g;

/** Up to five unique exported names per summarised file; `brief` also knows C return-code functions. */
export function exportedSymbolsByFile(scan: ProjectScanResult, flavour: "brief" | "tier"): Map<string, string[]> {
  const result = new Map<string, string[]>();
  for (const summary of scan.coreFileSummaries ?? []) {
    if (!summary.preview) continue;
    const pattern = new RegExp((flavour === "brief" ? BRIEF_EXPORT : TIER_EXPORT).source, "g");
    const names: string[] = [];
    for (const match of summary.preview.matchAll(pattern)) {
      const name = match[1] ?? match[2];
      if (name && !names.includes(name)) names.push(name);
      if (names.length >= 5) break;
    }
    if (names.length > 0) result.set(summary.path, names);
  }
  return result;
}

export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** Matches `path` against a listed file the way model-written and tier paths need: exact, suffix, contained. */
export function matchListedFile(files: readonly string[], path: string): string | undefined {
  if (files.includes(path)) return path;
  return (
    files.find((file) => file.endsWith(path)) ??
    files.find((file) => path.endsWith(file)) ??
    files.find((file) => file.includes(path))
  );
}
