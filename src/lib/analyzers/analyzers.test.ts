import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { ProjectScanResult } from "../../types";
import { scanProject } from "../backend/wrappers";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import {
  archetypeProfile,
  classifyDirectoryLayers,
  detectProjectArchetype,
  extractProjectBrief,
  generateAdaptiveParagraphs,
  generateProjectTopics,
  isNoiseSourceFile,
  keywordArchetype,
  parseCargoToml,
  parsePackageJson,
  parseReadme,
  pickExistingFile,
  topicChapterCount,
} from ".";

describe("pickExistingFile", () => {
  const files = ["src/topology/topo.ccx", "src/graph/topo.cc", "lib/core/engine.ts", "app/main.rs", "xmain.rs"];
  it.each([
    ["a whole-name suffix beats an earlier containing path", ["topo.cc"], "src/graph/topo.cc"],
    ["candidates are tried in order", ["engine.ts", "topo.cc"], "lib/core/engine.ts"],
    ["a folder boundary match before a bare contains", ["core"], "lib/core/engine.ts"],
    ["an exact file before a longer name ending the same way", ["main.rs"], "app/main.rs"],
    ["a bare contains when nothing else matches", ["ngine"], "lib/core/engine.ts"],
    ["the default when nothing matches", ["absent.go"], "src/index.ts"],
  ])("%s", (_, candidates, expected) => {
    expect(pickExistingFile(files, candidates, "src/index.ts")).toBe(expected);
  });
});

describe("isNoiseSourceFile", () => {
  it.each([
    ["tests/unit.rs", true],
    ["src/test/helper.ts", true],
    [".github/workflows/ci.yml", true],
    ["docs\\guide.ts", true],
    ["package.json", true],
    ["Cargo.toml", true],
    ["src/latest/main.ts", false],
    ["src/contest.rs", false],
  ])("%s → %s", (path, noise) => expect(isNoiseSourceFile(path)).toBe(noise));
});

describe("project files", () => {
  it.each([
    ["a README with a badge line, a quote and a long paragraph",
      "# ![logo](x.png) **Fast** `kv`\n[![ci](b.svg)](ci)\n> A tiny store\n\nThis paragraph explains what the store does in detail.\nIt keeps everything.\nAnd one more line here ok.\n## Usage\nignored text that is long enough",
      { title: "Fast kv", summary: "A tiny store This paragraph explains what the store does in detail." }],
    ["short lines and links are skipped", "# Tool\nshort\nhttps://example.com/very/long/address\n[See the docs](x) for everything you need", { title: "Tool", summary: "See the docs for everything you need" }],
    ["no title", "just text\nmore", {}],
  ])("parseReadme: %s", (_, text, expected) => {
    expect(parseReadme(text)).toEqual(expected);
  });

  it.each([
    ['{"name":" kv ","description":"A store "}', { name: "kv", description: "A store" }],
    ['{"name":1}', {}],
    ["{broken", undefined],
  ])("parsePackageJson %s", (text, expected) => expect(parsePackageJson(text)).toEqual(expected));

  it("parseCargoToml reads only the package section", () => {
    const text = '[workspace]\nname = "outer"\n[package]\nname = "inner"\ndescription = "Fast things"\n[dependencies]\ndescription = "no"';
    expect(parseCargoToml(text)).toEqual({ name: "inner", description: "Fast things" });
  });
});

describe("topicChapterCount", () => {
  it.each([
    [2, 5, 7],
    [undefined, 4, 5],
    [6, 1, 6],
    [undefined, 3, 4],
    [undefined, 1, 3],
  ])("minimum %s, complexity %s → %s", (min, score, chapters) => {
    expect(topicChapterCount({ complexityScore: score, minChaptersNeeded: min })).toBe(chapters);
  });
});

