// One outline chapter becomes chapter Markdown with fact citations: the key files are sliced as
// line-numbered source within the depth's budget, the model writes the chapter, every fact marker
// is checked against the source and, where the settings allow, the model repairs invalid ones once.

import { generateText } from "ai";
import { MODEL_PURPOSES } from "../ai/config";
import { appendPromptVersion, extractPromptSection, fillTemplate, loadPromptTemplate, PROMPT_VERSIONS } from "../ai/prompts";
import type { ModelFactory } from "../ai/resolveModel";
import { sliceChapterSources } from "../backend/wrappers";
import { depthModeGuide, readerProfileGuide } from "../generation/guides";
import { languageProfile } from "../generation/languageProfiles";
import { chapterMaxOutputTokens, chapterSliceBudget, targetWordCount } from "../generation/settings";
import type { BookGlossary, BookOutline, FactValidation, OutlineChapter } from "../../types";
import { pipelineModel, type PipelineModelOptions } from "./model";
import { isConfinedSourcePath } from "../sourcePaths";
import { validateFacts } from "../citations";
import { liveText, type CatalogueText } from "../text/liveText";

const PREVIOUS_CHAPTER_TAIL_CHARS = 900;
const REPAIR_SOURCE_CHARS = 80_000;
const REPAIR_TEMPERATURE = 0.1;
/** A repair answer must be longer than this to be considered at all. */
const REPAIR_MIN_CHARS = 500;
/** …and keep at least this share of the chapter it repairs, so half a chapter never replaces a whole one. */
const REPAIR_MIN_SHARE = 0.8;
export const FIRST_CHAPTER_CONTEXT = "（本章为第一章，无上一章）";
export const PREVIOUS_TAIL_HEADER = "上一章结尾内容摘要：";

function chapterTemperature(depthMode: string): number {
  return depthMode === "deep" ? 0.35 : 0.4;
}

/** What a chapter is written from, whether asked for by a run or built into a prompt. */
interface ChapterPlan {
  outline: BookOutline;
  glossary: BookGlossary;
  chapter: OutlineChapter;
  depthMode: string;
  readerProfile: string;
  previousChapterContent?: string;
}

export interface ChapterRequest extends PipelineModelOptions, ChapterPlan {
  sourcePath: string;
  tokenStrategy?: string;
  bookLanguage?: string;
  signal?: AbortSignal;
  /** A model factory already resolved for this run; resolved from the settings when absent. */
  provider?: ModelFactory;
}

export interface WrittenChapter {
  chapterId: string;
  order: number;
  title: string;
  content: string;
  factValidation: FactValidation;
}

/** The previous chapter's summary and the tail of its saved text, as the chapter prompt carries them. */
export function previousChapterContext(previous: OutlineChapter | undefined, previousContent: string | undefined): string {
  if (!previous && !previousContent) return FIRST_CHAPTER_CONTEXT;
  const parts: string[] = [];
  if (previous?.summary) parts.push(previous.summary);
  if (previousContent) parts.push(`${PREVIOUS_TAIL_HEADER}\n${previousContent.slice(-PREVIOUS_CHAPTER_TAIL_CHARS)}`);
  return parts.join("\n\n");
}

function neighbourChapters(outline: BookOutline, chapterId: string): { previous?: OutlineChapter; next?: OutlineChapter } {
  const index = outline.chapters.findIndex((chapter) => chapter.id === chapterId);
  if (index < 0) return {};
  return { previous: outline.chapters[index - 1], next: outline.chapters[index + 1] };
}

interface ChapterPromptInput extends ChapterPlan {
  tokenStrategy: string;
  bookLanguage: string;
  coverageNote: string;
  slicedContent: string;
}

/** The system and user prompts of one chapter, from the chapter template's text. */
export function buildChapterPrompt(template: string, input: ChapterPromptInput): { system: string; prompt: string } {
  const profile = languageProfile(input.bookLanguage);
  const { previous, next } = neighbourChapters(input.outline, input.chapter.id);
  const system = appendPromptVersion(
    fillTemplate(extractPromptSection(template, "System Prompt"), {
      languageDirective: profile.languageDirective,
      reviewSectionHeader: profile.reviewSectionHeader,
      referenceAnswerLabel: profile.referenceAnswerLabel,
    }),
    PROMPT_VERSIONS.chapter,
  );
  const prompt = fillTemplate(extractPromptSection(template, "User Prompt"), {
    bookTitle: input.outline.bookTitle,
    currentChapterLabel: profile.chapterLabel(input.chapter.order, input.chapter.title),
    chapterSummary: input.chapter.summary,
    previousChapterSummary: previousChapterContext(previous, input.previousChapterContent),
    nextChapterTitle: next ? profile.chapterLabel(next.order, next.title) : profile.finalChapterNote,
    outputLanguageName: profile.outputLanguageName,
    glossaryJson: JSON.stringify(input.glossary, null, 2),
    coverageNote: input.coverageNote,
    slicedSourceCode: `${input.coverageNote}\n\n${input.slicedContent}`,
    targetWordCount: targetWordCount(input.depthMode, input.tokenStrategy) ?? targetWordCount("standard", input.tokenStrategy)!,
    readerProfileGuide: readerProfileGuide(input.readerProfile),
    depthModeGuide: depthModeGuide(input.depthMode, input.tokenStrategy, profile.reviewSectionHeader),
  });
  return { system, prompt };
}

