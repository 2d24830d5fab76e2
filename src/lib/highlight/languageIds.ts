// Which grammar a file gets, from its language name and its path (first matching row wins).

interface LanguageRow {
  id: string;
  names: string[];
  extensions: string[];
}

const SHIKI_ROWS: LanguageRow[] = [
  { id: "typescript", names: ["typescript"], extensions: [".ts", ".tsx"] },
  { id: "javascript", names: ["javascript"], extensions: [".js", ".jsx", ".mjs", ".cjs"] },
  { id: "rust", names: ["rust"], extensions: [".rs"] },
  { id: "python", names: ["python"], extensions: [".py"] },
  { id: "go", names: ["go"], extensions: [".go"] },
  { id: "java", names: ["java"], extensions: [".java"] },
  { id: "csharp", names: ["c#", "csharp"], extensions: [".cs", ".csx"] },
  { id: "kotlin", names: ["kotlin"], extensions: [".kt", ".kts"] },
  { id: "swift", names: ["swift"], extensions: [".swift"] },
  { id: "php", names: ["php"], extensions: [".php"] },
  { id: "ruby", names: ["ruby"], extensions: [".rb"] },
  { id: "dart", names: ["dart"], extensions: [".dart"] },
  { id: "scala", names: ["scala"], extensions: [".scala", ".sc"] },
  { id: "lua", names: ["lua"], extensions: [".lua"] },
  { id: "vue", names: ["vue"], extensions: [".vue"] },
  { id: "svelte", names: ["svelte"], extensions: [".svelte"] },
  { id: "cpp", names: ["cuda", "c++"], extensions: [".cu", ".cpp", ".cc", ".cxx", ".hpp", ".hxx", ".hh"] },
  { id: "c", names: [], extensions: [".c", ".h"] },
  { id: "json", names: ["json"], extensions: [".json"] },
  { id: "markdown", names: ["markdown"], extensions: [".md"] },
  { id: "html", names: ["html"], extensions: [".html", ".htm"] },
  { id: "css", names: ["css"], extensions: [".css", ".scss"] },
  { id: "shellscript", names: ["bash", "shell"], extensions: [".sh", ".bash"] },
];

const PRISM_ROWS: LanguageRow[] = SHIKI_ROWS.filter((row) => !["vue", "svelte", "html", "css", "shellscript"].includes(row.id)).map((row) => {
  if (row.id === "javascript") return { ...row, extensions: row.extensions.filter((e) => e !== ".cjs") };
  if (row.id === "cpp") return { ...row, extensions: row.extensions.filter((e) => e !== ".hxx" && e !== ".hh") };
  return row;
});

function pick(rows: LanguageRow[], language: string | null | undefined, path: string | null | undefined, otherwise: string): string {
  const name = (language ?? "").trim().toLowerCase();
  const file = (path ?? "").toLowerCase();
  for (const row of rows) {
    if (row.names.some((n) => name.includes(n)) || row.extensions.some((e) => file.endsWith(e))) return row.id;
  }
  return otherwise;
}

export function shikiLanguageFor(language: string | null | undefined, path: string | null | undefined): string {
  return pick(SHIKI_ROWS, language, path, "text");
}

export function prismLanguageFor(language: string | null | undefined, path: string | null | undefined): string {
  return pick(PRISM_ROWS, language, path, "clike");
}
