// The model's versions of the three project representations, written in three parallel calls over
// a sample of the project's source. A tier whose call fails shows its local version; such a mixed
// result is returned but never cached, so the next run asks the model for that tier again instead
// of presenting local analysis as the model's answer.

import { z } from "zod";
import type { ProjectMap, ProjectScanResult } from "../../types";
import { MODEL_PURPOSES } from "../ai/config";
import { resolveModel } from "../ai/resolveModel";
import { generateStructured } from "../ai/structured";
import { readSourceFile } from "../backend/wrappers";
import { isSampleTarget } from "../backend/sample/sampleIds";
import { languageProfile } from "../generation/languageProfiles";
import { normalizeBookLanguage, type BookLanguage } from "../generation/settings";
import { resolveKeyFilePath } from "../sourcePaths";
import { writeRepresentationCache, type RepresentationCache } from "../storage/representationCache";
import {
  extractProjectBrief,
  generateAdaptiveParagraphs,
  generateProjectTopics,
  topicChapterCount,
  type AdaptiveParagraphItem,
  type ProjectBrief,
  type ProjectTopicItem,
} from "../analyzers";
import { paragraphLabel, PROMPT_TOPIC_TAGS, representationPromptTexts, type RepresentationPromptTexts } from "./promptTexts";

export const REPRESENTATION_PROGRESS = {
  sampling: "1/3 正在深度扫描工程，萃取多模块关键入口与真实源码切片...",
  calling: "2/3 正在不计 Token 预算，并发启动三大梯度深度推演（精简描述 / 3~5段透视 / 包含主题）...",
  checking: "3/3 正在交叉验证源码映射、事实锚点与行号凭证...",
} as const;

const SAMPLE_MODEL_ID = "builtin-sample";

interface RepresentationResult extends RepresentationCache {
  brief: ProjectBrief;
  paragraphs: AdaptiveParagraphItem[];
  topics: ProjectTopicItem[];
  /** Tiers that show local analysis because the model's call failed. */
  localTiers: RepresentationTier[];
  /** Why each of those tiers failed, in the same order, for the details a person may open. */
  localTierFailures: string[];
}

export type RepresentationTier = "brief" | "paragraphs" | "topics";

function failureText(reason: unknown): string {
  return reason instanceof Error && reason.message ? reason.message : String(reason);
}

const SKIPPED_PARTS = ["test", "spec", ".d.ts", "dist", "build", "target"];
const PRIORITY = ["init.", "main.", "core.", "engine.", "app.", "comm.", "graph.", "transport.", "channel.", "prims", "state", "store", "router", "client.", "server."];
const EXCERPT_LINES = 180;

/** The files whose first lines the model sees: entries first, then files named like a core. */
export function chooseSampleFiles(scan: ProjectScanResult): string[] {
  const chosen: string[] = [];
  for (const entry of scan.entryFiles ?? []) if (!chosen.includes(entry)) chosen.push(entry);
  const candidates = (scan.sourceFiles ?? []).filter((file) => !SKIPPED_PARTS.some((part) => file.includes(part)));
  for (const pattern of PRIORITY) {
    for (const file of candidates) {
      if (chosen.length >= 15) break;
      if (file.toLowerCase().includes(pattern) && !chosen.includes(file)) chosen.push(file);
    }
  }
  for (const file of candidates) {
    if (chosen.length >= 12) break;
    if (!chosen.includes(file)) chosen.push(file);
  }
  return chosen;
}

/**
 * The words around the project's facts in a prompt: Chinese books are asked in Chinese, every other
 * language in English, so that nothing in the prompt pulls the answer towards Chinese.
 */
interface PromptFrame {
  excerptHeading: (path: string, lines: number | null) => string;
  projectHeader: (scan: ProjectScanResult) => string;
}

const CHINESE_FRAME: PromptFrame = {
  excerptHeading: (path, lines) => `### 源码文件: ${path} (${lines === null ? "摘要" : `${lines} 行`})`,
  projectHeader: (scan) =>
    [
      `项目名称: ${scan.projectName}`,
      `技术栈: ${(scan.techStack ?? []).join(", ")}`,
      `文件数 ${scan.fileCount}，总行数 ${scan.totalLines}`,
      `依赖: ${scan.dependencySummary || "无"}`,
      `目录结构:\n${scan.directoryTree ?? ""}`,
    ].join("\n"),
};

