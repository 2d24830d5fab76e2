// @vitest-environment node
// The model's project map end to end: the stand-in model answers over real HTTP, the real back end
// slices, validates, reads and stores on a fixture tree in throwaway folders.

import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { startModelServer, type ModelServer } from "../../testing/modelServer.mjs";
import { servePageAssets } from "../../testing/promptAssets";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import type { LlmSettingsSource } from "../ai/settingsSource";
import { loadProjectMapForSource, scanProject } from "../backendClient";
import type { ProjectMap, ProjectScanResult } from "../../types";
import { mermaidNodeId } from "./diagrams";
import { generateProjectMap, generateProjectMapOrFallback } from "./generate";
import { translateProjectMap } from "./translate";

const TREE = {
  "src/main.rs": "mod engine;\n\nfn main() {\n    let e = engine::Engine::new();\n    e.run();\n}\n",
  "src/engine/mod.rs": [
    "pub struct Engine {",
    "    ticks: u32,",
    "}",
    "",
    "impl Engine {",
    "    pub fn new() -> Self {",
    "        Engine { ticks: 0 }",
    "    }",
    "",
    "    pub fn run(&self) {",
    "        let mut n = self.ticks;",
    "        n += 1;",
    "        println!(\"{}\", n);",
    "    }",
    "}",
    "",
  ].join("\n"),
  "src/store/cache.rs": "pub fn lookup(key: &str) -> Option<String> {\n    let _ = key;\n    None\n}\n",
  "README.md": "# demo\n",
};

const ANSWER = {
  overview: { oneLiner: "  A tiny engine.  ", problemSolved: "Shows a run loop.", summary: null },
  // Object-shaped lists, a string order, missing and invented key files, unsafe paths.
  layers: {
    "0": { id: "layer-core", name: "Core", description: "The engine", moduleIds: ["mod-engine", "模块一", "mod-ghost"] },
    "1": { id: "layer-none", name: "Nothing", description: "Only ghosts", moduleIds: "mod-ghost" },
  },
  modules: {
    "0": {
      id: "mod-engine",
      order: "2",
      title: "Engine",
      summary: "Runs ticks.",
      whyExists: "Keeps the loop in one place.",
      keyTakeaway: "The loop lives here.",
      coreFocus: "run",
      keyFiles: ["engine/mod.rs", "/etc/passwd", "src/main.rs"],
      dependsOn: ["模块一"],
    },
    "1": {
      id: "模块一",
      order: 1,
      title: "缓存",
      summary: "Looks things up.",
      whyExists: "Speed.",
      keyTakeaway: "Cache.",
      coreFocus: "lookup",
      keyFiles: ["does/not/exist.rs", "../outside.rs"],
      dependsOn: [],
    },
  },
  learningPath: [
    { id: "step-1", title: "Start", kind: "entry", whyFirst: "Entry first", filePath: "../../etc/shadow", startLine: 1, endLine: 3 },
    { id: "step-2", title: "Engine", kind: "module", reason: "The core", filePath: "src/engine/mod.rs", startLine: "10", endLine: 14 },
  ],
  concepts: [
    { term: "tick", moduleId: "mod-engine", explanation: "One turn." },
    { term: "ghost", moduleId: "mod-ghost", explanation: "Nobody." },
  ],
  keyFunctions: [
    { name: "Engine::run", kind: "method", filePath: "engine/mod.rs", significance: "The loop." },
    { name: "lookup", kind: "function", filePath: "src/store/cache.rs", significance: "Cache read." },
    { name: "nowhere", kind: "function", filePath: "src/main.rs", significance: "Not in the file." },
    { name: "secret", kind: "function", filePath: "/etc/passwd", significance: "Never read." },
  ],
  diagrams: { architectureLayers: "graph TD; evil", moduleDependencies: "x", dataFlow: "y" },
};

let model: ModelServer;
let backend: RealBackend;
let restoreFetch: () => void;
let tree: string;
let scan: ProjectScanResult;
let settings: LlmSettingsSource;

beforeAll(async () => {
  model = await startModelServer();
});
afterAll(() => model.close());

