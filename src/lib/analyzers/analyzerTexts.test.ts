// The local brief speaks the interface language: its fixed sentences come from the catalogue (the
// zh-CN wording exactly as the reference), the project's own names, paths and counts as written.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { MESSAGE_TABLES } from "../../i18n/catalogue";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { ProjectScanResult } from "../../types";
import { SAMPLE_SOURCE_PATH } from "../backend/sample/sampleIds";
import { archetypeProfile, classifyDirectoryLayers, extractProjectBrief, generateAdaptiveParagraphs, generateProjectTopics, GENERIC_PARAGRAPH_TITLES } from ".";

withInterfaceLanguage("zh-CN");
beforeAll(() => i18next.loadLanguages(["en-US"]));
afterAll(() => i18next.changeLanguage("zh-CN"));

const HAN = /[\u4e00-\u9fff]/;

const scan: ProjectScanResult = {
  projectName: "ledger",
  sourcePath: "/work/ledger",
  sourceHash: "0".repeat(64),
  fileCount: 3,
  totalLines: 12345,
  languages: [{ language: "TypeScript", lineCount: 9876 } as ProjectScanResult["languages"][number]],
  techStack: ["Node"],
  coreModules: ["src/core"],
  entryFiles: ["src/main.ts"],
  sourceFiles: ["src/main.ts", "src/core/book.ts", "src/views/Page.tsx", "README.md"],
  directoryTree: "",
  dependencySummary: "",
  coreFileSummaries: [],
  scannedAt: "2026-01-01T00:00:00Z",
};

/** Every text in a record, deeply. */
function textsOf(value: unknown): string[] {
  if (typeof value === "string") return [value];
  if (Array.isArray(value)) return value.flatMap(textsOf);
  if (value && typeof value === "object") return Object.values(value).flatMap(textsOf);
  return [];
}

