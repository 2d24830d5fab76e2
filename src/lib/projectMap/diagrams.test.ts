// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ProjectMapLayer, ProjectMapLearningStep, ProjectMapModule } from "../../types";
import {
  architectureLayersDiagram,
  buildMapDiagrams,
  dataFlowDiagram,
  fileBaseName,
  learningPathDiagram,
  mermaidLabel,
  mermaidNodeId,
  moduleDependenciesDiagram,
} from "./diagrams";

function mod(id: string, fields: Partial<ProjectMapModule> = {}): ProjectMapModule {
  return { id, title: id, summary: "", coreFocus: "", keyFiles: [], dependsOn: [], order: 1, ...fields };
}

function step(id: string, title = id): ProjectMapLearningStep {
  return { id, title, kind: "module" };
}

describe("mermaidNodeId", () => {
  it.each([
    ["core", "core"],
    ["mod-0-src", "mod_0_src"],
    ["01-intro", "n_01_intro"],
    ["", "node"],
    ["a b.c", "a_b_c"],
    ["snake_case", "snake_case"],
  ])("%j gives %j", (text, expected) => {
    expect(mermaidNodeId(text)).toBe(expected);
  });

  it("keeps distinct non-ASCII ids apart, stably, with only safe characters", () => {
    const ids = ["模块一", "模块二", "模块三", "ユーザー", "😀", "😁", "mod-日志"].map(mermaidNodeId);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z_][A-Za-z0-9_]*$/);
    expect(mermaidNodeId("模块一")).toBe(ids[0]);
    // The readable part still follows the one-underscore-per-unit rule.
    expect(mermaidNodeId("模块一").startsWith("____")).toBe(true);
    expect(mermaidNodeId("mod-日志").startsWith("mod___")).toBe(true);
  });
});

describe("labels and file names", () => {
  it.each([
    ['Cache [beta] "fast"', "Cache （beta） 'fast'"],
    ["a<b>#c;d", "abcd"],
    ["  many \n\t spaces  ", "many spaces"],
    ["x".repeat(200), "x".repeat(96)],
    ["", ""],
    ["Read `dictSdsKeyCompare` in redis-cli", "Read dictSdsKeyCompare in redis-cli"],
    ["__init__ and a*b", "__init__ and a*b"],
  ])("mermaidLabel(%j) is %j", (text, expected) => {
    expect(mermaidLabel(text)).toBe(expected);
  });

  it.each([
    ["src\\core\\engine.rs", "engine.rs"],
    ["src/a.ts", "a.ts"],
    ["main.go", "main.go"],
    ["src/dir/", "src/dir/"],
  ])("fileBaseName(%j) is %j", (path, expected) => {
    expect(fileBaseName(path)).toBe(expected);
  });
});

describe("the four diagram texts", () => {
  it("draws layers with the first key file's base name and skips unknown or empty layers", () => {
    const modules = [mod("core", { title: "Core", keyFiles: ["src\\core\\engine.rs"] }), mod("ui", { title: "UI" })];
    const layers: ProjectMapLayer[] = [
      { id: "layer-core", name: "Core layer", description: "", moduleIds: ["core", "ghost", "ui"] },
      { id: "layer-ghost", name: "Ghost", description: "", moduleIds: ["ghost"] },
    ];
    expect(architectureLayersDiagram(layers, modules)).toBe(
      ['flowchart TB', '  subgraph layer_core["Core layer"]', '    core["Core · engine.rs"]', '    ui["UI"]', "  end"].join("\n"),
    );
    expect(architectureLayersDiagram([layers[1]!], modules)).toBe('flowchart TB\n  empty["暂无架构全景"]');
  });

  it("draws dependency nodes once, unknown dependencies by their id, then the edges", () => {
    const modules = [mod("api", { title: "API", dependsOn: ["db", "core"] }), mod("core", { title: "Core" })];
    expect(moduleDependenciesDiagram(modules)).toBe(
      [
        "flowchart LR",
        '  api["API"]',
        '  db["db"]',
        '  core["Core"]',
        "  db --> api",
        "  core --> api",
      ].join("\n"),
    );
    expect(moduleDependenciesDiagram([])).toBe('flowchart LR\n  empty["暂无模块依赖"]');
  });

  it("keeps two non-ASCII modules as two nodes with their own edge", () => {
    const modules = [mod("模块一", { title: "一" }), mod("模块二", { title: "二", dependsOn: ["模块一"] })];
    const lines = moduleDependenciesDiagram(modules).split("\n");
    const one = mermaidNodeId("模块一");
    const two = mermaidNodeId("模块二");
    expect(lines).toEqual(["flowchart LR", `  ${one}["一"]`, `  ${two}["二"]`, `  ${one} --> ${two}`]);
  });

  it.each([
    {
      name: "modules without dependencies are chained in order",
      modules: [mod("b", { order: 2, title: "B" }), mod("a", { order: 1, keyFiles: ["src/a.ts"] })],
      expected: ["flowchart LR", '  a["a.ts"]', '  b["B"]', "  a --> b"],
    },
    {
      name: "dependencies on unknown modules and on itself draw no edge",
      modules: [mod("a", { order: 1, dependsOn: ["db", "a"] })],
      expected: ["flowchart LR", '  a["a"]'],
    },
    {
      name: "known dependencies replace the chain",
      modules: [mod("a", { order: 1 }), mod("b", { order: 3 }), mod("c", { order: 2, dependsOn: ["a", "db"] })],
      expected: ["flowchart LR", '  a["a"]', '  c["c"]', '  b["b"]', "  a --> c"],
    },
    { name: "no modules", modules: [], expected: ["flowchart LR", '  empty["暂无数据流"]'] },
  ])("data flow: $name", ({ modules, expected }) => {
    expect(dataFlowDiagram(modules)).toBe(expected.join("\n"));
  });

  it.each([
    { count: 0, header: "flowchart LR" },
    { count: 4, header: "flowchart LR" },
    { count: 5, header: "flowchart TB" },
  ])("learning path of $count steps starts with $header", ({ count, header }) => {
    const steps = Array.from({ length: count }, (_, i) => step(`s${i + 1}`, `Step [${i + 1}]`));
    const lines = learningPathDiagram(steps).split("\n");
    expect(lines[0]).toBe(header);
    if (count === 0) expect(lines[1]).toBe('  empty["暂无学习路径"]');
    else {
      expect(lines[1]).toBe('  s1["1. Step （1）"]');
      expect(lines).toContain("  s1 --> s2");
      expect(lines.at(-1)).toBe(`  s${count - 1} --> s${count}`);
    }
  });

  it("builds all four texts, the learning path included", () => {
    const diagrams = buildMapDiagrams([], [mod("a")], [step("overview"), step("a")]);
    expect(Object.keys(diagrams).sort()).toEqual(["architectureLayers", "dataFlow", "learningPath", "moduleDependencies"]);
    expect(diagrams.learningPath).toBe('flowchart LR\n  overview["1. overview"]\n  a["2. a"]\n  overview --> a');
  });
});
