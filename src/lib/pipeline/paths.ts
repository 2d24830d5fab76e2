// Key-file fallback for chapters; cleaning and confining model-written paths lives in lib/sourcePaths.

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
