// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ProjectMap, ProjectMapModule } from "../../types";
import {
  firstSentence,
  groupModulesIntoBands,
  isMapLanguageMismatched,
  listedKeyFunctions,
  moduleRelations,
  normalizeMapForDisplay,
  UNLAYERED_BAND_ID,
} from "./display";
import { mergeProjectMapTranslation } from "./translate";
import { emptyProjectMap } from "../../testing/projectMaps";

function mod(id: string, fields: Partial<ProjectMapModule> = {}): ProjectMapModule {
  return { id, title: id, summary: "", coreFocus: "", keyFiles: [], dependsOn: [], order: 1, ...fields };
}

const map = emptyProjectMap;

describe("firstSentence", () => {
  it.each([
    ["  先读入口。再读核心。 ", 48, "先读入口。"],
    ["Line one\nLine two", 48, "Line one"],
    ["。开头就是句号", 48, "。开头就是句号"],
    ["abcdefghij", 5, "abcd…"],
    ["   ", 10, ""],
    ["没有标点的一句话", 48, "没有标点的一句话"],
  ])("%j cut at %d is %j", (text, max, expected) => {
    expect(firstSentence(text, max)).toBe(expected);
  });
});

describe("normalizeMapForDisplay", () => {
  it("fills absent texts only", () => {
    const shown = normalizeMapForDisplay(
      map({
        overview: { projectName: "p", bookTitle: "b", summary: "项目目标：**让读者读懂代码** 项目目标 之后。", techStack: [] },
        modules: [mod("a", { summary: "它负责调度。其余略。", coreFocus: "看调度" }), mod("b", { whyExists: "", keyTakeaway: "" })],
        learningPath: [
          { id: "s1", title: "入口", kind: "entry", reason: "先看入口" },
          { id: "s2", title: "核心", kind: "module", whyFirst: "", afterReading: "" },
          { id: "s3", title: "调度", kind: "module" },
        ],
      }),
    );
    expect(shown.overview.oneLiner).toBe("项目目标：**让读者读懂代码** 项目目标 之后。");
    expect(shown.overview.problemSolved).toBe("让读者读懂代码");
    expect(shown.modules[0]).toMatchObject({ whyExists: "看调度", keyTakeaway: "它负责调度。" });
    expect(shown.modules[1]).toMatchObject({ whyExists: "", keyTakeaway: "" });
    expect(shown.learningPath.map((s) => s.whyFirst)).toEqual(["先看入口", "", "第 3 步：建立理解调度的基础"]);
    expect(shown.learningPath[2]!.afterReading).toBe("理解 调度 在整体架构中的位置与职责");
    expect(shown.learningPath[1]!.afterReading).toBe("");
  });

  it("takes the problem from the first sentence when the summary names no goal", () => {
    const shown = normalizeMapForDisplay(map({ overview: { projectName: "p", bookTitle: "b", summary: "A small tool.\nMore.", techStack: [] } }));
    expect(shown.overview.problemSolved).toBe("A small tool.");
  });
});

describe("bands", () => {
  it("groups by layer in order, sorts by order, repeats shared modules and collects the rest", () => {
    const modules = [mod("a", { order: 3 }), mod("b", { order: 1 }), mod("c", { order: 2 }), mod("d", { order: 5 }), mod("e", { order: 4 })];
    const bands = groupModulesIntoBands(
      [
        { id: "l1", name: "One", description: "x", moduleIds: ["a", "b", "ghost"] },
        { id: "l2", name: "Empty", description: "", moduleIds: ["ghost"] },
        { id: "l3", name: "Two", description: "", moduleIds: ["a"] },
      ],
      modules,
    );
    expect(bands.map((band) => [band.id, band.name, band.modules.map((m) => m.id)])).toEqual([
      ["l1", "One", ["b", "a"]],
      ["l3", "Two", ["a"]],
      [UNLAYERED_BAND_ID, "其他模块", ["c", "e", "d"]],
    ]);
    expect(bands[2]!.description).toBe("未归入分层");
  });

  it("finds upstream and downstream modules", () => {
    const modules = [mod("a"), mod("b", { dependsOn: ["a"] }), mod("c", { dependsOn: ["b"] })];
    const { upstream, downstream } = moduleRelations(modules, "b");
    expect([...upstream]).toEqual(["a"]);
    expect([...downstream]).toEqual(["c"]);
  });

  it("lists only located key functions", () => {
    const entry = { name: "f", kind: "function", filePath: "a", chapterIds: [], factCount: 0 };
    const listed = listedKeyFunctions([
      { ...entry, startLine: 1, endLine: 1 },
      { ...entry, name: "g", startLine: 1, endLine: 9 },
    ]);
    expect(listed.map((f) => f.name)).toEqual(["g"]);
  });
});

