// The first step of a general book: the model plans title, summary, chapters with key files and
// glossary from the project scan; the key files are then matched against the real source tree.

import { MODEL_PURPOSES } from "../ai/config";
import { extractPromptSection, fillTemplate, loadPromptTemplate, PROMPT_VERSIONS } from "../ai/prompts";
import { generateStructured, languageModelId } from "../ai/structured";
import { validateKeyFiles } from "../backend/wrappers";
import { estimateOutline } from "../generation/estimate";
import { depthModeOutlineGuide, readerProfileOutlineGuide } from "../generation/guides";
import { languageProfile } from "../generation/languageProfiles";
import { chapterCap, normalizeBookLanguage } from "../generation/settings";
import type { BookGlossary, BookMeta, BookOutline, GlossaryTerm, OutlineChapter, ProjectScanResult } from "../../types";
import { pipelineModel, type PipelineModelOptions } from "./model";
import { cleanModelPath, resolveKeyFilePath } from "../sourcePaths";
import { fallbackKeyFiles } from "./paths";
import { outlineAnswerSchema, type OutlineAnswer } from "./schemas";

const OUTLINE_TEMPERATURE = 0.3;

interface OutlineResult {
  outline: BookOutline;
  glossary: BookGlossary;
  modelId: string;
  promptVersion: string;
}

interface GenerateOutlineArgs extends PipelineModelOptions {
  scan: ProjectScanResult;
  depthMode: string;
  readerProfile: string;
  tokenStrategy?: string;
  bookLanguage: string;
  signal?: AbortSignal;
}

function isChinese(language: string): boolean {
  return language === "zh-CN" || language === "zh-TW";
}

/** Values of the scan placeholders of the outline prompt. */
function outlinePromptContext(
  scan: ProjectScanResult,
  depthMode: string,
  _readerProfile: string,
  language: string,
): Record<string, string> {
  const zh = isChinese(language);
  const none = zh ? "无" : "None";
  const sourceCount = scan.sourceFilesTotal ?? scan.sourceFiles.length;
  const truncated = scan.sourceFilesTruncated ? (zh ? "（路径列表已截断，校验走磁盘）" : " (path list truncated, validating against disk)") : "";
  const fileStats = zh
    ? [`文件数: ${scan.fileCount}`, `总行数: ${scan.totalLines}`, `源码文件数: ${sourceCount}${truncated}`]
    : [`Files: ${scan.fileCount}`, `Total Lines: ${scan.totalLines}`, `Source Files: ${sourceCount}${truncated}`];
  const summaries = scan.coreFileSummaries.map((file) => `### ${file.path} (${file.lineCount} lines)\n${file.preview}`);
  return {
    projectName: scan.projectName,
    techStack: scan.techStack.length > 0 ? scan.techStack.join(", ") : zh ? "未知" : "Unknown",
    fileStats: fileStats.join("\n"),
    dependencySummary: scan.dependencySummary || none,
    directoryTree: scan.directoryTree,
    coreFileSummaries: summaries.length > 0 ? summaries.join("\n\n") : none,
    maxChapters: String(chapterCap(depthMode) ?? chapterCap("standard")),
  };
}

type ChapterFallback = (index: number) => string[];

/** Key files checked against the tree; shared by general and topic outlines. */
export async function repairKeyFiles(
  answer: OutlineAnswer,
  sourcePath: string,
  sourceFiles: readonly string[],
  fallback: ChapterFallback,
): Promise<OutlineAnswer> {
  // Paths the model wrote outside the tree never reach the back end.
  const requested = [...new Set(answer.chapters.flatMap((chapter) => chapter.keyFiles.map((file) => cleanModelPath(file)).filter((file): file is string => file !== undefined)))];
  const validation = await validateKeyFiles(sourcePath, requested);
  const valid = new Set(validation.valid);
  for (const invalid of validation.invalid) {
    const hit = resolveKeyFilePath(sourceFiles, invalid);
    if (hit !== undefined) valid.add(hit);
  }
  const chapters = answer.chapters.map((chapter, index) => {
    const kept: string[] = [];
    for (const file of chapter.keyFiles) {
      const cleaned = cleanModelPath(file);
      const resolved = cleaned !== undefined && valid.has(cleaned) ? cleaned : resolveKeyFilePath(sourceFiles, file);
      if (resolved !== undefined && !kept.includes(resolved)) kept.push(resolved);
    }
    return { ...chapter, keyFiles: kept.length > 0 ? kept : fallback(index), order: index + 1 };
  });
  const glossary = answer.glossary.map((term) => {
    const byOrder = chapters.find((chapter) => String(chapter.order) === term.firstChapterId);
    let firstChapterId = term.firstChapterId;
    if (byOrder) firstChapterId = byOrder.id;
    else if (!chapters.some((chapter) => chapter.id === term.firstChapterId) && chapters.length > 0) firstChapterId = chapters[0]!.id;
    const plain = term.plainExplanation.trim();
    return { ...term, firstChapterId, plainExplanation: plain || term.definition };
  });
  return { ...answer, chapters, glossary };
}

function repairOutlineKeyFiles(answer: OutlineAnswer, sourcePath: string, sourceFiles: readonly string[]): Promise<OutlineAnswer> {
  return repairKeyFiles(answer, sourcePath, sourceFiles, (index) => fallbackKeyFiles(sourceFiles, index));
}