describe("the local brief in the interface language", () => {
  const cases = [
    ["title", (language: string) => extractProjectBrief(scan, null, {}, language).title, "ledger 架构与功能透视概览", "ledger: architecture and features at a glance"],
    [
      "structural summary",
      (language: string) => extractProjectBrief(scan, null, {}, language).structuralSummary,
      "全工程共由 3 个源文件组织构建，代码规模约 12,345 行，主导语言为 TypeScript（代码行数占比约 80%）。各层自上而下单向依赖，界面、业务与底层支撑彼此解耦。",
      "The project has 3 source files and about 12,345 lines of code; the main language is TypeScript (about 80% of the lines). Each layer depends only on the layers below it, keeping the interface, the business logic and the low-level support apart.",
    ],
    [
      "summary from the manifest",
      (language: string) => extractProjectBrief(scan, null, { packageJson: '{"name":"ledger","description":"Double-entry books"}' }, language).functionalSummary,
      "《ledger》：Double-entry books。全工程由 3 个源文件组织构建，面向该领域的痛点提供系统化的高效解决方案。",
      "ledger: Double-entry books. The project is built from 3 source files and offers a systematic, efficient answer to its field's pain points.",
    ],
    [
      "directory layers",
      (language: string) => extractProjectBrief(scan, null, {}, language).architectureLayers.join(" | "),
      "01 核心通信算子与领域运算引擎 (book.ts 等 1 个源文件，占比 33%) | 02 交互呈现与工作台视图层 (Page.tsx 等 1 个源文件，占比 33%) | 03 公共基础库与系统支撑原语 (main.ts 等 1 个源文件，占比 33%)",
      "01 Core operations and domain engine (book.ts and more; source files: 1, 33%) | 02 User interface and views (Page.tsx and more; source files: 1, 33%) | 03 Shared libraries and support code (main.ts and more; source files: 1, 33%)",
    ],
    [
      "map layers",
      (language: string) =>
        extractProjectBrief(scan, { layers: [{ name: "Ledger core", description: "Posting rules" }] } as never, {}, language).architectureLayers[0],
      "01 Ledger core：Posting rules",
      "01 Ledger core: Posting rules",
    ],
    ["key module roles", (language: string) => extractProjectBrief(scan, null, {}, language).keyModuleDetails.map((detail) => detail.role).join(" | "), "系统核心业务实现模块 | 系统核心业务实现模块", "Core implementation module | Core implementation module"],
    [
      "scan-only profile",
      (language: string) => {
        const profile = archetypeProfile(scan, language);
        return [profile.problemSolved, ...profile.workflowSteps.map((step) => `${step.title}: ${step.description}`), profile.coreFunctions[0]!.description].join(" | ");
      },
      "以下内容仅来自对源码的本地扫描：主语言 TypeScript，3 个源文件。 | 入口: 入口文件：src/main.ts。 | 核心目录: 核心目录：src/core。 | 依赖: 扫描未发现依赖清单。 | 规模: 3 个源文件，约 12345 行。 | 目录 src/core 含 1 个源文件。",
      "What follows comes only from a local scan of the source: main language TypeScript, 3 source files. | Entry: Entry files: src/main.ts. | Core folders: Core folders: src/core. | Dependencies: The scan found no dependency list. | Size: 3 source files, about 12345 lines. | Source files in src/core: 1.",
    ],
  ] as const;

  it.each(cases)("%s", (_name, build, chinese, english) => {
    expect(build("zh-CN")).toBe(chinese);
    expect(build("en-US")).toBe(english);
  });

  it.each([
    ["zh-CN", "第 1 段 · 入口拓扑与系统核心功能定义", "### 🎯 一、概念本质与系统定位（让不懂的人一眼看透）\n\n这是一个以 TypeScript 为主的工程，入口位于 `main.ts`，从这里完成环境初始化并把控制权交给核心模块。\n\n---\n\n### 🔍 二、核心功能全景（系统对外交付什么能力？）\n\n入口导出的 `main`、`bootstrap` 是对外能力的起点，`book.ts` 提供第二个入口。", "系统主入口与环境初始化"],
    ["en-US", "Paragraph 1 · Entry points and what the system does", "### 🎯 1. What it is and where it stands (at a glance)\n\nThis is mainly a TypeScript project. Its entry point is `main.ts`, which sets up the environment and hands control to the core modules.\n\n---\n\n### 🔍 2. What it offers (which capabilities does it deliver?)\n\n`main`, `bootstrap`, exported by the entry point, are where its capabilities start; `book.ts` is a second entry point.", "Main entry and environment setup"],
  ])("the first paragraph in %s", (language, title, content, label) => {
    const first = generateAdaptiveParagraphs(scan, language)[0]!;
    expect([first.title, first.content, first.factAnchors[0]!.label]).toEqual([title, content, label]);
  });

  it.each([
    [
      "zh-CN",
      ["核心业务处理引擎与领域数据计算管线 (Core Business Engine & Domain Pipeline)", "核心引擎", "承载核心业务规则与数据处理管线"],
      "### 🎯 一、业务使命与核心定位\n\n承载核心业务规则与数据处理管线。\n\n### ⚙️ 二、核心架构与运行机理\n\n1. 相关源文件：`src/core/book.ts`。\n2. 从入口符号开始阅读，沿调用关系向下展开。\n3. 对照源码核实每一处职责划分。",
      ["ledger 业务领域与核心功能实现 (ledger Subsystem & Domain Model)", "核心基石", "ledger 子系统领域算法与外部接口实现"],
    ],
    [
      "en-US",
      ["Core Business Engine & Domain Pipeline", "Core engine", "Holds the core business rules and the data processing pipeline"],
      "### 🎯 1. Mission and place in the system\n\nHolds the core business rules and the data processing pipeline.\n\n### ⚙️ 2. How it is built and how it runs\n\n1. Source files: `src/core/book.ts`.\n2. Start reading at the entry symbol and follow the calls downwards.\n3. Check every division of responsibility against the source.",
      ["ledger: domain logic and core features (ledger subsystem)", "Foundation", "ledger: Subsystem algorithms and external interfaces"],
    ],
  ])("the topics in %s", (language, [title, tag, role], description, [fallbackTitle, fallbackTag, mission]) => {
    const topics = generateProjectTopics({ ...scan, coreModules: ["ledger"] }, language);
    const core = topics.find((topic) => topic.id === "topic-core-domain")!;
    expect([core.title, core.tag, core.architectureRole, core.description]).toEqual([title, tag, role, description]);
    const fallback = topics.find((topic) => topic.id === "topic-fallback-1")!;
    expect([fallback.title, fallback.tag]).toEqual([fallbackTitle, fallbackTag]);
    expect(fallback.description).toContain(mission);
  });

  it("writes nothing in Chinese for an English reader of a project named in English", () => {
    const texts = textsOf(extractProjectBrief(scan, null, { readme: "# Ledger\n\nA small double-entry bookkeeping library for Node." }, "en-US"));
    expect(texts.filter((text) => HAN.test(text))).toEqual([]);
    expect(textsOf(classifyDirectoryLayers(scan.sourceFiles, "en-US")).filter((text) => HAN.test(text))).toEqual([]);
    expect(textsOf(generateAdaptiveParagraphs(scan, "en-US")).filter((text) => HAN.test(text))).toEqual([]);
    expect(textsOf(generateProjectTopics(scan, "en-US")).filter((text) => HAN.test(text))).toEqual([]);
  });

  it("writes the built-in sample's brief in English for an English reader, in Chinese word for word for zh-CN", () => {
    const sample = { ...scan, projectName: "vue3-core", sourcePath: SAMPLE_SOURCE_PATH };
    expect(textsOf(extractProjectBrief(sample, null, {}, "en-US")).filter((text) => HAN.test(text))).toEqual([]);
    const chinese = extractProjectBrief(sample, null, {}, "zh-CN");
    expect([chinese.title, chinese.headline, chinese.keyFeatures[0]]).toEqual(["Vue 3 响应式内核 架构与功能透视概览", "基于代理的响应式状态内核", "reactive 代理：把对象变成可追踪的响应式对象。"]);
  });
});

