// A topic book explains one concept or subsystem the user names. Before the model plans it, what
// the application already knows about the topic is gathered (project map, an existing book's
// knowledge index, source paths matching the topic's keywords) and handed to the outline prompt.

import { extractPromptSection, fillTemplate, loadPromptTemplate } from "../ai/prompts";
import { searchUnifiedKnowledge } from "../backend/wrappers";
import { readerProfileOutlineGuide } from "../generation/guides";
import { languageProfile } from "../generation/languageProfiles";
import { topicChapterCap } from "../generation/settings";
import type { BookGlossary, BookOutline, BookSummary, ProjectMap, ProjectScanResult } from "../../types";
import type { PipelineModelOptions } from "./model";
import { askForOutline, glossaryFromAnswer, outlineFromAnswer, repairKeyFiles } from "./outline";
import { cleanModelPath } from "../sourcePaths";
import { fallbackKeyFiles } from "./paths";
import type { OutlineAnswer } from "./schemas";

const TOPIC_PROMPT_VERSION = "topic-book-v1";

const STOP_WORDS = new Set([
  "的", "了", "与", "和", "及", "在", "中", "之", "于", "从", "到", "把", "将", "对", "对于", "关于", "深入", "理解", "分析", "解析",
  "详解", "探讨", "剖析", "实现", "原理", "机制", "架构", "系统", "流程", "如何", "怎样", "the", "and", "of", "in", "to", "a", "is",
  "for", "with",
]);

const SEPARATORS = /[，,、\s/|\\+&_—\-:：]+/;
const ASCII_RUN = /[A-Za-z0-9_-]{2,}/g;
// Only pieces written in scripts without spaces between words are cut into substrings; an English
// word's substrings ("sch", "edu") would match almost every path.
const NON_ASCII = /[^\x00-\x7F]/;

function isStopWord(word: string): boolean {
  return STOP_WORDS.has(word.toLowerCase());
}

export function topicKeywords(topic: string): string[] {
  const trimmed = topic.trim();
  if (trimmed === "") return [];
  const found: string[] = [];
  const add = (word: string) => {
    const lower = word.toLowerCase();
    if (!found.includes(lower)) found.push(lower);
  };
  const inner = trimmed.replace(/^[【「《[]+/, "").replace(/[】」》\]]+$/, "").trim();
  if ([...inner].length >= 2) add(inner);
  for (const match of trimmed.matchAll(ASCII_RUN)) if (!isStopWord(match[0])) add(match[0]);
  for (const raw of trimmed.split(SEPARATORS)) {
    const piece = raw.trim();
    const chars = [...piece];
    if (chars.length < 2 || isStopWord(piece)) continue;
    add(piece);
    if (chars.length > 4 && NON_ASCII.test(piece)) {
      for (let length = 2; length <= 4 && length < chars.length; length++) {
        for (let start = 0; start + length <= chars.length; start++) {
          const part = chars.slice(start, start + length).join("");
          if (!isStopWord(part)) add(part);
        }
      }
    }
  }
  return found;
}

export function suggestTopics(scan: ProjectScanResult, projectMap?: ProjectMap | null): string[] {
  const candidates: string[] = [];
  if (projectMap) {
    for (const entry of projectMap.conceptDistribution ?? []) candidates.push(entry.term);
    for (const step of projectMap.learningPath ?? []) candidates.push(step.title, ...(step.keyConcepts ?? []));
    for (const module of projectMap.modules ?? []) {
      candidates.push(module.title);
      if (module.coreFocus && [...module.coreFocus].length <= 20) candidates.push(module.coreFocus);
    }
  }
  candidates.push(...scan.coreModules);
  const seen = new Set<string>();
  const topics: string[] = [];
  for (const candidate of candidates) {
    const cleaned = (candidate ?? "")
      .trim()
      .replace(/^[\d.\-、\s]+/, "")
      .replace(/\([^)]*\)|（[^）]*）/g, "")
      .trim();
    const length = [...cleaned].length;
    const key = cleaned.toLowerCase();
    if (length < 3 || length > 25 || seen.has(key)) continue;
    seen.add(key);
    topics.push(cleaned);
    if (topics.length === 8) break;
  }
  return topics;
}

