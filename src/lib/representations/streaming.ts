// Streamed answers: the follow-up question on one perspective paragraph and code comprehension.
// Chunks are reported as they arrive so the view can show the answer growing.

import { streamText } from "ai";
import { MODEL_PURPOSES } from "../ai/config";
import { extractPromptSection, fillTemplate, loadPromptTemplate, type PromptTemplateName } from "../ai/prompts";
import { resolveModel } from "../ai/resolveModel";
import type { AdaptiveParagraphItem } from "../analyzers";
import { answerLanguage, isPromptLanguage, withLanguageDirective, type AnswerLanguage } from "../generation/answerLanguage";
import { representationPromptTexts } from "./promptTexts";

type ChunkHandler = (chunk: string, textSoFar: string) => void;

const FOLLOW_UP_EXCERPT = 1200;

async function streamInto(
  request: { purpose: string; system: string; prompt: string; temperature: number; signal?: AbortSignal },
  onChunk?: ChunkHandler,
): Promise<string> {
  const model = (await resolveModel())(request.purpose);
  let failure: unknown;
  const result = streamText({
    model,
    system: request.system,
    prompt: request.prompt,
    temperature: request.temperature,
    abortSignal: request.signal,
    onError: ({ error }) => {
      failure = error;
    },
  });
  let text = "";
  for await (const chunk of result.textStream) {
    text += chunk;
    onChunk?.(chunk, text);
  }
  // A provider error ends the stream quietly; it must reach the caller as a failure.
  if (failure !== undefined && !request.signal?.aborted) throw failure;
  return text;
}

function followUpPrompts(paragraph: AdaptiveParagraphItem, question: string, projectName: string, answer: AnswerLanguage) {
  const requirements =
    "【要求】：\n1. 专业、凝练，不说空话套话；\n2. 紧扣源码的功能、时序、状态变化与边界防御；\n3. 使用清晰简洁的 Markdown。" +
    (isPromptLanguage(answer) ? "" : `\n4. 用${answer.name}作答。`);
  const system = withLanguageDirective(
    `你是一位首席代码架构师。你正在带领工程师研读项目《${projectName}》中关于「${paragraph.title}」的核心实现。\n${requirements}`,
    answer,
  );
  const prompt = [
    "### 当前透视维度",
    `- 标题: ${paragraph.title}`,
    `- 关联源码: ${paragraph.keyFiles.length ? paragraph.keyFiles.join(", ") : "无"}`,
    `- 核心符号: ${paragraph.keySymbols.length ? paragraph.keySymbols.join(", ") : "无"}`,
    "",
    "### 该维度已提炼内容概要",
    paragraph.content.slice(0, FOLLOW_UP_EXCERPT),
    "",
    "---",
    "### 工程师深度追问",
    question,
    "",
    "请根据工程实际情况，进行穿透底层源码的精简专业解答：",
  ].join("\n");
  return { system, prompt };
}

interface PerspectiveQuestionArgs {
  paragraph: AdaptiveParagraphItem;
  question: string;
  projectName: string;
  sourcePath?: string;
  /** The language the answer is written in (the interface language); Simplified Chinese when absent. */
  outputLanguage?: string;
  onChunk?: ChunkHandler;
  signal?: AbortSignal;
}

export async function askPerspectiveQuestion(args: PerspectiveQuestionArgs): Promise<string> {
  const { system, prompt } = followUpPrompts(args.paragraph, args.question, args.projectName, answerLanguage(args.outputLanguage));
  return streamInto({ purpose: MODEL_PURPOSES.analysis, system, prompt, temperature: 0.3, signal: args.signal }, args.onChunk);
}

type ComprehensionMode = "summary" | "topic_guide" | "flow_map" | "audit";

export const SNIPPET_TOO_SHORT = "请输入有效的代码片段（至少5个字符）进行透视分析。";

const TEMPLATE_OF: Record<ComprehensionMode, PromptTemplateName> = {
  summary: "comprehension-summary",
  topic_guide: "comprehension-topic-guide",
  flow_map: "comprehension-flow",
  audit: "comprehension-audit",
};