it("the reference wording in the code is the zh-CN catalogue's, key for key", () => {
  const folder = dirname(fileURLToPath(import.meta.url));
  const pairs: [string, string][] = [];
  for (const file of readdirSync(folder).filter((name) => name.endsWith(".ts") && !name.includes(".test."))) {
    const source = readFileSync(join(folder, file), "utf8");
    for (const match of source.matchAll(/say\.text\(\s*"(analyzers\.[\w.]+)",\s*"((?:[^"\\]|\\.)*)"/g)) pairs.push([match[1]!, JSON.parse(`"${match[2]!}"`) as string]);
  }
  GENERIC_PARAGRAPH_TITLES.forEach((title, i) => pairs.push([`analyzers.paragraph.${i + 1}.title`, title]));
  expect(pairs.length).toBeGreaterThan(40);
  expect(pairs.filter(([key, reference]) => MESSAGE_TABLES["zh-CN"][key] !== reference)).toEqual([]);
});

describe("the canned profiles", () => {
  const kinds: readonly (readonly [string, ProjectScanResult])[] = [
    ["GPU_COMM", { ...scan, projectName: "nccl", sourceFiles: ["src/collectives/all_reduce.cc", "src/init.cc"] }],
    ["DESKTOP_WORKBENCH", { ...scan, projectName: "lanternfly", sourceFiles: ["src-electron/main.ts", "src/main.tsx"] }],
    ["FRONTEND_REACTIVITY", { ...scan, projectName: "vue", sourceFiles: ["packages/reactivity/src/reactive.ts"] }],
    ["GENERAL", scan],
  ];

  it.each(kinds)("%s reads in zh-CN as its reference wording and in English without Chinese", (kind, project) => {
    const chinese = archetypeProfile(project, "zh-CN");
    expect(chinese.type).toBe(kind);
    // A language whose table is not loaded gets the reference wording kept in the code.
    expect(chinese).toEqual(archetypeProfile(project, "xx-XX"));
    const english = archetypeProfile(project, "en-US");
    expect(textsOf(english).filter((text) => HAN.test(text))).toEqual([]);
    expect(english.coreFunctions).toHaveLength(chinese.coreFunctions.length);
  });

  it("every generator's zh-CN output is its reference wording", () => {
    for (const [, project] of kinds) {
      expect(extractProjectBrief(project, null, {}, "zh-CN")).toEqual(extractProjectBrief(project, null, {}, "xx-XX"));
      expect(generateAdaptiveParagraphs(project, "zh-CN")).toEqual(generateAdaptiveParagraphs(project, "xx-XX"));
      expect(generateProjectTopics(project, "zh-CN")).toEqual(generateProjectTopics(project, "xx-XX"));
    }
  });
});