/** The built-in prompt of the one repair pass. */
function buildRepairPrompt(content: string, invalidIssues: FactValidation["invalid"], slicedContent: string): string {
  return [
    "你是一位极其严谨的开源代码技术图书校对专家。",
    "上一轮生成的章节正文中，检测到以下 [FACT] 标记存在行号偏差或路径未对齐：",
    ...invalidIssues.map((issue) => `- 标记: \`${issue.marker.raw}\` (原因: ${issue.reason})`),
    "",
    "【真实源码材料（每行附带绝对行号 L{num}: ）】：",
    slicedContent.slice(0, REPAIR_SOURCE_CHARS),
    "",
    "【修正要求】：",
    "1. 对照材料中每行的「L{num}: 」前缀，把每个无效的 [FACT:path:start-end] 标记修正为真实的文件路径与行号。",
    "2. 若某处陈述在材料中找不到对应源码（属于设计意图或归纳），把它的 [FACT:...] 改为 [INFERENCE]。",
    "3. 保持全部结构、段落、观点、代码块与 Mermaid 图不变，只修改 FACT 与 INFERENCE 标记。",
    "4. 只输出修正后的完整 Markdown 正文，不要任何问候或解释。",
    "",
    "【待修正的正文全文】：",
    content,
  ].join("\n");
}

interface RepairOptions {
  provider: ModelFactory;
  signal?: AbortSignal;
  /** The chapter's own output cap; the repaired chapter is as long as the chapter itself. */
  maxOutputTokens?: number;
}

/**
 * One repair pass; returns the text to use. The answer is kept only when it is complete (not cut
 * off at the output cap), longer than 500 characters and at least 80% as long as the chapter.
 */
async function repairFactMarkers(
  content: string,
  invalidIssues: FactValidation["invalid"],
  slicedContent: string,
  options: RepairOptions,
): Promise<string> {
  const result = await generateText({
    model: options.provider(MODEL_PURPOSES.chapter),
    prompt: buildRepairPrompt(content, invalidIssues, slicedContent),
    temperature: REPAIR_TEMPERATURE,
    ...(options.maxOutputTokens !== undefined ? { maxOutputTokens: options.maxOutputTokens } : {}),
    abortSignal: options.signal,
  });
  const repaired = result.text.trim();
  if (result.finishReason === "length") return content;
  if (repaired.length <= REPAIR_MIN_CHARS) return content;
  if (repaired.length < content.length * REPAIR_MIN_SHARE) return content;
  return repaired;
}

function shouldRepairFacts(tokenStrategy: string, depthMode: string, validation: FactValidation, signal?: AbortSignal): boolean {
  return tokenStrategy === "unlimited" && validation.invalid.length > 0 && depthMode !== "quick" && !signal?.aborted;
}

export async function writeChapter(request: ChapterRequest): Promise<WrittenChapter> {
  const tokenStrategy = request.tokenStrategy ?? "unlimited";
  const bookLanguage = request.bookLanguage ?? "zh-CN";
  const { chapter } = request;
  // Key files come from the outline, which the model wrote: only paths inside the tree are sliced.
  const keyFiles = chapter.keyFiles.filter(isConfinedSourcePath);
  const slice = await sliceChapterSources(request.sourcePath, keyFiles, bookLanguage, chapterSliceBudget(request.depthMode, tokenStrategy));
  const provider = request.provider ?? (await pipelineModel(request));
  const template = await loadPromptTemplate("chapter-write");
  const { system, prompt } = buildChapterPrompt(template, {
    outline: request.outline,
    glossary: request.glossary,
    chapter,
    depthMode: request.depthMode,
    readerProfile: request.readerProfile,
    tokenStrategy,
    bookLanguage,
    previousChapterContent: request.previousChapterContent,
    coverageNote: slice.coverageNote,
    slicedContent: slice.content,
  });
  const maxOutputTokens = chapterMaxOutputTokens(request.depthMode, tokenStrategy);
  const answer = await generateText({
    model: provider(MODEL_PURPOSES.chapter),
    system,
    prompt,
    temperature: chapterTemperature(request.depthMode),
    maxOutputTokens,
    abortSignal: request.signal,
  });
  let content = answer.text.trim();
  let factValidation = await validateFacts(request.sourcePath, content, bookLanguage);

  if (shouldRepairFacts(tokenStrategy, request.depthMode, factValidation, request.signal)) {
    try {
      const repaired = await repairFactMarkers(content, factValidation.invalid, slice.content, {
        provider,
        signal: request.signal,
        maxOutputTokens,
      });
      if (repaired !== content) {
        const repairedValidation = await validateFacts(request.sourcePath, repaired, bookLanguage);
        if (repairedValidation.invalid.length < factValidation.invalid.length) {
          content = repaired;
          factValidation = repairedValidation;
        }
      }
    } catch (error) {
      // Best effort: the first text stands; a cancellation is noticed by the caller.
      console.warn("Fact repair failed; keeping the first chapter text:", error);
    }
  }
  return { chapterId: chapter.id, order: chapter.order, title: chapter.title, content, factValidation };
}

export { OUTSIDE_TREE_REASON, validateFacts } from "../citations";

/** The one-line verdict on a chapter's citations, kept as a catalogue text so it reads in whatever
 *  language the page shows when it is shown (the Chinese defaults are the reference wording). */
export function summarizeFactValidation(validation: FactValidation): CatalogueText {
  const valid = validation.valid.length;
  const invalid = validation.invalid.length;
  if (invalid === 0) return liveText("bookWorkspace.factSummaryPassed", { defaultValue: "FACT 校验通过：{{count}} 处引用有效。", count: valid });
  return liveText("bookWorkspace.factSummaryPending", { defaultValue: "FACT 校验：{{valid}} 处有效，{{invalid}} 处待修正。", valid, invalid });
}
