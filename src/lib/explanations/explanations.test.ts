import { beforeEach, describe, expect, it, vi } from "vitest";
import type { FactMapEntry, FourLayerExplainRecord } from "../../types";
import {
  buildFourLayerFileContext,
  checkReadingSelection,
  findCachedFourLayer,
  findCachedSelectionExplanation,
  fourLayerCacheKey,
  isLineRangeLabel,
  mergeFourLayerExplainsFromDisk,
  normalizeLineExplanations,
  readFourLayerCache,
  readSelectionCache,
  resolveExplainedLine,
  saveFourLayerToCache,
  saveSelectionExplanation,
  surroundingLines,
  withoutLineByLineRule,
  type FourLayerExplainResult,
} from "./index";

const result = (symbolName: string, filePath = "src/a.ts"): FourLayerExplainResult => ({
  symbolName,
  filePath,
  architectureContext: "A",
  responsibility: "R",
  codeDeepDive: "C",
  designRationale: "D",
});

beforeEach(() => localStorage.clear());

describe("line numbers of line-by-line explanations", () => {
  it.each([
    [40, 40, 45, 40], [45, 40, 45, 45], [1, 40, 45, 40], [3, 40, 45, 42], [6, 40, 45, 45], [7, 40, 45, 7], [90, 40, 45, 90],
  ])("line %i of %i..%i resolves to %i", (n, start, hi, expected) => {
    expect(resolveExplainedLine(n, start, hi)).toBe(expected);
  });

  it("reads relative numbers, keeps the first item per line and prefers the snippet's own text", () => {
    const snippet = "function f() {\n  return 1;\n}";
    const lines = normalizeLineExplanations(snippet, 40, 42, [
      { lineNumber: 2, sourceLine: "model text", explanation: "  返回  " },
      { lineNumber: "1", sourceLine: "x", explanation: "定义" },
      { lineNumber: 41, sourceLine: "dup", explanation: "重复" },
      { lineNumber: 3, sourceLine: "", explanation: " " },
      { lineNumber: 99, sourceLine: "far away", explanation: "远" },
    ]);
    expect(lines).toEqual([
      { lineNumber: 40, sourceLine: "function f() {", explanation: "定义" },
      { lineNumber: 41, sourceLine: "  return 1;", explanation: "返回" },
      { lineNumber: 99, sourceLine: "far away", explanation: "远" },
    ]);
    expect(normalizeLineExplanations(snippet, 1, 3, [{ lineNumber: 1, explanation: "" }])).toBeUndefined();
  });

  it.each([["L12-18", true], [" L1-1 ", true], ["handleRequest", false], ["L12", false], ["l12-18", false]])("%s is a range: %s", (label, expected) => {
    expect(isLineRangeLabel(label)).toBe(expected);
  });

  it("takes the margin around a selection, clipped to the file", () => {
    const content = Array.from({ length: 30 }, (_, index) => `line ${index + 1}`).join("\n");
    expect(surroundingLines(content, 3, 4).split("\n")).toEqual(Array.from({ length: 12 }, (_, index) => `line ${index + 1}`));
    expect(surroundingLines(content, 28, 30, 1).split("\n")).toEqual(["line 27", "line 28", "line 29", "line 30"]);
  });

  it("replaces the line-by-line rule of the template for code fragments", () => {
    const system = "1. 背景\n6. **按句解释（lineByLine）**：必须输出。\n   - lineNumber\n要求：\n- 中文";
    expect(withoutLineByLineRule(system)).toBe("1. 背景\n6. **按句解释（lineByLine）**：当前为 code_fragment，**禁止**输出 lineByLine 字段。\n\n要求：\n- 中文");
  });
});