interface TopicKnowledge {
  topic: string;
  matchedModules: { id: string; title: string; coreFocus: string; keyFiles: string[] }[];
  matchedConcepts: { term: string; definition: string; plainExplanation?: string }[];
  matchedSymbols: { name: string; kind: string; filePath: string; startLine?: number }[];
  matchedFacts: { filePath: string; startLine: number; endLine: number; contextSnippet: string }[];
  matchedFiles: string[];
  architectureSummary: string;
}

async function gatherTopicKnowledge(
  topic: string,
  scan: ProjectScanResult,
  projectMap: ProjectMap | null | undefined,
  existingBooks: readonly BookSummary[],
): Promise<TopicKnowledge> {
  const keywords = topicKeywords(topic);
  const matches = (text: string | null | undefined) => {
    if (!text) return false;
    const lower = text.toLowerCase();
    return keywords.some((keyword) => lower.includes(keyword));
  };
  const knowledge: TopicKnowledge = {
    topic,
    matchedModules: [],
    matchedConcepts: [],
    matchedSymbols: [],
    matchedFacts: [],
    matchedFiles: [],
    architectureSummary: "",
  };
  const files: string[] = [];
  // Paths from the map and the index are model-written or stored: only safe relative ones are kept.
  const addFile = (path: string | undefined) => {
    const cleaned = path ? cleanModelPath(path) : undefined;
    if (cleaned && !files.includes(cleaned)) files.push(cleaned);
  };
  const hasConcept = (term: string) => knowledge.matchedConcepts.some((concept) => concept.term === term);

  if (projectMap) {
    for (const module of projectMap.modules ?? []) {
      if ([module.title, module.summary, module.coreFocus, module.whyExists].some(matches) || module.keyFiles.some(matches)) {
        knowledge.matchedModules.push({ id: module.id, title: module.title, coreFocus: module.coreFocus || module.summary, keyFiles: module.keyFiles });
        module.keyFiles.forEach(addFile);
      }
    }
    for (const step of projectMap.learningPath ?? []) {
      const concepts = step.keyConcepts ?? [];
      if (![step.title, step.reason].some(matches) && !concepts.some(matches)) continue;
      addFile(step.filePath);
      for (const concept of concepts) {
        if (matches(concept) && !hasConcept(concept)) {
          const plain = step.explanations?.[0];
          knowledge.matchedConcepts.push({ term: concept, definition: step.reason || step.title, ...(plain ? { plainExplanation: plain } : {}) });
        }
      }
    }
    for (const fn of projectMap.keyFunctions ?? []) {
      if ([fn.name, fn.significance, fn.filePath].some(matches)) {
        knowledge.matchedSymbols.push({ name: fn.name, kind: fn.kind, filePath: fn.filePath, startLine: fn.startLine });
        addFile(fn.filePath);
      }
    }
  }

  const book = existingBooks.find((candidate) => candidate.status === "completed" || candidate.chapterCount > 0);
  if (book) {
    try {
      for (const keyword of keywords.slice(0, 3)) {
        const result = await searchUnifiedKnowledge(book.bookPath, keyword, "all");
        for (const item of result.items) {
          if (item.category === "concept" && !hasConcept(item.title)) {
            knowledge.matchedConcepts.push({
              term: item.title,
              definition: item.snippet || item.subtitle || item.title,
              ...(item.subtitle ? { plainExplanation: item.subtitle } : {}),
            });
          } else if (item.category === "symbol" && item.filePath) {
            addFile(item.filePath);
            if (!knowledge.matchedSymbols.some((symbol) => symbol.name === item.title && symbol.filePath === item.filePath)) {
              knowledge.matchedSymbols.push({
                name: item.title,
                kind: item.badge || "symbol",
                filePath: item.filePath,
                ...(item.startLine !== undefined ? { startLine: item.startLine } : {}),
              });
            }
          } else if (item.category === "fact" && item.filePath && item.startLine !== undefined && item.endLine !== undefined) {
            addFile(item.filePath);
            if (knowledge.matchedFacts.length < 8) {
              knowledge.matchedFacts.push({ filePath: item.filePath, startLine: item.startLine, endLine: item.endLine, contextSnippet: item.snippet ?? "" });
            }
          }
        }
      }
    } catch (error) {
      console.warn("Failed to query unified knowledge for topic:", error);
    }
  }

  const entries = new Set(scan.entryFiles);
  const scored = scan.sourceFiles
    .map((path, index) => {
      const lower = path.toLowerCase();
      const score = keywords.reduce((sum, keyword) => sum + (lower.includes(keyword) ? 10 : 0), 0) + (entries.has(path) ? 5 : 0);
      return { path, index, score };
    })
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index);
  scored.slice(0, 10).forEach((entry) => addFile(entry.path));
  if (files.length === 0) {
    scan.entryFiles.slice(0, 5).forEach(addFile);
    scan.coreFileSummaries.slice(0, 5).forEach((summary) => addFile(summary.path));
  }

  knowledge.matchedModules = knowledge.matchedModules.slice(0, 5);
  knowledge.matchedConcepts = knowledge.matchedConcepts.slice(0, 8);
  knowledge.matchedSymbols = knowledge.matchedSymbols.slice(0, 10);
  knowledge.matchedFacts = knowledge.matchedFacts.slice(0, 6);
  knowledge.matchedFiles = files.slice(0, 15);
  const overview = projectMap?.overview?.summary;
  knowledge.architectureSummary = overview
    ? `项目背景概述：${overview}`
    : `技术栈：${scan.techStack.join(", ")}；核心模块：${scan.coreModules.join(", ")}`;
  return knowledge;
}

