// The model's representations and streamed answers against the stand-in model over real HTTP, with
// the real back end scanning and reading a fixture tree.

import { readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { startModelServer, type ModelServer, type RecordedRequest } from "../../testing/modelServer.mjs";
import { bookResponder, bookStepOf } from "../../testing/bookAnswers.mjs";
import { topicTagKey, withoutParagraphLabel } from "./promptTexts";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { scanProject } from "../backend/wrappers";
import { representationCacheKey } from "../storage/keys";
import type { ProjectScanResult } from "../../types";
import { extractProjectBrief, generateAdaptiveParagraphs, generateProjectTopics, type AdaptiveParagraphItem } from "../analyzers";
import {
  askPerspectiveQuestion,
  chooseSampleFiles,
  comprehendCode,
  generateAiRepresentation,
  readRepresentationCache,
  REPRESENTATION_PROGRESS,
  SNIPPET_TOO_SHORT,
} from ".";

const PUBLIC = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "public");

const TREE = {
  "src/main.rs": "mod engine;\nfn main() {\n    engine::run();\n}\n",
  "src/engine.rs": "pub fn run() {\n    println!(\"tick\");\n}\n",
  "src/store/cache.rs": "pub fn lookup(key: &str) -> Option<String> {\n    let _ = key;\n    None\n}\n",
  "tests/engine_test.rs": "fn t() {}\n",
};

const BRIEF = {
  title: "Engine",
  headline: "A run loop.",
  functionalSummary: "Runs ticks.",
  coreFunctions: [{ name: "run", description: "The loop", keyFiles: ["engine.rs", "ghost.rs"] }],
  codebaseModules: [{ name: "Core", description: "Loop", keyFiles: ["src/engine.rs"], keySymbols: ["run"] }],
};
const paragraph = (i: number, dimension: string) => ({
  title: `第 ${i} 段 · 模型`,
  dimension,
  content: `段落 ${i}`,
  keyFiles: ["engine.rs"],
  factAnchors: [{ path: "engine.rs", startLine: 1, endLine: 2, label: "loop" }],
});
const PARAGRAPHS = { paragraphs: ["function", "workflow", "structure", "boundary", "primitive"].map((d, i) => paragraph(i + 1, d)) };
const TOPICS = {
  topics: [
    { title: "Loop (循环)", tag: "核心引擎", architectureRole: "r", description: "d", sourceFiles: ["src/engine.rs"], complexityScore: 4, minChaptersNeeded: 11 },
    { title: "Cache", tag: "持久存储", architectureRole: "r", description: "d", sourceFiles: ["cache.rs"], complexityScore: 2, minChaptersNeeded: 6 },
    { title: "Entry", tag: "核心基石", architectureRole: "r", description: "d", sourceFiles: [], complexityScore: 5 },
  ],
};

const systemOf = (request: RecordedRequest) =>
  ((request.body?.messages as { role: string; content: string }[] | undefined) ?? []).find((m) => m.role === "system")?.content ?? "";
const userOf = (request: RecordedRequest) =>
  ((request.body?.messages as { role: string; content: string }[] | undefined) ?? []).find((m) => m.role === "user")?.content ?? "";

/** Answers each tier's call by the tier its system prompt names; `override` replaces one tier's answer. */
function answerTiers(server: ModelServer, override: Partial<Record<"brief" | "paragraphs" | "topics", unknown>> = {}) {
  server.respond("chat", (request) => {
    const system = systemOf(request);
    const tier = system.includes("表现 01") ? "brief" : system.includes("表现 02") ? "paragraphs" : "topics";
    const body = tier in override ? override[tier] : tier === "brief" ? BRIEF : tier === "paragraphs" ? PARAGRAPHS : TOPICS;
    // A refusal the client does not retry keeps the test short.
    if (body === "fail") return { kind: "status", status: 400, body: "{\"error\":{\"message\":\"boom\"}}" };
    return { kind: "text", text: JSON.stringify(body) };
  });
}

let server: ModelServer;
let backend: RealBackend;
let scan: ProjectScanResult;

beforeAll(async () => {
  server = await startModelServer();
});
afterAll(() => server.close());