describe("four-layer cache", () => {
  it("keys by trimmed lower-cased path and symbol, updates in place and inserts new records first", () => {
    expect(fourLayerCacheKey(" Src/A.ts ", " Run ")).toBe("src/a.ts::run");
    const first = saveFourLayerToCache("p1", result("run"));
    saveFourLayerToCache("p1", result("stop"));
    const again = saveFourLayerToCache("p1", { ...result("RUN", "SRC/A.TS"), codeDeepDive: "C2" });
    expect(again.id).toBe(first.id);
    expect(readFourLayerCache().map((record) => [record.symbolName, record.codeDeepDive])).toEqual([
      ["stop", "C"],
      ["RUN", "C2"],
    ]);
    expect(findCachedFourLayer("p1", "src/a.ts", "run")?.codeDeepDive).toBe("C2");
    expect(findCachedFourLayer("p2", "src/a.ts", "run")).toBeUndefined();
  });

  it("keeps 200 records per project: the 201st drops that project's last, other projects untouched", () => {
    for (let index = 0; index < 3; index += 1) saveFourLayerToCache("other", result(`o${index}`));
    for (let index = 0; index < 201; index += 1) saveFourLayerToCache("p1", result(`s${index}`));
    const list = readFourLayerCache();
    const own = list.filter((record) => record.projectId === "p1");
    expect(own).toHaveLength(200);
    expect(own[0]!.symbolName).toBe("s200");
    expect(own.at(-1)!.symbolName).toBe("s1");
    expect(list.filter((record) => record.projectId === "other").map((record) => record.symbolName)).toEqual(["o2", "o1", "o0"]);
    expect(list.slice(0, 200).every((record) => record.projectId === "p1")).toBe(true);
  });

  it("merges records from the book's store only where the key is new locally", () => {
    saveFourLayerToCache("p1", { ...result("run"), codeDeepDive: "local" });
    const disk = (symbolName: string, codeDeepDive: string): FourLayerExplainRecord => ({
      ...result(symbolName),
      codeDeepDive,
      id: `disk-${symbolName}`,
      projectId: "p1",
      updatedAt: "2026-01-01T00:00:00.000Z",
    });
    expect(mergeFourLayerExplainsFromDisk([disk("Run", "disk"), disk("walk", "disk")])).toBe(1);
    expect(readFourLayerCache().map((record) => [record.symbolName, record.codeDeepDive])).toEqual([
      ["run", "local"],
      ["walk", "disk"],
    ]);
    expect(mergeFourLayerExplainsFromDisk([disk("walk", "newer")])).toBe(0);
  });

  it("an unreadable cache reads as empty and is overwritten by the next save", () => {
    localStorage.setItem("lanternfly-four-layer-explain-v1", '{"not": "a list"}');
    expect(readFourLayerCache()).toEqual([]);
    saveFourLayerToCache("p1", result("run"));
    expect(readFourLayerCache()).toHaveLength(1);
  });

  it("sends the record to the book's store and only warns when that fails", async () => {
    const invoke = vi.fn(async () => {
      throw new Error("disk full");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    (window as { __LANTERNFLY__?: unknown }).__LANTERNFLY__ = { invoke };
    try {
      const record = saveFourLayerToCache("p1", result("run"), "/books/b");
      await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("Failed to persist four layer explain to disk:", expect.any(Error)));
      expect(invoke).toHaveBeenCalledWith("save_four_layer_explain_command", { bookPath: "/books/b", record });
      expect(findCachedFourLayer("p1", "src/a.ts", "run")?.id).toBe(record.id);
    } finally {
      delete (window as { __LANTERNFLY__?: unknown }).__LANTERNFLY__;
      warn.mockRestore();
    }
  });
});

describe("reading-selection cache", () => {
  const entry = (quote: string, bookId = "b1", sectionId = "ch-01") => ({
    bookId,
    sectionId,
    sectionTitle: "调度",
    quote,
    professional: "P",
    plainExplanation: "E",
    metaphor: "",
  });

  it("two selections that differ only in white space share one record", () => {
    const saved = saveSelectionExplanation(entry("  调度器 把任务\n放进   队列  "));
    expect(saved.quote).toBe("调度器 把任务\n放进   队列");
    expect(findCachedSelectionExplanation("b1", "ch-01", "调度器 把任务 放进 队列", "zh-CN")?.id).toBe(saved.id);
    const updated = saveSelectionExplanation({ ...entry("调度器\t把任务 放进 队列"), deepDive: "更深" });
    expect(updated.id).toBe(saved.id);
    expect(readSelectionCache()).toHaveLength(1);
    expect(findCachedSelectionExplanation("b1", "ch-02", "调度器 把任务 放进 队列", "zh-CN")).toBeUndefined();
    expect(findCachedSelectionExplanation("b1", "ch-01", "   ", "zh-CN")).toBeUndefined();
  });

  it("keeps 200 per book, newest first, other books after them", () => {
    saveSelectionExplanation(entry("别的书里的一句话", "b2"));
    for (let index = 0; index < 205; index += 1) saveSelectionExplanation(entry(`第 ${index} 句足够长的选择`));
    const list = readSelectionCache();
    expect(list).toHaveLength(201);
    expect(list[0]!.quote).toBe("第 204 句足够长的选择");
    expect(list[199]!.quote).toBe("第 5 句足够长的选择");
    expect(list[200]!.bookId).toBe("b2");
  });
});

describe("input checks and file context", () => {
  it.each([
    ["1234567", "选中的文字太短，请至少选择一句话或一个术语。"],
    ["x".repeat(4001), "选中的文字过长，请缩小选择范围（建议不超过一段）。"],
  ])("refuses a reading selection of the wrong size", (text, message) => {
    expect(() => checkReadingSelection(text)).toThrow(message);
  });

  it("accepts eight characters after trimming", () => {
    expect(checkReadingSelection("  12345678  ")).toBe("12345678");
  });

  const fact = (startLine: number, endLine: number, chapterTitle: string, contextSnippet?: string): FactMapEntry => ({
    id: `f${startLine}`,
    chapterId: "ch-02",
    chapterTitle,
    filePath: "src/a.ts",
    startLine,
    endLine,
    ...(contextSnippet === undefined ? {} : { contextSnippet }),
  });

  it("lists the overlapping citations, else the first two", () => {
    const facts = [fact(1, 5, "启动", "启动流程"), fact(10, 20, ""), fact(30, 40, "调度", "选择任务")];
    expect(buildFourLayerFileContext("src/a.ts", 120, 7, facts, { startLine: 35, endLine: 50 })).toBe(
      "当前文件: src/a.ts (总行数: 120, 检测符号数: 7)\n【配套解读书籍中的相关论述与章节背景（请保持解读口径与此一致）】:\n- 《调度》 (关联代码行 L30-L40)：选择任务",
    );
    expect(buildFourLayerFileContext("src/a.ts", 120, 7, facts).split("\n").slice(2)).toEqual([
      "- 《启动》 (关联代码行 L1-L5)：启动流程",
      "- 章节 ch-02 (关联代码行 L10-L20)",
    ]);
    expect(buildFourLayerFileContext("src/a.ts", 3, 0, [])).toBe("当前文件: src/a.ts (总行数: 3, 检测符号数: 0)");
  });
});
