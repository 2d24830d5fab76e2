// The folder tree of a source tree's files. Up to LARGE_TREE_LIMIT files (or while searching) the
// whole tree is built; above it only the top level and the folders the user opened exist, so a tree
// of hundreds of thousands of paths never materialises.

export const LARGE_TREE_LIMIT = 8000;

export interface TreeNode {
  name: string;
  path: string;
  isDir: boolean;
  children: Map<string, TreeNode>;
  fileCount: number;
}

const newNode = (name: string, path: string, isDir: boolean): TreeNode => ({ name, path, isDir, children: new Map(), fileCount: 0 });

function insert(root: TreeNode, file: string, stopAt?: (folderPath: string) => boolean, counts?: Map<string, number>): void {
  const segments = file.split("/").filter((segment) => segment !== "");
  let node = root;
  for (let index = 0; index < segments.length; index += 1) {
    const name = segments[index]!;
    const isDir = index < segments.length - 1;
    const path = segments.slice(0, index + 1).join("/");
    let child = node.children.get(name);
    if (!child) {
      child = newNode(name, path, isDir);
      if (isDir && counts) child.fileCount = counts.get(path) ?? 0;
      node.children.set(name, child);
    }
    node = child;
    if (isDir && stopAt?.(path)) return;
  }
}

function countFiles(node: TreeNode): number {
  if (!node.isDir) return 1;
  let total = 0;
  for (const child of node.children.values()) total += countFiles(child);
  node.fileCount = total;
  return total;
}

/** The whole tree; with a search text only files whose path contains it (case-insensitive). */
export function buildFullTree(files: readonly string[], search = ""): TreeNode {
  const needle = search.trim().toLowerCase();
  const root = newNode("", "", true);
  for (const file of files) if (needle === "" || file.toLowerCase().includes(needle)) insert(root, file);
  countFiles(root);
  return root;
}

/** Files below every folder, counted once for the lazy tree. */
export function folderFileCounts(files: readonly string[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const file of files) {
    const segments = file.split("/").filter((segment) => segment !== "");
    let path = "";
    for (let index = 0; index < segments.length - 1; index += 1) {
      path = path ? `${path}/${segments[index]}` : segments[index]!;
      counts.set(path, (counts.get(path) ?? 0) + 1);
    }
  }
  return counts;
}

/** Only the top level and the expanded folders' contents. */
export function buildLazyTree(files: readonly string[], expanded: ReadonlySet<string>, counts: Map<string, number>): TreeNode {
  const root = newNode("", "", true);
  for (const file of files) insert(root, file, (folder) => !expanded.has(folder), counts);
  root.fileCount = files.length;
  return root;
}

export function isLargeTree(fileCount: number, search: string): boolean {
  return fileCount > LARGE_TREE_LIMIT && search.trim() === "";
}

/** Folders first, then by name in locale order. */
export function sortedChildren(node: TreeNode): TreeNode[] {
  return [...node.children.values()].sort((a, b) => (a.isDir !== b.isDir ? (a.isDir ? -1 : 1) : a.name.localeCompare(b.name)));
}

/** Every folder above a file, e.g. "a/b/c.ts" → ["a", "a/b"]. */
export function ancestorFolders(file: string): string[] {
  const segments = file.split("/").filter((segment) => segment !== "");
  return segments.slice(0, -1).map((_, index) => segments.slice(0, index + 1).join("/"));
}

export function fileIcon(name: string): string {
  const lower = name.toLowerCase();
  const ext = lower.includes(".") ? lower.slice(lower.lastIndexOf(".")) : "";
  const icons: Record<string, string> = {
    ".ts": "🟦", ".tsx": "🟦", ".js": "🟨", ".jsx": "🟨", ".rs": "🦀", ".py": "🐍", ".go": "🐹", ".c": "🇨", ".h": "🇨",
    ".cpp": "🔷", ".cc": "🔷", ".hpp": "🔷", ".cu": "⚡", ".json": "⚙️", ".md": "📝",
  };
  return icons[ext] ?? "📄";
}

const SYMBOL_BADGES: Record<string, string> = { function: "ƒ", class: "C", struct: "S", interface: "I", type: "T", const: "c", enum: "E" };
export function symbolBadge(kind: string): string {
  return SYMBOL_BADGES[kind.toLowerCase()] ?? "•";
}