describeWithRealBackend("the model's project map on a real tree", () => {
  beforeEach(async () => {
    model.reset();
    backend = await installRealBackend();
    restoreFetch = servePageAssets();
    // The model configuration is handed over directly: the session's keyring is shared by every
    // test file running at the same time, and a stored configuration would leak into theirs.
    settings = {
      getLlmConfig: async () => ({
        activeProviderId: "custom",
        providers: { custom: { providerId: "custom", apiKey: "", baseUrl: `${model.origin}/v1`, model: "stand-in-chat", customModels: [] } },
      }),
      getApiKey: async () => "",
    };
    tree = await backend.makeSourceTree("demo", TREE);
    scan = await scanProject(tree, "zh-CN");
  });
  afterEach(async () => {
    restoreFetch();
    await backend.cleanup();
  });

  it("repairs the answer, locates key functions, rebuilds the diagrams and stores the map", async () => {
    model.script("chat", { kind: "text", text: JSON.stringify(ANSWER) });
    const map = await generateProjectMap({ scan, targetLanguage: "en-US", settings });

    expect(map).toMatchObject({ version: 1, mapSource: "ai", promptVersion: "project-map-v3", language: "en-US" });
    expect(map.overview).toMatchObject({ projectName: "demo", bookTitle: "demo Project Map", oneLiner: "A tiny engine.", summary: "A tiny engine." });
    // Key files: the near miss found by name, the absolute path gone, the module without a real
    // file given the first slice files.
    const engine = map.modules.find((m) => m.id === "mod-engine")!;
    expect(engine).toMatchObject({ order: 2, keyFiles: ["src/engine/mod.rs", "src/main.rs"] });
    const cache = map.modules.find((m) => m.id === "模块一")!;
    expect(cache.keyFiles.length).toBeGreaterThan(0);
    expect(cache.keyFiles.every((file) => scan.sourceFiles.includes(file))).toBe(true);
    expect(cache.keyFiles).toContain("src/main.rs");
    // Layers and concepts keep only modules of the answer.
    expect(map.layers).toEqual([{ id: "layer-core", name: "Core", description: "The engine", moduleIds: ["mod-engine", "模块一"] }]);
    expect(map.conceptDistribution).toEqual([{ term: "tick", chapterId: "mod-engine", chapterTitle: "Engine" }]);
    // The step that pointed outside the tree lost its file; the other kept its coerced lines.
    expect(map.learningPath[0]).not.toHaveProperty("filePath");
    expect(map.learningPath[0]!.reason).toBe("Entry first");
    expect(map.learningPath[1]).toMatchObject({ filePath: "src/engine/mod.rs", startLine: 10, endLine: 14, reason: "The core" });
    // Key functions located in their files by the back end's reads.
    expect(map.keyFunctions.map((f) => [f.name, f.filePath, f.startLine, f.endLine])).toEqual([
      ["Engine::run", "src/engine/mod.rs", 10, 14],
      ["lookup", "src/store/cache.rs", 1, 4],
    ]);
    // The model's own diagrams are discarded; the rebuilt ones keep the non-ASCII module apart.
    expect(map.diagrams.architectureLayers).not.toContain("evil");
    expect(map.diagrams.moduleDependencies).toContain(`${mermaidNodeId("模块一")} --> mod_engine`);
    expect(map.diagrams.learningPath).toContain('step_1["1. Start"]');

    const stored = await loadProjectMapForSource(tree, undefined, "zh-CN");
    expect(stored).toEqual(map);
    // The unsafe paths never reached the back end.
    const sent = JSON.stringify(backend.calls.map((call) => call.args));
    expect(sent).not.toContain("/etc/passwd");
    expect(sent).not.toContain("../outside.rs");
    expect(sent).not.toContain("/etc/shadow");

    const request = model.requests.find((r) => r.route === "chat")!;
    const messages = request.body!.messages as { role: string; content: string }[];
    expect(messages.find((m) => m.role === "user")!.content).toContain("Files: ");
    expect(request.body!.temperature).toBe(0.25);
  });

  it("answers and stores the heuristic map when the model fails", async () => {
    // A refusal the client does not retry (a 5xx would be retried with back-off).
    model.setDefault("chat", { kind: "status", status: 401, body: "invalid key" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const map = await generateProjectMapOrFallback({ scan, targetLanguage: "zh-CN", settings });
    expect(map.mapSource).toBe("scan-heuristic");
    expect(map.promptVersion).toBeUndefined();
    expect(warn).toHaveBeenCalledWith("AI project map generation failed, falling back to scan heuristic:", expect.anything());
    expect((await loadProjectMapForSource(tree, undefined, "zh-CN"))?.mapSource).toBe("scan-heuristic");
    warn.mockRestore();
  });

  it("merges a translation by id and stores it", async () => {
    model.script("chat", { kind: "text", text: JSON.stringify(ANSWER) });
    const map: ProjectMap = await generateProjectMap({ scan, targetLanguage: "en-US", settings });
    model.script("chat", {
      kind: "text",
      text: JSON.stringify({
        overview: { oneLiner: "一个小引擎。" },
        layers: [{ id: "layer-core", name: "核心层" }],
        modules: [{ id: "mod-engine", title: "引擎", summary: "运行节拍。" }],
        learningPath: [{ id: "step-2", title: "引擎" }],
        keyFunctions: [{ name: "lookup", significance: "读缓存。" }],
      }),
    });
    const translated = await translateProjectMap(map, "zh-CN", tree, undefined, settings);
    expect(translated.language).toBe("zh-CN");
    expect(translated.overview).toMatchObject({ bookTitle: "demo 项目地图", oneLiner: "一个小引擎。", problemSolved: "Shows a run loop." });
    expect(translated.modules.map((m) => m.title)).toEqual(["引擎", "缓存"]);
    expect(translated.learningPath.map((s) => s.title)).toEqual(["Start", "引擎"]);
    expect(translated.keyFunctions.map((f) => f.significance)).toEqual(["The loop.", "读缓存。"]);
    expect(translated.diagrams.architectureLayers).toContain('layer_core["核心层"]');
    expect(await loadProjectMapForSource(tree, undefined, "zh-CN")).toEqual(translated);
  });
});