const FIXTURES = {
  reactApp: {
    "package.json": JSON.stringify({ name: "shop-front", description: "Storefront pages", dependencies: { react: "18.0.0", "react-dom": "18.0.0" } }),
    "src/main.tsx": "export function main() {}\n",
    "src/App.tsx": "export function App() { return null; }\n",
    "src/components/Cart.tsx": "export function Cart() { return null; }\n",
    "src/api/client.ts": "export async function fetchCart() {}\n",
  },
  reactivityKernel: {
    "package.json": JSON.stringify({ name: "vue-lite" }),
    "src/reactivity/reactive.ts": "export function reactive(target: object) { return target; }\n",
    "src/reactivity/effect.ts": "export function effect(fn: () => void) { fn(); }\n",
    "src/runtime/renderer.ts": "export function createRenderer() {}\n",
  },
  "nccl-lite": {
    "src/collectives/all_reduce.cc": "int allReduce() { return 0; }\n",
    "src/graph/topo.cc": "int topo() { return 0; }\n",
    "src/init.cc": "int init() { return 0; }\n",
    "src/include/nccl.h": "int ncclInit();\n",
  },
  plainRust: {
    "Cargo.toml": '[package]\nname = "kvstore"\ndescription = "A small key-value store"\n',
    "src/main.rs": "pub fn main() {}\n",
    "src/storage/db.rs": "pub struct Db;\npub fn open() {}\n",
    "src/error.rs": "pub enum Error { Io }\n",
    "tests/smoke.rs": "fn t() {}\n",
  },
  onlyData: {
    "README.md": "# Notes\n",
    "data/config.json": "{}\n",
  },
} satisfies Record<string, Record<string, string>>;