describeWithRealBackend("model representations of a real tree", () => {
  beforeEach(async () => {
    server.reset();
    localStorage.clear();
    backend = await installRealBackend();
    await backend.useModel(`${server.origin}/v1`, "stand-in-chat");
    const realFetch = globalThis.fetch;
    vi.stubGlobal("fetch", async (input: string | URL | Request, init?: RequestInit) => {
      const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
      if (url.startsWith("/prompts/")) return new Response(await readFile(join(PUBLIC, url)), { headers: { "content-type": "text/markdown" } });
      return realFetch(input, init);
    });
    scan = await scanProject(await backend.makeSourceTree("engine", TREE), "zh-CN");
  }, 60_000);
  afterEach(async () => {
    vi.unstubAllGlobals();
    await backend.cleanup();
  });

  it("three model tiers are cached under the source hash with the configured model's name", async () => {
    answerTiers(server);
    const progress: string[] = [];
    const result = await generateAiRepresentation({ scan, onProgress: (text) => progress.push(text), bookLanguage: "zh-CN" });
    expect(progress).toEqual([REPRESENTATION_PROGRESS.sampling, REPRESENTATION_PROGRESS.calling, REPRESENTATION_PROGRESS.checking]);
    expect(server.requests.filter((r) => r.route === "chat")).toHaveLength(3);
    // Paths the model wrote are resolved against the scan; invented ones are dropped.
    expect(result.brief.coreFunctions[0]?.keyFiles).toEqual(["src/engine.rs"]);
    expect(result.paragraphs[0]?.factAnchors[0]?.path).toBe("src/engine.rs");
    expect(result.topics.map((t) => t.minChaptersNeeded)).toEqual([5, 6, 7]);
    expect(result.topics[1]?.sourceFiles).toEqual(["src/store/cache.rs"]);
    const cached = readRepresentationCache(scan.sourcePath, scan.sourceHash);
    expect(cached?.modelId).toBe("stand-in-chat");
    expect(cached?.isAiGenerated).toBe(true);
    expect(cached?.paragraphs).toEqual(result.paragraphs);
    expect(localStorage.getItem(representationCacheKey(scan.sourcePath, scan.sourceHash))).not.toBeNull();
    // The excerpts the model saw are the project's real lines, tests left out.
    const user = userOf(server.requests[0]!);
    expect(user).toContain("### 源码文件: src/engine.rs (3 行)");
    expect(user).toContain("println!(\"tick\");");
    expect(chooseSampleFiles(scan)).not.toContain("tests/engine_test.rs");
  }, 60_000);

  it("an English book is asked in English and a model that follows the prompts answers without Chinese", async () => {
    const HAN = /[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/u;
    server.respond("chat", bookResponder());
    const result = await generateAiRepresentation({ scan, bookLanguage: "en-US" });
    expect(result.localTiers).toEqual([]);
    const asked = server.requests.filter((r) => r.route === "chat");
    const tierRequests = asked.filter((r) => ["paragraphs", "topics"].includes(bookStepOf(r)));
    expect(tierRequests).toHaveLength(2);
    for (const request of tierRequests) {
      expect(systemOf(request)).not.toMatch(HAN);
      expect(userOf(request)).not.toMatch(HAN);
      expect(userOf(request)).toContain("### Source file: src/engine.rs (3 lines)");
    }
    // What the tiers show: English headings and titles; the contents list drops the label.
    for (const paragraph of result.paragraphs) {
      expect(JSON.stringify(paragraph)).not.toMatch(HAN);
      expect(paragraph.content).toContain("### 🎯 1. Concept and Background (Why is it needed?)");
      expect(withoutParagraphLabel(paragraph.title)).toMatch(/^Model perspective: /);
    }
    expect(result.paragraphs[0]?.title).toBe("Paragraph 1 · Model perspective: entry and features");
    for (const topic of result.topics) {
      expect(JSON.stringify(topic)).not.toMatch(HAN);
      expect(topic.description).toContain("### ⚙️ 2. Core Architecture and How It Works");
      expect(topicTagKey(topic.tag)).not.toBeNull();
    }
    expect(result.topics.map((topic) => topic.tag)).toEqual(["Core Engine", "State Driver", "Communication Hub", "Security Boundary"]);
  }, 60_000);

  it.each([
    ["en-US", "Paragraph 1 · Perspective", "Key call entry", "Source evidence"],
    ["zh-CN", "第 1 段 · 透视", "关键调用入口", "源码凭证"],
    ["de-DE", "Absatz 1 · Perspektive", "Zentraler Aufrufeinstieg", "Quellcode-Beleg"],
  ])("%s: a paragraph without a title or anchor labels gets the book language's", async (language, title, missingLabel, emptyLabel) => {
    const bare = PARAGRAPHS.paragraphs.map(({ title: _t, factAnchors: _a, ...rest }) => ({
      ...rest, factAnchors: [{ path: "engine.rs", startLine: 1, endLine: 2 }, { path: "engine.rs", startLine: 1, endLine: 2, label: "" }],
    }));
    server.respond("chat", (request) => {
      const step = bookStepOf(request);
      if (step === "paragraphs") return { kind: "text", text: JSON.stringify({ paragraphs: bare }) };
      return bookResponder()(request);
    });
    const result = await generateAiRepresentation({ scan, bookLanguage: language });
    expect(result.paragraphs[0]?.title).toBe(title);
    expect(result.paragraphs[0]?.factAnchors.map((a) => a.label)).toEqual([missingLabel, emptyLabel]);
  }, 60_000);

  it("a two-paragraph answer shows the local paragraphs and is not cached as the model's", async () => {
    answerTiers(server, { paragraphs: { paragraphs: PARAGRAPHS.paragraphs.slice(0, 2) } });
    const result = await generateAiRepresentation({ scan, bookLanguage: "zh-CN" });
    expect(result.paragraphs).toEqual(generateAdaptiveParagraphs(scan));
    expect(result.localTiers).toEqual(["paragraphs"]);
    expect(result.brief.headline).toBe("A run loop.");
    expect(result.topics).not.toEqual(generateProjectTopics(scan));
    expect(readRepresentationCache(scan.sourcePath, scan.sourceHash)).toBeUndefined();
  }, 60_000);

  it.each([
    ["wrapped in another object", { brief: BRIEF }],
    ["an empty object", {}],
    ["a list", [BRIEF]],
    ["a blank headline", { ...BRIEF, headline: "   " }],
  ])("a brief answer of the wrong shape (%s) keeps the local brief and says why", async (_, body) => {
    answerTiers(server, { brief: body });
    const result = await generateAiRepresentation({ scan, bookLanguage: "zh-CN" });
    expect(result.localTiers).toEqual(["brief"]);
    expect(result.brief).toEqual(extractProjectBrief(scan, undefined));
    expect(result.localTierFailures).toHaveLength(1);
    expect(result.localTierFailures[0]).toMatch(/\S/);
    expect(result.paragraphs).not.toEqual(generateAdaptiveParagraphs(scan));
    expect(readRepresentationCache(scan.sourcePath, scan.sourceHash)).toBeUndefined();
  }, 60_000);

  it("all tiers failing is an error and leaves no cache entry", async () => {
    answerTiers(server, { brief: "fail", paragraphs: "fail", topics: "fail" });
    await expect(generateAiRepresentation({ scan, bookLanguage: "zh-CN" })).rejects.toThrow();
    expect(readRepresentationCache(scan.sourcePath, scan.sourceHash)).toBeUndefined();
  }, 60_000);

  it("follow-up chunks arrive one by one and only the first 1,200 characters of the paragraph are sent", async () => {
    server.script("chat", { kind: "text", text: "", chunks: ["第一块", "第二块", "第三块"], chunkDelayMs: 30 });
    const long: AdaptiveParagraphItem = { ...generateAdaptiveParagraphs(scan)[0]!, content: `${"甲".repeat(1200)}${"乙".repeat(3800)}` };
    const seen: string[] = [];
    const answer = await askPerspectiveQuestion({
      paragraph: long, question: "为什么？", projectName: "engine", onChunk: (_chunk, text) => seen.push(text),
    });
    expect(answer).toBe("第一块第二块第三块");
    expect(seen).toEqual(["第一块", "第一块第二块", "第一块第二块第三块"]);
    const user = userOf(server.requests[0]!);
    expect(user).toContain("甲".repeat(1200));
    expect(user).not.toContain("乙");
    expect(user).toContain("### 工程师深度追问\n为什么？");
    expect(systemOf(server.requests[0]!)).toContain("《engine》");
  }, 30_000);

  it("a failing follow-up rejects with the model's error", async () => {
    server.script("chat", { kind: "status", status: 401, body: "{\"error\":{\"message\":\"bad key\"}}" });
    const paragraphItem = generateAdaptiveParagraphs(scan)[0]!;
    await expect(askPerspectiveQuestion({ paragraph: paragraphItem, question: "q", projectName: "p" })).rejects.toBeTruthy();
  }, 30_000);

  it.each([
    ["plain detail summary", { mode: "summary", styleRefinement: "plain", lengthRefinement: "detail" }, ["【视角度要求 - 通俗大白话】", "【篇幅控制 - 展开详析】"]],
    ["architect brief audit", { mode: "audit", styleRefinement: "arch", lengthRefinement: "brief" }, ["【视角度要求 - 架构师视角】", "【篇幅控制 - 精炼要点】"]],
  ] as const)("comprehension: %s streams with the refinements appended", async (_, options, appended) => {
    server.script("chat", { kind: "text", text: "", chunks: ["一", "二"] });
    const seen: string[] = [];
    const text = await comprehendCode({ codeSnippet: "fn run() {}", language: "rust", ...options, onChunk: (c) => seen.push(c) });
    expect(text).toBe("一二");
    expect(seen).toEqual(["一", "二"]);
    const user = userOf(server.requests[0]!);
    for (const line of appended) expect(user).toContain(line);
    expect(user).toContain("fn run() {}");
  }, 30_000);

  it("comprehension of a 4-character snippet is refused before any template or model request", async () => {
    const fetchSpy = vi.fn(globalThis.fetch);
    vi.stubGlobal("fetch", fetchSpy);
    await expect(comprehendCode({ codeSnippet: "  abcd ", mode: "summary" })).rejects.toThrow(SNIPPET_TOO_SHORT);
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(server.requests).toHaveLength(0);
  });
});