/** The outline as the front end keeps it: chapters numbered from 1, pending, with estimates. */
export function outlineFromAnswer(answer: OutlineAnswer, depthMode: string, tokenStrategy: string, bookTitle = answer.bookTitle): BookOutline {
  const chapters: OutlineChapter[] = answer.chapters.map((chapter, index) => ({
    id: chapter.id,
    order: index + 1,
    title: chapter.title,
    summary: chapter.summary,
    keyFiles: chapter.keyFiles,
    ...(chapter.dependsOn ? { dependsOn: chapter.dependsOn } : {}),
    status: "pending",
  }));
  return estimateOutline({ bookTitle, summary: answer.summary, chapters }, depthMode, tokenStrategy);
}

export function glossaryFromAnswer(answer: OutlineAnswer): BookGlossary {
  const terms: GlossaryTerm[] = answer.glossary.map((term) => ({
    term: term.term,
    definition: term.definition,
    plainExplanation: term.plainExplanation,
    firstChapterId: term.firstChapterId,
    aliases: term.aliases,
  }));
  return { terms };
}

/**
 * One outline answer from the analysis model, with the name of the model that gave it (the book
 * records it, and its caches are keyed by it); general and topic outlines ask the same way.
 */
export async function askForOutline(
  args: PipelineModelOptions & { signal?: AbortSignal },
  system: string,
  prompt: string,
): Promise<{ answer: OutlineAnswer; modelId: string }> {
  const model = (await pipelineModel(args))(MODEL_PURPOSES.analysis);
  const answer = await generateStructured({ model, schema: outlineAnswerSchema, system, prompt, temperature: OUTLINE_TEMPERATURE, abortSignal: args.signal });
  return { answer, modelId: languageModelId(model) };
}

export async function generateOutline(args: GenerateOutlineArgs): Promise<OutlineResult> {
  const tokenStrategy = args.tokenStrategy ?? "unlimited";
  const language = normalizeBookLanguage(args.bookLanguage || "zh-CN");
  const profile = languageProfile(language);
  const template = await loadPromptTemplate("architecture-analysis");
  const system = fillTemplate(extractPromptSection(template, "System Prompt"), {
    languageDirective: profile.languageDirective,
    outputLanguageName: profile.outputLanguageName,
  });
  const prompt = fillTemplate(extractPromptSection(template, "User Prompt"), {
    ...outlinePromptContext(args.scan, args.depthMode, args.readerProfile, language),
    outputLanguageName: profile.outputLanguageName,
    depthModeOutlineGuide: depthModeOutlineGuide(args.depthMode, tokenStrategy),
    readerProfileOutlineGuide: readerProfileOutlineGuide(args.readerProfile),
  });
  const { answer, modelId } = await askForOutline(args, system, prompt);
  const repaired = await repairOutlineKeyFiles(answer, args.scan.sourcePath, args.scan.sourceFiles);
  return {
    outline: outlineFromAnswer(repaired, args.depthMode, tokenStrategy),
    glossary: glossaryFromAnswer(repaired),
    modelId,
    promptVersion: PROMPT_VERSIONS.architecture,
  };
}

/** Current time as RFC 3339 with milliseconds and "Z". */
function nowRfc3339(): string {
  return new Date().toISOString();
}

export interface DraftBook {
  bookId: string;
  meta: BookMeta;
  outline: BookOutline;
  glossary: BookGlossary;
  topic?: string;
  bookType: string;
}

interface BuildDraftBookArgs {
  bookId: string;
  scan: ProjectScanResult;
  outline: BookOutline;
  glossary: BookGlossary;
  depthMode: string;
  readerProfile: string;
  tokenStrategy?: string;
  modelId: string;
  promptVersion?: string;
  bookLanguage?: string;
  topic?: string;
  bookType?: string;
}

/** A book that exists only in memory until the user confirms its outline. */
export function buildDraftBook(args: BuildDraftBookArgs): DraftBook {
  const now = nowRfc3339();
  const promptVersion = args.promptVersion || PROMPT_VERSIONS.architecture;
  const bookType = args.bookType || (args.topic ? "topic" : "general");
  const meta: BookMeta = {
    id: args.bookId,
    title: args.outline.bookTitle,
    projectName: args.scan.projectName,
    sourcePath: args.scan.sourcePath,
    sourceHash: args.scan.sourceHash,
    createdAt: now,
    updatedAt: now,
    version: 1,
    modelId: args.modelId,
    promptVersion,
    depthMode: args.depthMode,
    readerProfile: args.readerProfile,
    bookLanguage: args.bookLanguage || "zh-CN",
    tokenStrategy: args.tokenStrategy || "unlimited",
    status: "draft",
    chapterCount: args.outline.chapters.length,
    completedChapterCount: 0,
    ...(args.outline.estimatedCostCny !== undefined ? { estimatedCostCny: args.outline.estimatedCostCny } : {}),
    techStack: args.scan.techStack,
    ...(args.topic ? { topic: args.topic } : {}),
    bookType,
    cacheKeyPrefix: [promptVersion, args.modelId, args.scan.sourceHash, args.depthMode, args.readerProfile].join(":"),
  };
  return {
    bookId: args.bookId,
    meta,
    outline: args.outline,
    glossary: args.glossary,
    ...(args.topic ? { topic: args.topic } : {}),
    bookType,
  };
}