const userSection = "语言：{{language}}\n主题：{{topicTitle}}\n\n```{{language}}\n{{codeSnippet}}\n```";
const BUILT_IN: Record<ComprehensionMode, string> = {
  summary: "你用 250~350 字的大白话讲清一段代码，依次使用标题 \"{{digestHeading1}}\"、\"{{digestHeading2}}\"、\"{{digestHeading3}}\"。",
  topic_guide: "你把一段代码写成三章的主题概览，并附一个 Mermaid 时序图。",
  flow_map: "你先输出一个合法的 Mermaid 代码块，再用 100 字解释调用流程。",
  audit: "你审查一段代码，依次使用标题 \"{{auditHeading1}}\"、\"{{auditHeading2}}\"、\"{{auditHeading3}}\"。",
};
const builtInTemplate = (mode: ComprehensionMode) =>
  `## System Prompt\n\n\`\`\`\n${BUILT_IN[mode]}\n\`\`\`\n\n## User Prompt\n\n\`\`\`\n${userSection}\n\`\`\`\n`;

interface ComprehendArgs {
  codeSnippet: string;
  language?: string;
  /** The language the answer is written in (a book or interface language); Simplified Chinese when absent. */
  outputLanguage?: string;
  mode: ComprehensionMode;
  topicTitle?: string;
  styleRefinement?: "arch" | "plain";
  lengthRefinement?: "brief" | "detail";
  onChunk?: ChunkHandler;
  signal?: AbortSignal;
}

const STYLE_TEXT = {
  arch: "【视角度要求 - 架构师视角】：请站在资深系统架构师视角，重点解析设计模式、并发安全、时序状态边界与模块边界。",
  plain: "【视角度要求 - 通俗大白话】：请采用通俗易懂的大白话讲解，深入浅出，杜绝无意义黑话堆砌。",
} as const;
const LENGTH_TEXT = {
  brief: "【篇幅控制 - 精炼要点】：请保持精炼，300字以内提炼最核心要点，拒绝废话。",
  detail: "【篇幅控制 - 展开详析】：请深入展开技术细节，详细剖析每个分支、异常处理与调用影响。",
} as const;

/** `{ heading1: a, heading2: b }` for `numbered("heading", [a, b])`. */
function numbered(name: string, items: readonly string[]): Record<string, string> {
  return Object.fromEntries(items.map((item, index) => [`${name}${index + 1}`, item]));
}

export async function comprehensionPrompts(args: ComprehendArgs): Promise<{ system: string; prompt: string }> {
  const snippet = args.codeSnippet.trim();
  if (snippet.length < 5) throw new Error(SNIPPET_TOO_SHORT);
  const name = TEMPLATE_OF[args.mode] ?? "comprehension-audit";
  let template: string;
  try {
    template = await loadPromptTemplate(name);
  } catch (error) {
    console.warn(`[CodeComprehension] Failed to load prompt file for ${name}, using built-in prompt:`, error);
    template = builtInTemplate(args.mode in BUILT_IN ? args.mode : "audit");
  }
  const answer = answerLanguage(args.outputLanguage);
  const texts = representationPromptTexts(answer.language);
  // The headings and fixed phrases the answer copies are given in the answer's own language.
  const values = {
    language: args.language || "typescript", codeSnippet: snippet, topicTitle: args.topicTitle || texts.defaultTopicTitle,
    outputLanguage: answer.name,
    ...numbered("digestHeading", texts.digestHeadings),
    guideTitlePrefix: texts.guideTitlePrefix,
    ...numbered("guideHeading", texts.guideHeadings),
    flowHeading: texts.flowHeading,
    ...numbered("auditHeading", texts.auditHeadings),
    auditNothingFound: texts.auditNothingFound,
  };
  const system = withLanguageDirective(fillTemplate(extractPromptSection(template, "System Prompt"), values), answer);
  let prompt = fillTemplate(extractPromptSection(template, "User Prompt"), values);
  const extras = [args.styleRefinement && STYLE_TEXT[args.styleRefinement], args.lengthRefinement && LENGTH_TEXT[args.lengthRefinement]].filter(Boolean);
  if (extras.length) prompt += `\n\n${extras.join("\n")}`;
  return { system, prompt };
}

export async function comprehendCode(args: ComprehendArgs): Promise<string> {
  const { system, prompt } = await comprehensionPrompts(args);
  return streamInto(
    { purpose: MODEL_PURPOSES.chapter, system, prompt, temperature: args.mode === "flow_map" ? 0.1 : 0.2, signal: args.signal },
    args.onChunk,
  );
}