describe("language mismatch", () => {
  it.each([
    { name: "Chinese summary in English", interfaceLanguage: "en-US", fields: { overview: { projectName: "p", bookTitle: "", summary: "调度器", techStack: [] } }, expected: true },
    { name: "Chinese module title in English", interfaceLanguage: "en-US", fields: { modules: [mod("a", { title: "入口" })] }, expected: true },
    { name: "English map in English", interfaceLanguage: "en-US", fields: { language: "zh-CN" }, expected: false },
    { name: "English map in Chinese", interfaceLanguage: "zh-CN", fields: { language: "en-US" }, expected: true },
    { name: "Traditional map in Chinese", interfaceLanguage: "zh-CN", fields: { language: "zh-TW" }, expected: false },
    { name: "map without language in Chinese", interfaceLanguage: "zh-TW", fields: {}, expected: false },
    { name: "Japanese map in Japanese", interfaceLanguage: "ja-JP", fields: { language: "ja-JP", modules: [mod("a", { title: "入口処理" })] }, expected: false },
    { name: "Chinese map in Japanese", interfaceLanguage: "ja-JP", fields: { language: "zh-CN", modules: [mod("a", { title: "入口" })] }, expected: true },
  ])("$name: $expected", ({ interfaceLanguage, fields, expected }) => {
    expect(isMapLanguageMismatched(map(fields as Partial<ProjectMap>), interfaceLanguage)).toBe(expected);
  });
});

describe("translation merge", () => {
  it("merges by id and name, keeps what the answer leaves out, and rebuilds the diagrams", () => {
    const original = map({
      language: "zh-CN",
      overview: { projectName: "demo", bookTitle: "demo 项目地图", summary: "摘要", oneLiner: "一句话", techStack: [] },
      layers: [{ id: "l1", name: "核心层", description: "描述", moduleIds: ["a", "b"] }],
      modules: [mod("a", { title: "入口", summary: "入口模块", coreFocus: "看入口" }), mod("b", { title: "核心", summary: "核心模块" })],
      learningPath: [{ id: "s1", title: "第一步", kind: "entry", reason: "原因" }],
      keyFunctions: [{ name: "main", kind: "function", filePath: "a.c", startLine: 2, endLine: 5, chapterIds: [], factCount: 0, significance: "入口函数" }],
    });
    const merged = mergeProjectMapTranslation(
      original,
      {
        overview: { summary: "Summary" },
        layers: [{ id: "l1", name: "Core layer" }],
        modules: [
          { id: "a", title: "Entry (first)", summary: "first" },
          { id: "a", title: "Entry", summary: "Entry module", coreFocus: "Read the entry" },
          { id: "ghost", title: "Ghost", summary: "" },
        ],
        learningPath: [{ id: "s1", title: "Step one", goals: ["Goal"] }],
        keyFunctions: [{ name: "main", significance: "Entry point" }],
      },
      "en-US",
    );
    expect(merged.language).toBe("en-US");
    expect(merged.overview).toMatchObject({ bookTitle: "demo Project Map", summary: "Summary", oneLiner: "一句话" });
    expect(merged.layers[0]).toMatchObject({ name: "Core layer", description: "描述" });
    expect(merged.modules[0]).toMatchObject({ title: "Entry", summary: "Entry module", coreFocus: "Read the entry" });
    expect(merged.modules[1]).toMatchObject({ title: "核心", summary: "核心模块" });
    expect(merged.learningPath[0]).toMatchObject({ title: "Step one", reason: "原因", goals: ["Goal"] });
    expect(merged.keyFunctions[0]!.significance).toBe("Entry point");
    expect(merged.diagrams.architectureLayers).toContain('subgraph l1["Core layer"]');
    expect(merged.diagrams.architectureLayers).toContain('a["Entry"]');
    expect(merged.diagrams.learningPath).toContain('s1["1. Step one"]');
    expect(original.modules[0]!.title).toBe("入口");
  });
});
