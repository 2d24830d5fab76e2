import { beforeAll, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import type { UnifiedSearchItem } from "../../types";
import { categoryIcon, moveSelection, navigationFor, paletteItems, subtitleKind, titleKind } from "./knowledgeSearchRules";
import { CODE_TREE_EXCLUDED_PATHS, MIN_CODE_PANE_WIDTH, clampDrawerWidth, codeDocumentTitle, codeGridColumns, distinctFileCitations, firstFileToOpen, isOwnNavigation, requestedRange, symbolExplainRange } from "./workspaceRules";

const item = (fields: Partial<UnifiedSearchItem>): UnifiedSearchItem => ({ id: "i", category: "symbol", title: "run", ...fields });

describe("where a palette result leads", () => {
  it.each([
    ["symbol with a file → code with its title", item({ filePath: "a.rs", startLine: 3, endLine: 9 }), true, { kind: "code", target: { filePath: "a.rs", startLine: 3, endLine: 9, symbolName: "run" } }],
    ["fact without end line → one line", item({ category: "fact", filePath: "b.rs", startLine: 4 }), true, { kind: "code", target: { filePath: "b.rs", startLine: 4, endLine: 4, symbolName: "run" } }],
    ["chapter", item({ category: "chapter", chapterId: "c2" }), true, { kind: "chapter", chapterId: "c2" }],
    ["concept with chapter and file → chapter", item({ category: "concept", chapterId: "c1", filePath: "a.rs" }), true, { kind: "chapter", chapterId: "c1" }],
    ["concept with a file only → code without symbol", item({ category: "concept", filePath: "a.rs", startLine: 2 }), true, { kind: "code", target: { filePath: "a.rs", startLine: 2, endLine: 2 } }],
    ["step with a handler", item({ category: "learningStep", stepId: "s1" }), true, { kind: "learningStep", stepId: "s1" }],
    ["step without a handler", item({ category: "learningStep", stepId: "s1" }), false, { kind: "none" }],
    ["unknown category with a file", item({ category: "explanation", filePath: "x.rs", startLine: 1, endLine: 2 }), true, { kind: "code", target: { filePath: "x.rs", startLine: 1, endLine: 2 } }],
    ["unknown category without a file", item({ category: "explanation" }), true, { kind: "none" }],
  ])("%s", (_name, given, hasStep, expected) => {
    expect(navigationFor(given, hasStep)).toEqual(expected);
  });

  it("lists an item found through two indexes once, a fact's paragraph as text and titles as written", () => {
    const shown = paletteItems([
      item({ id: "symbol:run", filePath: "a.rs", startLine: 3, endLine: 9 }),
      item({ id: "link:run", filePath: "a.rs", startLine: 3, endLine: 9 }),
      item({ id: "symbol:run", filePath: "b.rs", startLine: 1, endLine: 2 }),
      item({ id: "fact:1", category: "fact", title: "**run** 驱动循环", snippet: "`run` 每拍 *一次* <br/>", filePath: "a.rs", startLine: 3, endLine: 9 }),
      // The paragraph of a fact holds the other citations; the back end cut this one inside a marker.
      item({ id: "fact:2", category: "fact", title: "run", snippet: "**run** 先读 [FACT:a.rs:3-9] 再写 [fact:b.rs:1] [INFERENCE] 然后 [FACT:src/ser", filePath: "b.rs", startLine: 1, endLine: 1 }),
    ]);
    expect(shown.map((entry) => [entry.id, entry.title, entry.snippet])).toEqual([
      ["symbol:run", "run", undefined],
      ["fact:1", "**run** 驱动循环", "run 每拍 一次"],
      ["fact:2", "run", "run 先读 再写 然后"],
    ]);
  });

  it("icons and wrap-around", () => {
    expect([categoryIcon("symbol"), categoryIcon("learningStep"), categoryIcon("explanation"), categoryIcon("all")]).toEqual(["📌", "🎓", "📄", "📄"]);
    expect([moveSelection(0, 3, "ArrowUp"), moveSelection(2, 3, "ArrowDown"), moveSelection(1, 3, "ArrowDown"), moveSelection(0, 0, "ArrowDown")]).toEqual([2, 0, 2, 0]);
  });

  it.each([
    ["a symbol's title is a name", item({ title: "__init__", filePath: "pkg/__init__.py", subtitle: "pkg/__init__.py:3" }), "name", "name"],
    ["an explanation's title is a name, its subtitle prose", item({ title: "_private_", filePath: "a.py", subtitle: "Keeps the `cache` warm" }), "name", "prose"],
    ["a fact's title is a chapter title, its subtitle its place", item({ category: "fact", title: "Read `dictSdsKeyCompare`", filePath: "src/dict.c", subtitle: "src/dict.c:L3-L9" }), "title", "name"],
    ["a concept's explanation is prose", item({ category: "concept", title: "a*b", subtitle: "**乘积** 的缩写" }), "title", "prose"],
  ])("%s", (_name, given, title, subtitle) => {
    expect([titleKind(given), subtitleKind(given)]).toEqual([title, subtitle]);
  });
});

describe("code workspace rules", () => {
  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.loadLanguages(["zh-CN", "en-US", "ja-JP"]);
  });

  it.each([
    ["zh-CN", "demo", "src/main.rs", "Lanternfly - demo - main.rs"],
    ["zh-CN", undefined, "a\\b\\c.ts", "Lanternfly - 项目 - c.ts"],
    ["en-US", undefined, "a\\b\\c.ts", "Lanternfly - Project - c.ts"],
    ["ja-JP", "", "a/b/c.ts", "Lanternfly - プロジェクト - c.ts"],
    ["en-US", 'my:proj*"x"', "dir/we?ird|<name>.rs", 'Lanternfly - my_proj__x_ - we_ird__name_.rs'],
    ["ja-JP", "   ", "x.rs", "Lanternfly - untitled - x.rs"],
  ])("title in %s for %s / %s", (language, project, file, expected) => {
    expect(codeDocumentTitle(language, project, file)).toBe(expected);
  });

  const file = ["fn run()", "{", "  if x {", "    go();", "  }", "}", "", "fn other() {}"];
  it.each([
    ["own end line wins", { startLine: 1, endLine: 6 }, { startLine: 1, endLine: 6 }],
    ["brace block opening on the next line", { startLine: 1, endLine: 1 }, { startLine: 1, endLine: 6 }],
    ["one-line block", { startLine: 8, endLine: 8 }, { startLine: 8, endLine: 8 }],
    ["no brace → start + 30 capped at the file", { startLine: 7, endLine: 7 }, { startLine: 7, endLine: 8 }],
  ])("symbol range: %s", (_name, symbol, expected) => {
    const lines = symbol.startLine === 7 ? ["a", "b", "c", "d", "e", "f", "", "plain"] : file;
    expect(symbolExplainRange(lines, lines.length, symbol)).toEqual(expected);
  });

  it("no brace within 80 lines ends at start + 30", () => {
    const lines = Array.from({ length: 200 }, (_, i) => (i === 100 ? "{" : "x"));
    expect(symbolExplainRange(lines, 200, { startLine: 5, endLine: 5 })).toEqual({ startLine: 5, endLine: 35 });
  });

  it.each([
    ["narrower than 280 stops at 280", 440, 500, 900, 1600, 280],
    ["wider than 1000 stops at 1000", 900, 500, 0, 2400, 1000],
    ["the widest drawer the grid draws caps before 1000", 440, 500, 100, 1300, 534],
    ["a 1280 grid dragged towards 760 stops at the 514 it draws", 440, 800, 480, 1280, 514],
    ["tiny grid never below 280", 440, 500, 100, 600, 280],
    ["fractions round", 440, 500.4, 450, 1600, 490],
  ])("drawer width: %s", (_name, startWidth, startX, x, grid, expected) => {
    expect(clampDrawerWidth(startWidth, startX, x, grid)).toBe(expected);
  });

  it.each([
    // grid width, chosen drawer width → tree, drawer
    ["a wide grid shows the chosen width", 1600, 440, 280, 440],
    ["the drawer gives way first", 1200, 440, 280, 434],
    ["then the tree, each down to its least", 950, 440, 200, 280],
    ["an unmeasured grid shows the chosen width", 0, 560, 280, 560],
    ["a closed drawer leaves the code the rest", 950, null, 280, null],
  ])("grid columns: %s", (_name, grid, chosen, tree, drawer) => {
    const columns = codeGridColumns(grid, chosen);
    expect([columns.tree, columns.drawer]).toEqual([tree, drawer]);
    // Whenever the least widths fit, the code pane keeps its room.
    if (chosen !== null && grid >= 200 + 280 + 6 + MIN_CODE_PANE_WIDTH) expect(grid - columns.tree - 6 - (columns.drawer ?? 0)).toBeGreaterThanOrEqual(MIN_CODE_PANE_WIDTH);
  });

  it.each([[600], [950], [1200], [1280], [1300], [1600], [2400]])("a drawer dragged anywhere in a %i-pixel grid is drawn at the width stored", (grid) => {
    for (const x of [-2000, 0, 300, 500, 700, 2000]) {
      const stored = clampDrawerWidth(440, 500, x, grid);
      expect(codeGridColumns(grid, stored).drawer).toBe(stored);
    }
  });

  it("navigation requests and ranges", () => {
    const payload = { bookId: "b1", sourcePath: "/src", filePath: "a.rs" };
    expect([isOwnNavigation(payload, "b1", "/src"), isOwnNavigation(payload, "b2", "/src"), isOwnNavigation(payload, "b1", "/other")]).toEqual([true, false, false]);
    expect([requestedRange(5), requestedRange(5, 9), requestedRange(5, 2), requestedRange(undefined, 4)]).toEqual([{ startLine: 5, endLine: 5 }, { startLine: 5, endLine: 9 }, { startLine: 5, endLine: 5 }, null]);
  });
});