/**
 * The scan's dependency summary (written by the scanner with Chinese labels) with English labels,
 * so that an English prompt quotes no Chinese.
 */
export function englishDependencySummary(summary: string): string {
  return summary
    .replace(/^核心第三方依赖: /gm, "Key dependencies: ")
    .replace(/^核心模块: 无$/gm, "Core modules: none")
    .replace(/^核心模块: /gm, "Core modules: ")
    .replace(/^入口文件: 无$/gm, "Entry files: none")
    .replace(/^入口文件: /gm, "Entry files: ")
    .replace(/^语言分布:$/gm, "Languages:")
    .replace(/^(- .+): (\d+) 文件, (\d+) 行$/gm, "$1: $2 files, $3 lines");
}

const ENGLISH_FRAME: PromptFrame = {
  excerptHeading: (path, lines) => `### Source file: ${path} (${lines === null ? "excerpt" : `${lines} lines`})`,
  projectHeader: (scan) =>
    [
      `Project name: ${scan.projectName}`,
      `Tech stack: ${(scan.techStack ?? []).join(", ")}`,
      `Files: ${scan.fileCount}, total lines: ${scan.totalLines}`,
      `Dependencies: ${englishDependencySummary(scan.dependencySummary || "none")}`,
      `Directory tree:\n${scan.directoryTree ?? ""}`,
    ].join("\n"),
};

const isChineseBook = (language: BookLanguage) => language === "zh-CN" || language === "zh-TW";

async function sampleSourceFiles(scan: ProjectScanResult, language: string, frame: PromptFrame): Promise<string> {
  const blocks: string[] = [];
  for (const path of chooseSampleFiles(scan)) {
    try {
      const file = await readSourceFile(scan.sourcePath, path, language);
      const lines = file.content.split("\n");
      blocks.push(`${frame.excerptHeading(path, file.totalLines || lines.length)}\n\`\`\`\n${lines.slice(0, EXCERPT_LINES).join("\n")}\n\`\`\``);
    } catch {
      const preview = scan.coreFileSummaries?.find((summary) => summary.path === path)?.preview;
      if (preview) blocks.push(`${frame.excerptHeading(path, null)}\n\`\`\`\n${preview}\n\`\`\``);
    }
  }
  return blocks.join("\n\n");
}

const text = z.string().optional().default("");
// The headline is what the brief is for: an answer without one (another shape, a wrapper object,
// an empty object) is no brief, and the local one stays.
const briefSchema = z.object({
  title: z.string().optional(),
  headline: z.string().trim().min(1), analogy: text, problemSolved: text, functionalSummary: text, structuralSummary: text,
  coreFunctions: z.array(z.object({ name: z.string(), description: z.string(), whyNeeded: z.string().optional(), keyFiles: z.array(z.string()).optional() })).default([]),
  codebaseModules: z.array(z.object({ id: z.string().optional(), name: z.string(), description: z.string(), whyNeeded: z.string().optional(), keyFiles: z.array(z.string()).default([]), keySymbols: z.array(z.string()).default([]) })).default([]),
  workflowSteps: z.array(z.object({ step: z.number(), title: z.string(), description: z.string() })).default([]),
  keyFeatures: z.array(z.string()).default([]),
  architectureLayers: z.array(z.string()).default([]),
  techBase: text,
  domainPurpose: z.string().optional(), targetAudience: z.string().optional(), usageForm: z.string().optional(),
  boundarySafeguards: z.array(z.string()).optional(),
});
const DIMENSIONS = ["function", "workflow", "structure", "boundary", "primitive"] as const;
const paragraphsSchema = (texts: RepresentationPromptTexts) => z.object({
  paragraphs: z.array(z.object({
    id: z.string().optional(), index: z.number().optional(), title: z.string().optional(),
    dimension: z.enum(DIMENSIONS), content: z.string(),
    keyFiles: z.array(z.string()).default([]), keySymbols: z.array(z.string()).default([]),
    factAnchors: z.array(z.object({ path: z.string(), startLine: z.number().default(1), endLine: z.number().default(35), label: z.string().default(texts.anchorLabel) })).optional(),
  })).min(3).max(5),
});
const topicsSchema = z.object({
  topics: z.array(z.object({
    id: z.string().optional(), title: z.string(), tag: z.string(), architectureRole: z.string(), description: z.string(),
    sourceFiles: z.array(z.string()).default([]), complexityScore: z.number().int().min(1).max(5).default(4),
    entrySymbol: z.string().optional(), minChaptersNeeded: z.number().optional(),
  })).min(3).max(8),
});