function formatTopicKnowledge(knowledge: TopicKnowledge): string {
  const sections = [`### 1. 架构定位\n${knowledge.architectureSummary}`];
  if (knowledge.matchedModules.length > 0) {
    sections.push(
      ["### 2. 关联的架构模块", ...knowledge.matchedModules.map((m) => `- **${m.title}**（重点：${m.coreFocus}）\n  关键文件：${m.keyFiles.join(", ")}`)].join("\n"),
    );
  }
  if (knowledge.matchedConcepts.length > 0) {
    sections.push(
      [
        "### 3. 本地知识库相关概念与术语",
        ...knowledge.matchedConcepts.map((c) => `- **${c.term}**：${c.definition}${c.plainExplanation ? `（通俗释义：${c.plainExplanation}）` : ""}`),
      ].join("\n"),
    );
  }
  if (knowledge.matchedSymbols.length > 0) {
    sections.push(
      [
        "### 4. 关键代码符号与核心定义",
        ...knowledge.matchedSymbols.map((s) => `- \`${s.name}\` (${s.kind}) -> ${s.filePath}${s.startLine !== undefined ? `:${s.startLine}` : ""}`),
      ].join("\n"),
    );
  }
  if (knowledge.matchedFacts.length > 0) {
    sections.push(
      [
        "### 5. 源码事实引用（FACT）",
        ...knowledge.matchedFacts.map((f) => `- [FACT] \`${f.filePath}:${f.startLine}-${f.endLine}\`${f.contextSnippet ? `：${f.contextSnippet}` : ""}`),
      ].join("\n"),
    );
  }
  if (knowledge.matchedFiles.length > 0) {
    sections.push(
      ["### 6. 重点推荐分析的源码真实路径（编写各章 keyFiles 请优先从以下路径选取）", ...knowledge.matchedFiles.map((file) => `- \`${file}\``)].join("\n"),
    );
  }
  return sections.join("\n\n");
}

export function topicDepthGuide(depthMode: string, tokenStrategy: string, suggestedChapters?: number): string {
  const cap = topicChapterCap(depthMode, tokenStrategy) ?? topicChapterCap("standard", tokenStrategy)!;
  const head = "【单行本专著章节规划原则】";
  let guide: string;
  if (depthMode === "quick") {
    guide = `${head}快速模式：以把该主题讲清楚所需的最小必要章节数规划（通常 3~5 章），绝不注水，一针见血剖析核心心智、主干链路与代码印证。`;
  } else if (depthMode === "deep" && tokenStrategy === "economical") {
    guide = `${head}深度模式（节约 Token）：按彻底讲透该主题所需的最小必要章节规划（通常 6~8 章），层层拆解底层机制、源码推演与极端边界踩坑。`;
  } else if (depthMode === "deep") {
    guide = `${head}深度模式（不限 Token）：以彻底讲透动机、数据模型、核心算法、并发与 I/O 时序、源码级边界所需的最小必要章节规划（通常 6~10 章），最多不超过 ${cap} 章，严禁无实质技术增量的注水章节。`;
  } else {
    guide = `${head}标准模式：以讲透该机制的核心闭环所需的最小必要章节规划（通常 4~7 章），动机、核心模型、端到端链路与关键原语层层递进。`;
  }
  if (suggestedChapters !== undefined) {
    guide += `\n【主题自适应章节指导】：该主题技术评估建议规划约 ${suggestedChapters} 章（在不超过 ${cap} 章的前提下，以把该主题讲深讲透所需的最少必要章节为准，严禁无实质技术增量的注水章节）。`;
  }
  return guide;
}