describeWithRealBackend("local analyzers over real scans", () => {
  let backend: RealBackend;
  const scans = new Map<string, ProjectScanResult>();
  const scanOf = (name: string): ProjectScanResult => {
    const found = scans.get(name);
    if (!found) throw new Error(`no scan of ${name}`);
    return found;
  };
  beforeAll(async () => {
    backend = await installRealBackend();
    for (const [name, files] of Object.entries(FIXTURES)) {
      scans.set(name, await scanProject(await backend.makeSourceTree(name, files), "zh-CN"));
    }
  }, 60_000);
  afterAll(async () => {
    await backend?.cleanup();
  });

  it.each([
    ["reactApp", "GENERAL"],
    ["reactivityKernel", "FRONTEND_REACTIVITY"],
    ["nccl-lite", "GPU_COMM"],
    ["plainRust", "GENERAL"],
  ])("%s is the %s archetype", (name, type) => {
    expect(detectProjectArchetype(scanOf(name))).toBe(type);
  });

  it("a stack listing React alone never gets the reactive-kernel description", () => {
    const scan = scanOf("reactApp");
    // The keyword guess would say reactivity; the files say otherwise, and the brief follows the files.
    expect(keywordArchetype({ ...scan, techStack: [...scan.techStack, "React"] })).toBe("FRONTEND_REACTIVITY");
    const brief = extractProjectBrief({ ...scan, techStack: [...scan.techStack, "React"] }, null, {
      packageJson: JSON.stringify({ name: "shop-front", description: "Storefront pages" }),
    });
    const kernel = archetypeProfile(scanOf("reactivityKernel"));
    expect(brief.headline).not.toBe(kernel.headline);
    expect(brief.coreFunctions.map((f) => f.name)).not.toContain(kernel.coreFunctions[0]?.name);
    expect(brief.functionalSummary).toContain("Storefront pages");
    expect(brief.title).toBe("shop-front 架构与功能透视概览");
  });

  it("a general brief names only what the scan found", () => {
    const scan = scanOf("plainRust");
    const brief = extractProjectBrief(scan, null, { cargoToml: FIXTURES.plainRust["Cargo.toml"] as string });
    expect(brief.title).toBe("kvstore 架构与功能透视概览");
    expect(brief.functionalSummary).toContain("A small key-value store");
    expect(brief.metrics).toEqual({ totalFiles: scan.fileCount, totalLines: scan.totalLines, primaryLanguage: scan.languages[0]?.language });
    const mentioned = brief.coreFunctions.flatMap((f) => f.keyFiles ?? []);
    for (const file of mentioned) expect(scan.sourceFiles).toContain(file);
    expect(brief.keyModuleDetails.every((d) => !d.path.startsWith("tests/"))).toBe(true);
  });

  it("a project without README or manifests still gets a brief", () => {
    const brief = extractProjectBrief(scanOf("nccl-lite"), null, {});
    expect(brief.title).toContain(scanOf("nccl-lite").projectName);
    expect(brief.coreFunctions).toHaveLength(8);
    expect(brief.architectureLayers.length).toBeGreaterThan(0);
    expect(brief.keyModuleDetails.map((d) => d.path)).toContain("src/include/nccl.h");
    expect(brief.keyModuleDetails.find((d) => d.path === "src/include/nccl.h")?.role).toBe("对外公共接口声明与核心常量定义");
  });

  it("paragraph files and anchors come from the project's own files", () => {
    for (const name of ["reactApp", "plainRust", "nccl-lite", "reactivityKernel"]) {
      const scan = scanOf(name);
      const paragraphs = generateAdaptiveParagraphs(scan);
      expect(paragraphs.map((p) => p.dimension)).toEqual(["function", "workflow", "structure", "boundary", "primitive"]);
      for (const p of paragraphs) {
        for (const file of p.keyFiles) expect(scan.sourceFiles).toContain(file);
        expect(new Set(p.keyFiles).size, `${name} ${p.id} names a file twice: ${p.keyFiles.join(", ")}`).toBe(p.keyFiles.length);
        for (const anchor of p.factAnchors) expect(scan.sourceFiles).toContain(anchor.path);
      }
    }
    const rust = generateAdaptiveParagraphs(scanOf("plainRust"));
    expect(rust[3]?.keyFiles).toEqual(["src/error.rs"]);
    // The manifest is never chosen as the entry the first paragraph describes.
    const entry = rust[0]?.factAnchors[0]?.path ?? "";
    expect(entry).toMatch(/^src\/.*\.rs$/);
    expect(rust[0]?.content).toContain(`\`${entry.split("/").pop()}\``);
  });

  it("a project of only data files falls back to src/index.ts for paragraphs and uses all files for topics", () => {
    const scan = scanOf("onlyData");
    const paragraphs = generateAdaptiveParagraphs(scan);
    expect(paragraphs[0]?.factAnchors[0]?.path).toBe("src/index.ts");
    const topics = generateProjectTopics(scan);
    expect(topics[0]?.id).toBe("topic-core-domain");
    expect(topics[0]?.sourceFiles.length).toBeGreaterThan(0);
    for (const file of topics[0]?.sourceFiles ?? []) expect(scan.sourceFiles).toContain(file);
  });

  it.each([
    ["reactApp", ["topic-core-domain", "topic-ipc-contract", "topic-ui-presentation"]],
    ["plainRust", ["topic-core-domain", "topic-persistence-engine", "topic-safety-boundary"]],
  ])("topics of %s", (name, ids) => {
    const topics = generateProjectTopics(scanOf(name));
    expect(topics.map((t) => t.id)).toEqual(ids);
    const storage = topics.find((t) => t.id === "topic-persistence-engine");
    if (storage) expect(storage.sourceFiles).toEqual(["src/storage/db.rs"]);
  });

  it("directory layers count the non-noise files", () => {
    const layers = classifyDirectoryLayers(scanOf("reactApp").sourceFiles);
    const total = layers.reduce((sum, layer) => sum + layer.count, 0);
    expect(total).toBe(scanOf("reactApp").sourceFiles.filter((f) => !isNoiseSourceFile(f)).length);
    expect(layers.find((l) => l.id === "presentation")?.files).toEqual(["src/components/Cart.tsx"]);
  });
});

describe("topics without topical files", () => {
  it("a project with no core modules gets the core topic plus a fallback for src", () => {
    const scan = { projectName: "x", sourcePath: "/x", sourceFiles: ["a/b.zz", "a/c.zz"], entryFiles: [], coreModules: [], coreFileSummaries: [] } as unknown as ProjectScanResult;
    expect(generateProjectTopics(scan).map((t) => [t.id, t.title.split(" ")[0]])).toEqual([
      ["topic-core-domain", "核心业务处理引擎与领域数据计算管线"],
      ["topic-fallback-1", "src"],
    ]);
  });
});