describe("the file a workspace opens by itself", () => {
  const published = ".lanternfly/books/2026-12-16-demo.md";
  it.each([
    ["an entry file", [published, "README.md", "src/main.c"], ["src/main.c"], "src/main.c"],
    ["the first listed file, never the published copy", [published, ".github/ci.yml", "README.md", "src/main.c"], [], "README.md"],
    ["an entry file inside a hidden folder is passed over", [published, "src/main.c"], [".lanternfly/books/index.json"], "src/main.c"],
    ["nothing when only hidden files are listed", [published], [], null],
  ])("%s", (_name, files, entries, expected) => {
    expect(firstFileToOpen(files, entries)).toBe(expected);
  });
});

describe("the book's citations of a file as the drawer lists them", () => {
  const fact = (contextSnippet: string, startLine = 3) => ({ id: `ch-1-fact-${startLine}`, chapterId: "ch-1", chapterTitle: "一", filePath: "src/a.c", startLine, endLine: startLine + 1, contextSnippet });
  it.each([
    ["a cut inside inline code", "入口先调用 `dict_find 再", "入口先调用 dict_find 再"],
    ["a cut that took a span's opening", "_find` 返回后 `next` 前进。[FACT:src/a.c:3-4]", "_find 返回后 next 前进。"],
    ["whole spans and emphasis", "**核心**：`a*b` 相乘", "核心：a*b 相乘"],
  ])("%s shows plain text without a stray backtick", (_name, snippet, shown) => {
    expect(distinctFileCitations([fact(snippet)])[0]!.contextSnippet).toBe(shown);
  });

  it("lists each chapter's range once", () => {
    expect(distinctFileCitations([fact("a"), fact("a"), fact("b", 9)]).map((entry) => entry.startLine)).toEqual([3, 9]);
  });
});

describe("what the file tree leaves out", () => {
  it("keeps the generation's exclusions and adds the application's own folder", () => {
    expect(CODE_TREE_EXCLUDED_PATHS).toEqual(expect.arrayContaining(["**/node_modules/**", "**/.git/**", ".lanternfly"]));
  });
});