function repairTopicOutlineKeyFiles(
  answer: OutlineAnswer,
  sourcePath: string,
  sourceFiles: readonly string[],
  matchedFiles: readonly string[],
): Promise<OutlineAnswer> {
  return repairKeyFiles(answer, sourcePath, sourceFiles, (index) => {
    if (matchedFiles.length > 0) {
      const start = (2 * index) % matchedFiles.length;
      const picked = matchedFiles.slice(start, start + 2);
      if (picked.length > 0) return [...picked];
    }
    return fallbackKeyFiles(sourceFiles, index);
  });
}

const TOPIC_TITLE_MARKERS = ["【专题】", "【專題】", "【特集】"];

export function topicTitle(title: string, topicPrefix: string): string {
  const lower = title.toLowerCase();
  if (TOPIC_TITLE_MARKERS.some((marker) => title.includes(marker)) || lower.includes("[topic]") || lower.includes("topic:")) return title;
  return `${topicPrefix}${title}`;
}

interface GenerateTopicOutlineArgs extends PipelineModelOptions {
  topic: string;
  scan: ProjectScanResult;
  projectMap?: ProjectMap | null;
  existingBooks: readonly BookSummary[];
  depthMode: string;
  readerProfile: string;
  tokenStrategy?: string;
  bookLanguage?: string;
  suggestedChapters?: number;
  signal?: AbortSignal;
}

interface TopicOutlineResult {
  outline: BookOutline;
  glossary: BookGlossary;
  topicKnowledge: TopicKnowledge;
  modelId: string;
  promptVersion: string;
}

export async function generateTopicOutline(args: GenerateTopicOutlineArgs): Promise<TopicOutlineResult> {
  const tokenStrategy = args.tokenStrategy ?? "unlimited";
  const knowledge = await gatherTopicKnowledge(args.topic, args.scan, args.projectMap, args.existingBooks);
  const profile = languageProfile(args.bookLanguage ?? "zh-CN");
  const cap = String(topicChapterCap(args.depthMode, tokenStrategy) ?? topicChapterCap("standard", tokenStrategy));
  const template = await loadPromptTemplate("topic-book-analysis");
  const system = fillTemplate(extractPromptSection(template, "System Prompt"), {
    languageDirective: profile.languageDirective,
    outputLanguageName: profile.outputLanguageName,
    maxChapters: cap,
  });
  const prompt = fillTemplate(extractPromptSection(template, "User Prompt"), {
    topic: args.topic,
    projectName: args.scan.projectName,
    techStack: args.scan.techStack.join(", "),
    localKnowledgeContext: formatTopicKnowledge(knowledge),
    directoryTree: args.scan.directoryTree,
    coreFileSummaries: args.scan.coreFileSummaries.map((file) => `- \`${file.path}\` (${file.lineCount}行):\n  ${file.preview}`).join("\n\n"),
    maxChapters: cap,
    outputLanguageName: profile.outputLanguageName,
    depthModeOutlineGuide: topicDepthGuide(args.depthMode, tokenStrategy, args.suggestedChapters),
    readerProfileOutlineGuide: readerProfileOutlineGuide(args.readerProfile),
  });
  const { answer, modelId } = await askForOutline(args, system, prompt);
  const repaired = await repairTopicOutlineKeyFiles(answer, args.scan.sourcePath, args.scan.sourceFiles, knowledge.matchedFiles);
  const outline = outlineFromAnswer(repaired, args.depthMode, tokenStrategy, topicTitle(repaired.bookTitle, profile.topicPrefix));
  return {
    outline,
    glossary: glossaryFromAnswer(repaired),
    topicKnowledge: knowledge,
    modelId,
    promptVersion: TOPIC_PROMPT_VERSION,
  };
}
