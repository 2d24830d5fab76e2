// @vitest-environment node
// The model's answer as it arrives: coerced, checked, and paths the model invented dropped.
import { describe, expect, it } from "vitest";
import type { ProjectScanResult } from "../../types";
import { PROJECT_MAP_ANSWER_SCHEMA, leadingInteger } from "./answerSchema";
import { dropUnconfinedPaths, mapLanguage, pickMapSliceFiles, projectMapPromptValues, projectMapTitleFor } from "./generate";
import { isConfinedSourcePath, resolveKeyFilePath } from "../sourcePaths";

const module0 = {
  id: "mod-core",
  title: "Core",
  summary: "s",
  whyExists: "w",
  keyTakeaway: "k",
  coreFocus: "c",
  order: 1,
  keyFiles: ["src/core.ts"],
  dependsOn: [],
};
const step0 = { id: "step-1", title: "Start", kind: "entry" };

function answer(overrides: Record<string, unknown> = {}) {
  return {
    overview: { oneLiner: "one", problemSolved: "problem" },
    layers: [{ id: "layer-core", name: "Core", description: "d", moduleIds: ["mod-core"] }],
    modules: [module0],
    learningPath: [step0],
    ...overrides,
  };
}

describe("the answer's coercion", () => {
  it("takes numbered objects as lists, single values as lists, and numbers in text", () => {
    const parsed = PROJECT_MAP_ANSWER_SCHEMA.parse(
      answer({
        modules: { "0": { ...module0, order: "3 (third)", keyFiles: "src/core.ts", dependsOn: null }, "1": { ...module0, id: "mod-b", order: 2.9 } },
        layers: { a: { id: " layer-core ", name: "Core", description: "d", moduleIds: { x: "mod-core", y: 7 } } },
        learningPath: [{ ...step0, estimatedMinutes: "15 分钟", startLine: "12", endLine: 20.7, goals: "one goal", chapterId: null }],
        unknownKey: true,
      }),
    );
    expect(parsed.modules.map((m) => [m.id, m.order, m.keyFiles, m.dependsOn])).toEqual([
      ["mod-core", 3, ["src/core.ts"], []],
      ["mod-b", 2, ["src/core.ts"], []],
    ]);
    expect(parsed.layers[0]).toEqual({ id: "layer-core", name: "Core", description: "d", moduleIds: ["mod-core", "7"] });
    expect(parsed.learningPath[0]).toMatchObject({ estimatedMinutes: 15, startLine: 12, endLine: 20, goals: ["one goal"], chapterId: "" });
    expect(parsed.concepts).toEqual([]);
    expect(parsed.keyFunctions).toEqual([]);
    expect("unknownKey" in parsed).toBe(false);
  });

  it.each([
    { name: "an order of 0", value: answer({ modules: [{ ...module0, order: 0 }] }) },
    { name: "estimated minutes of 200", value: answer({ learningPath: [{ ...step0, estimatedMinutes: 200 }] }) },
    { name: "no layers", value: answer({ layers: [] }) },
    { name: "an empty module title", value: answer({ modules: [{ ...module0, title: "   " }] }) },
    { name: "a missing one-liner", value: answer({ overview: { problemSolved: "p" } }) },
    { name: "a code snippet that is not text", value: answer({ learningPath: [{ ...step0, codeSnippet: 5 }] }) },
    { name: "a start line of 0", value: answer({ learningPath: [{ ...step0, startLine: 0 }] }) },
  ])("refuses $name", ({ value }) => {
    expect(PROJECT_MAP_ANSWER_SCHEMA.safeParse(value).success).toBe(false);
  });

  it("gives an unreadable order the default 1 and an unreadable estimate no value", () => {
    const parsed = PROJECT_MAP_ANSWER_SCHEMA.parse(
      answer({ modules: [{ ...module0, order: "first" }], learningPath: [{ ...step0, estimatedMinutes: "" }] }),
    );
    expect(parsed.modules[0]!.order).toBe(1);
    expect(parsed.learningPath[0]!.estimatedMinutes).toBeUndefined();
  });

  it.each([
    [3.9, 3],
    ["42abc", 42],
    [" -2", -2],
    ["x1", undefined],
    [Number.NaN, undefined],
    [null, undefined],
  ])("leadingInteger(%j) is %j", (value, expected) => {
    expect(leadingInteger(value)).toBe(expected);
  });
});

describe("paths the model writes", () => {
  it.each([
    ["src/a.ts", true],
    ["src\\a.ts", true],
    ["./src/a.ts", true],
    ["/etc/passwd", false],
    ["\\\\server\\share", false],
    ["C:\\Windows\\win.ini", false],
    ["~/.ssh/id_rsa", false],
    ["src/../../secret", false],
    ["..", false],
    ["file:///etc/passwd", false],
    ["", false],
  ])("%j may be read: %j", (path, expected) => {
    expect(isConfinedSourcePath(path)).toBe(expected);
  });

  it("drops absolute and climbing paths from key files, steps and key functions", () => {
    const parsed = PROJECT_MAP_ANSWER_SCHEMA.parse(
      answer({
        modules: [{ ...module0, keyFiles: ["src/core.ts", "/etc/passwd", "../outside.ts"] }],
        learningPath: [
          { ...step0, filePath: "../../etc/shadow", startLine: 1, endLine: 3 },
          { ...step0, id: "step-2", filePath: "src/core.ts", startLine: 2 },
        ],
        keyFunctions: [
          { name: "a", kind: "function", filePath: "/root/a.c", significance: "x" },
          { name: "b", kind: "function", filePath: "src/core.ts", significance: "y" },
        ],
      }),
    );
    const safe = dropUnconfinedPaths(parsed);
    expect(safe.modules[0]!.keyFiles).toEqual(["src/core.ts"]);
    expect(safe.learningPath[0]).not.toHaveProperty("filePath");
    expect(safe.learningPath[0]).not.toHaveProperty("startLine");
    expect(safe.learningPath[1]).toMatchObject({ filePath: "src/core.ts", startLine: 2 });
    expect(safe.keyFunctions.map((entry) => entry.name)).toEqual(["b"]);
  });

  it.each([
    ["src/a.ts", "src/a.ts"],
    ["src\\a.ts", "src/a.ts"],
    ["lib/a.ts", "src/a.ts"],
    ["b.ts", "b.ts"],
    ["nested/", undefined],
    ["ghost.ts", undefined],
  ])("resolveKeyFilePath(%j) is %j", (path, expected) => {
    expect(resolveKeyFilePath(["src/a.ts", "b.ts", "src/deep/b.ts"], path)).toBe(expected);
  });
});

