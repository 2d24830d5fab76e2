import { describe, expect, it } from "vitest";
import { ancestorFolders, buildFullTree, buildLazyTree, fileIcon, folderFileCounts, isLargeTree, LARGE_TREE_LIMIT, sortedChildren, symbolBadge, type TreeNode } from ".";

const many = (count: number) => Array.from({ length: count }, (_, index) => `pkg${index % 4}/sub${index % 7}/file${index}.ts`);
const countNodes = (node: TreeNode): number => 1 + [...node.children.values()].reduce((sum, child) => sum + countNodes(child), 0);

describe("tree builders", () => {
  it("counts files below every folder and orders folders first", () => {
    const root = buildFullTree(["src/b.ts", "src/a/x.rs", "README.md", "src/a/y.rs", "Zeta/z.go"]);
    expect(sortedChildren(root).map((n) => n.name)).toEqual(["src", "Zeta", "README.md"]);
    const src = root.children.get("src")!;
    expect([root.fileCount, src.fileCount, src.children.get("a")!.fileCount]).toEqual([5, 3, 2]);
    expect(src.children.get("a")!.path).toBe("src/a");
  });

  it("keeps only matching files, and their folders, while searching", () => {
    const root = buildFullTree(["src/Parser.ts", "src/lexer.ts", "docs/parser.md"], "  PARSER ");
    expect([...root.children.keys()].sort()).toEqual(["docs", "src"]);
    expect(root.children.get("src")!.fileCount).toBe(1);
  });

  it.each([
    [LARGE_TREE_LIMIT, "", false],
    [LARGE_TREE_LIMIT + 1, "", true],
    [LARGE_TREE_LIMIT + 1, "file1", false],
    [LARGE_TREE_LIMIT + 1, "   ", true],
  ])("%i files with search %j → lazy %s", (count, search, lazy) => expect(isLargeTree(count, search)).toBe(lazy));

  it("builds only the top level of a large tree until a folder is opened", () => {
    const files = many(LARGE_TREE_LIMIT + 1);
    const counts = folderFileCounts(files);
    const top = buildLazyTree(files, new Set(), counts);
    expect([...top.children.keys()].sort()).toEqual(["pkg0", "pkg1", "pkg2", "pkg3"]);
    expect([...top.children.values()].every((folder) => folder.children.size === 0)).toBe(true);
    expect(top.children.get("pkg0")!.fileCount).toBe(counts.get("pkg0"));
    expect([...top.children.values()].reduce((sum, n) => sum + n.fileCount, 0)).toBe(LARGE_TREE_LIMIT + 1);
    const opened = buildLazyTree(files, new Set(["pkg0"]), counts);
    const pkg0 = opened.children.get("pkg0")!;
    expect(pkg0.children.size).toBe(7);
    expect([...pkg0.children.values()].every((folder) => folder.children.size === 0)).toBe(true);
    expect(countNodes(opened)).toBe(1 + 4 + 7);
    expect(countNodes(buildFullTree(files))).toBeGreaterThan(LARGE_TREE_LIMIT);
  });

  it("lists ancestors, icons and symbol badges", () => {
    expect(ancestorFolders("a/b/c/d.ts")).toEqual(["a", "a/b", "a/b/c"]);
    expect(ancestorFolders("top.ts")).toEqual([]);
    expect(["x.TSX", "a.rs", "b.hh", "Makefile", "k.cu"].map(fileIcon)).toEqual(["🟦", "🦀", "📄", "📄", "⚡"]);
    expect(["Function", "CLASS", "enum", "macro"].map(symbolBadge)).toEqual(["ƒ", "C", "E", "•"]);
  });
});