interface TierContext {
  scan: ProjectScanResult;
  excerpts: string;
  language: BookLanguage;
  frame: PromptFrame;
  texts: RepresentationPromptTexts;
  directive: string;
  model: Awaited<ReturnType<typeof resolveModel>>;
  signal?: AbortSignal;
}

const JSON_LINE = "严格输出符合结构的 JSON 对象。";
const ENGLISH_JSON_LINE = "Output strictly one JSON object that matches the schema.";

const quoted = (items: readonly string[], separator: string) => items.map((item) => `"${item}"`).join(separator);

const resolvedFiles = (scan: ProjectScanResult, files: readonly string[] | undefined) =>
  (files ?? []).map((file) => resolveKeyFilePath(scan.sourceFiles ?? [], file)).filter((file): file is string => Boolean(file));

async function aiBrief(context: TierContext): Promise<ProjectBrief> {
  const { scan } = context;
  const system =
    "你是首席系统架构师与出版级技术作者，根据项目报告与真实源码切片提炼【表现 01 · 精简描述】。原则：信息密度最大化，不写空话。\n" +
    "字段指引：headline 一句话；analogy 30~60 字；problemSolved 80~150 字；functionalSummary 与 structuralSummary 各 200~300 字；" +
    "4~6 个 coreFunctions（name、description、whyNeeded、keyFiles）；4~6 个 codebaseModules（另含 keySymbols）；3~5 个 workflowSteps；" +
    "5~8 个 keyFeatures；3~5 个 architectureLayers；techBase；3~5 个 boundarySafeguards。\n" +
    `${context.directive}\n${JSON_LINE}`;
  const answer = await generateStructured({
    model: context.model(MODEL_PURPOSES.analysis), schema: briefSchema, system, temperature: 0.2, abortSignal: context.signal,
    prompt: `${context.frame.projectHeader(scan)}\n\n${context.excerpts}`,
  });
  return {
    title: answer.title || scan.projectName,
    headline: answer.headline, analogy: answer.analogy, problemSolved: answer.problemSolved,
    functionalSummary: answer.functionalSummary, structuralSummary: answer.structuralSummary,
    coreFunctions: answer.coreFunctions.map((f) => ({ name: f.name, description: f.description, whyNeeded: f.whyNeeded ?? "", keyFiles: resolvedFiles(scan, f.keyFiles) })),
    codebaseModules: answer.codebaseModules.map((m, i) => ({
      id: m.id || `mod-${i + 1}`, name: m.name, description: m.description, whyNeeded: m.whyNeeded ?? "",
      keyFiles: resolvedFiles(scan, m.keyFiles), keySymbols: m.keySymbols,
    })),
    workflowSteps: answer.workflowSteps,
    keyFeatures: answer.keyFeatures,
    architectureLayers: answer.architectureLayers,
    techBase: answer.techBase || (scan.techStack ?? []).join(" + "),
    metrics: { totalFiles: scan.sourceFilesTotal ?? scan.sourceFiles?.length ?? 0, totalLines: scan.totalLines, primaryLanguage: scan.languages?.[0]?.language ?? "Unknown" },
    domainPurpose: answer.domainPurpose ?? answer.problemSolved,
    dataPipelineFlow: answer.workflowSteps.map((s) => s.title).join(" ➔ "),
    targetAudience: answer.targetAudience ?? "", usageForm: answer.usageForm ?? "",
    boundarySafeguards: answer.boundarySafeguards ?? [],
    keyModuleDetails: [],
  };
}