function scan(fields: Partial<ProjectScanResult> = {}): ProjectScanResult {
  return {
    projectName: "demo",
    sourcePath: "/tmp/demo",
    sourceHash: "",
    fileCount: 10,
    totalLines: 500,
    languages: [],
    techStack: [],
    coreModules: [],
    entryFiles: [],
    sourceFiles: [],
    directoryTree: "demo/",
    dependencySummary: "",
    coreFileSummaries: [],
    scannedAt: "",
    ...fields,
  };
}

describe("the prompt's material", () => {
  it("picks entry files, core files, then module files, twelve at most", () => {
    const files = Array.from({ length: 20 }, (_, i) => `core/f${String(i).padStart(2, "0")}.rs`);
    const picked = pickMapSliceFiles(
      scan({
        entryFiles: ["src/main.rs"],
        coreFileSummaries: [{ path: "src/main.rs", lineCount: 1, preview: "" }, { path: "src/lib.rs", lineCount: 1, preview: "" }],
        coreModules: ["core", "corelib"],
        sourceFiles: ["corelib/x.rs", ...files],
      }),
    );
    expect(picked).toEqual(["src/main.rs", "src/lib.rs", ...files.slice(0, 10)]);
  });

  it.each([
    {
      language: "zh-CN",
      expected: {
        techStack: "未知",
        fileStats: "文件数: 10\n总行数: 500\n源码文件数: 2",
        dependencySummary: "无",
        coreFileSummaries: "无",
        slicedSourceCode: "（未提供源码切片）",
        depthMode: "标准深度",
      },
      block: "（暂无书籍大纲，请完全基于源码与扫描报告构建语义化项目地图。）",
    },
    {
      language: "en-US",
      expected: {
        techStack: "Unknown",
        fileStats: "Files: 10\nTotal Lines: 500\nSource Files: 2",
        dependencySummary: "None",
        coreFileSummaries: "None",
        slicedSourceCode: "(No source code slice provided)",
        depthMode: "Standard In-Depth",
      },
      block: "(No book outline available; build semantic project map entirely based on source code and scan results.)",
    },
    {
      language: "de-DE",
      expected: { techStack: "Unknown", depthMode: "standard" },
      block: "(No book outline available; build semantic project map entirely based on source code and scan results.)",
    },
  ])("fills the $language placeholders", ({ language, expected, block }) => {
    const values = projectMapPromptValues(
      scan({ sourceFiles: ["a", "b"] }),
      { depthMode: "standard", readerProfile: "experienced" },
      "",
      undefined,
      language,
    );
    expect(values).toMatchObject(expected);
    expect(values.bookContextBlock).toBe(block);
  });

  it("lists the book's chapters and first eight terms for chapter links", () => {
    const values = projectMapPromptValues(
      scan({
        techStack: ["Rust", "Tokio"],
        sourceFilesTotal: 99,
        coreFileSummaries: [{ path: "src/a.rs", lineCount: 12, preview: "fn a() {}" }],
      }),
      { depthMode: "deep", readerProfile: "beginner" },
      "L1: fn a() {}",
      {
        outline: { bookTitle: "B", summary: "", chapters: [{ id: "ch-01", order: 1, title: "T", summary: "", keyFiles: ["a", "b", "c", "d", "e"] }] },
        glossary: { terms: Array.from({ length: 10 }, (_, i) => ({ term: `t${i}`, definition: "", plainExplanation: "", firstChapterId: "" })) },
      },
      "zh-CN",
    );
    expect(values.techStack).toBe("Rust, Tokio");
    expect(values.fileStats.endsWith("源码文件数: 99")).toBe(true);
    expect(values.coreFileSummaries).toBe("### src/a.rs (12 lines)\nfn a() {}");
    expect(values.depthMode).toBe("完全深度架构");
    const lines = values.bookContextBlock.split("\n");
    expect(lines[0]).toBe("## 书籍关联（仅用于 learningPath.chapterId 跳转，禁止照抄为模块划分）");
    expect(lines).toContain("- ch-01 · keyFiles=a, b, c, d");
    expect(lines.at(-1)).toBe("- t7");
  });

  it.each([
    ["zh-CN", "demo 项目地图"],
    ["en-US", "demo Project Map"],
    ["fr-FR", "Carte du Projet demo"],
    ["ru-RU", "Карта архитектуры demo"],
    ["xx", "demo Project Map"],
  ])("titles a %s map %j", (language, expected) => {
    expect(projectMapTitleFor("demo", language)).toBe(expected);
  });

  it("takes the first language that is set", () => {
    expect(mapLanguage(undefined, "ja")).toBe("ja-JP");
    expect(mapLanguage("", "en")).toBe("en-US");
    expect(mapLanguage("zh-Hant", "en")).toBe("zh-TW");
  });
});
