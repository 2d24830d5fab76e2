// Paths written by the model (key files, fact markers, learning steps) are outside input: only
// relative paths without ".." segments are ever handed to a command that reads the source tree.
// The confinement rule is the one the project map uses, so both refuse the same paths.

import { isConfinedSourcePath } from "../projectMap/keyFiles";

/** The path with "\" turned into "/" and leading "./" removed; undefined when it is not a safe relative path. */
export function cleanModelPath(path: string): string | undefined {
  let cleaned = path.trim().replace(/\\/g, "/");
  while (cleaned.startsWith("./")) cleaned = cleaned.slice(2);
  return isConfinedSourcePath(cleaned) ? cleaned : undefined;
}

export function isSafeModelPath(path: string): boolean {
  return cleanModelPath(path) !== undefined;
}

/**
 * A path of the scan's list for one path the model wrote: the exact path, else the first listed
 * file that ends with "/" + its last component or equals that component.
 */
export function resolveKeyFilePath(sourceFiles: readonly string[], path: string): string | undefined {
  const cleaned = cleanModelPath(path);
  if (cleaned === undefined) return undefined;
  if (sourceFiles.includes(cleaned)) return cleaned;
  const name = cleaned.split("/").pop() ?? "";
  if (name === "") return undefined;
  return sourceFiles.find((file) => file === name || file.endsWith(`/${name}`));
}

const SOURCE_EXTENSIONS = [
  ".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ".vue", ".svelte", ".rs", ".py", ".go", ".java", ".cs", ".csx",
  ".kt", ".kts", ".swift", ".php", ".rb", ".dart", ".scala", ".sc", ".m", ".mm", ".lua", ".zig", ".cc", ".cpp",
  ".cxx", ".c", ".h", ".hpp", ".hxx", ".hh", ".cu",
];

function isSourceFile(path: string): boolean {
  const lower = path.toLowerCase();
  return SOURCE_EXTENSIONS.some((extension) => lower.endsWith(extension));
}

/** Up to three source files by position, for a chapter whose key files matched nothing. */
export function fallbackKeyFiles(sourceFiles: readonly string[], chapterIndex: number): string[] {
  const sources = sourceFiles.filter(isSourceFile);
  return sources.slice(3 * chapterIndex, 3 * chapterIndex + 3);
}