/** The system prompt of the perspective paragraphs: headings, title form and labels in the book's language. */
export function paragraphsSystemPrompt(language: BookLanguage, directive: string): string {
  const texts = representationPromptTexts(language);
  if (isChineseBook(language)) {
    return (
      "请撰写【表现 02 · 3~5段透视】：恰好五段，依次对应维度 function（入口与功能）、workflow（数据与时序）、structure（架构与解耦）、boundary（边界与防御）、primitive（底层与原语）。" +
      `每段 content 由四节组成：${quoted(texts.paragraphHeadings, "、")}；` +
      "每段给出 2~4 个真实 keyFiles、2~4 个 keySymbols 与 1~2 个真实 factAnchors（path、startLine、endLine、label）。\n" +
      `${directive}\n${JSON_LINE}`
    );
  }
  const name = languageProfile(language).outputLanguageName;
  return (
    "Write [Representation 02 · 3-5 perspective paragraphs]: exactly five paragraphs, one per dimension in this order: function (entry points and features), workflow (data and timing), structure (architecture and decoupling), boundary (boundaries and defences), primitive (low-level primitives). " +
    `Each title is "${paragraphLabel(texts, "{n}")} · " followed by a short heading in ${name}, {n} being the paragraph's position. ` +
    `Each content consists of four sections under exactly these headings, copied verbatim: ${quoted(texts.paragraphHeadings, ", ")}. ` +
    `Give each paragraph 2-4 real keyFiles, 2-4 keySymbols and 1-2 real factAnchors (path, startLine, endLine, label), every label written in ${name}.\n` +
    `${directive}\n${ENGLISH_JSON_LINE}`
  );
}

async function aiParagraphs(context: TierContext): Promise<AdaptiveParagraphItem[]> {
  const { scan, texts } = context;
  const ask = isChineseBook(context.language) ? "请输出五个段落对象。" : "Write the five paragraph objects.";
  const answer = await generateStructured({
    model: context.model(MODEL_PURPOSES.analysis), schema: paragraphsSchema(texts), system: paragraphsSystemPrompt(context.language, context.directive),
    temperature: 0.25, abortSignal: context.signal,
    prompt: `${context.frame.projectHeader(scan)}\n\n${context.excerpts}\n\n${ask}`,
  });
  return answer.paragraphs.map((p, i) => ({
    id: p.id || `p${i + 1}`,
    index: p.index ?? i + 1,
    title: p.title || `${paragraphLabel(texts, i + 1)} · ${texts.perspective}`,
    dimension: p.dimension,
    content: p.content,
    keyFiles: resolvedFiles(scan, p.keyFiles),
    keySymbols: p.keySymbols,
    factAnchors: (p.factAnchors ?? []).map((a) => ({
      path: resolveKeyFilePath(scan.sourceFiles ?? [], a.path) ?? a.path,
      startLine: a.startLine || 1, endLine: a.endLine || 30, label: a.label || texts.evidenceLabel,
    })),
  }));
}

/** The system prompt of the core topics: title, tags and description headings in the book's language. */
export function topicsSystemPrompt(language: BookLanguage, directive: string): string {
  const texts = representationPromptTexts(language);
  const tags = PROMPT_TOPIC_TAGS.map((key) => texts.tags[key]);
  if (isChineseBook(language)) {
    const bilingual = language === "zh-CN" ? "中英双语" : "中英雙語";
    return (
      `请提炼项目最少而必要的核心领域主题（4~7 个）：id（topic-1 …）、${bilingual} title、tag（如 ${tags.join("、")}）、一句话 architectureRole、` +
      "complexityScore 1~5（1~2 简单，3 中等，4~5 复杂）、minChaptersNeeded 3~9（简单 3~4，中等 4~6，复杂 7~9；禁止所有主题相同）、2~5 个 sourceFiles、entrySymbol，" +
      `以及 Markdown description，含 ${quoted(texts.topicHeadings, "、")} 三节。\n` +
      `${directive}\n${JSON_LINE}`
    );
  }
  const name = languageProfile(language).outputLanguageName;
  return (
    `Extract the fewest necessary core domain topics of the project (4-7): id (topic-1 …), a title in ${name}, a short tag in ${name} (for example ${tags.join(", ")}), a one-sentence architectureRole, ` +
    "complexityScore 1-5 (1-2 simple, 3 medium, 4-5 complex), minChaptersNeeded 3-9 (simple 3-4, medium 4-6, complex 7-9; never the same number for every topic), 2-5 sourceFiles, entrySymbol, " +
    `and a Markdown description with three sections under exactly these headings, copied verbatim: ${quoted(texts.topicHeadings, ", ")}.\n` +
    `${directive}\n${ENGLISH_JSON_LINE}`
  );
}

async function aiTopics(context: TierContext): Promise<ProjectTopicItem[]> {
  const { scan } = context;
  const answer = await generateStructured({
    model: context.model(MODEL_PURPOSES.analysis), schema: topicsSchema, system: topicsSystemPrompt(context.language, context.directive),
    temperature: 0.25, abortSignal: context.signal,
    prompt: `${context.frame.projectHeader(scan)}\n\n${context.excerpts}`,
  });
  return answer.topics.map((t, i) => {
    const minimum = typeof t.minChaptersNeeded === "number" && t.minChaptersNeeded >= 3 && t.minChaptersNeeded <= 10 ? t.minChaptersNeeded : undefined;
    return {
      id: t.id || `topic-${i + 1}`, title: t.title, tag: t.tag, architectureRole: t.architectureRole, description: t.description,
      sourceFiles: resolvedFiles(scan, t.sourceFiles), complexityScore: t.complexityScore, entrySymbol: t.entrySymbol ?? "",
      minChaptersNeeded: minimum ?? topicChapterCount({ complexityScore: t.complexityScore }),
    };
  });
}

/** The name the configured provider is asked for, for the record in the cache. */
function configuredModelName(model: unknown): string {
  if (typeof model === "string") return model;
  const id = (model as { modelId?: unknown } | null)?.modelId;
  return typeof id === "string" && id ? id : MODEL_PURPOSES.analysis;
}

interface GenerateRepresentationArgs {
  scan: ProjectScanResult;
  projectMap?: ProjectMap | null;
  signal?: AbortSignal;
  onProgress?: (text: string) => void;
  /** The language the representation is written in (the interface language where no book says otherwise). */
  bookLanguage: string;
}

export async function generateAiRepresentation(args: GenerateRepresentationArgs): Promise<RepresentationResult> {
  const { scan, projectMap } = args;
  const language = normalizeBookLanguage(args.bookLanguage || "zh-CN");
  if (isSampleTarget(scan.sourcePath)) {
    return {
      brief: extractProjectBrief(scan, projectMap, {}, language), paragraphs: generateAdaptiveParagraphs(scan, language), topics: generateProjectTopics(scan, language),
      generatedAt: new Date().toISOString(), isAiGenerated: true, modelId: SAMPLE_MODEL_ID, localTiers: [], localTierFailures: [],
    };
  }
  const directive = languageProfile(language).languageDirective;
  const frame = isChineseBook(language) ? CHINESE_FRAME : ENGLISH_FRAME;
  args.onProgress?.(REPRESENTATION_PROGRESS.sampling);
  const excerpts = await sampleSourceFiles(scan, language, frame);
  args.onProgress?.(REPRESENTATION_PROGRESS.calling);
  // A missing key fails here, before any tier; every tier would fail the same way.
  const model = await resolveModel();
  const context: TierContext = {
    scan, excerpts, language, frame, texts: representationPromptTexts(language), directive, model, signal: args.signal,
  };
  const [brief, paragraphs, topics] = await Promise.allSettled([aiBrief(context), aiParagraphs(context), aiTopics(context)]);
  args.onProgress?.(REPRESENTATION_PROGRESS.checking);
  if (brief.status === "rejected" && paragraphs.status === "rejected" && topics.status === "rejected") throw brief.reason;

  const localTiers: RepresentationTier[] = [];
  const localTierFailures: string[] = [];
  for (const [tier, settled] of [["brief", brief], ["paragraphs", paragraphs], ["topics", topics]] as const) {
    if (settled.status !== "rejected") continue;
    localTiers.push(tier);
    localTierFailures.push(failureText(settled.reason));
  }
  const result: RepresentationResult = {
    brief: brief.status === "fulfilled" ? brief.value : extractProjectBrief(scan, projectMap, {}, language),
    paragraphs: paragraphs.status === "fulfilled" ? paragraphs.value : generateAdaptiveParagraphs(scan, language),
    topics: topics.status === "fulfilled" ? topics.value : generateProjectTopics(scan, language),
    generatedAt: new Date().toISOString(),
    isAiGenerated: true,
    modelId: configuredModelName(model(MODEL_PURPOSES.analysis)),
    localTiers,
    localTierFailures,
  };
  if (localTiers.length === 0) {
    const { localTiers: _omitted, localTierFailures: _none, ...cached } = result;
    writeRepresentationCache(scan.sourcePath, scan.sourceHash, cached);
  }
  return result;
}
