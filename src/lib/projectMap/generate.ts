// The project map the language model writes: material from the scan (and the book, when there is
// one), one structured answer, repaired against the real tree, key functions located in their
// files, diagrams rebuilt, and the map stored through the back end.

import { MODEL_PURPOSES } from "../ai/config";
import { preparePrompt, PROMPT_VERSIONS } from "../ai/prompts";
import { resolveModel } from "../ai/resolveModel";
import type { LlmSettingsSource } from "../ai/settingsSource";
import { generateStructured } from "../ai/structured";
import {
  buildProjectMapFromScan,
  isSampleBook,
  isSampleProject,
  readSourceFile,
  saveProjectMap,
  sliceChapterSources,
  validateKeyFiles,
} from "../backendClient";
import { getSampleBookContent } from "../backend/sample/sampleContent";
import { languageProfile } from "../generation/languageProfiles";
import { normalizeBookLanguage, type BookLanguage } from "../generation/settings";
import type {
  BookGlossary,
  BookOutline,
  KeyFunctionEntry,
  ProjectMap,
  ProjectMapLearningStep,
  ProjectMapModule,
  ProjectScanResult,
} from "../../types";
import { PROJECT_MAP_ANSWER_SCHEMA, type ProjectMapAnswer, type ProjectMapAnswerKeyFunction } from "./answerSchema";
import { resolveChapterId } from "./chapterLinks";
import { buildMapDiagrams } from "./diagrams";
import { isConfinedSourcePath, resolveKeyFilePath } from "../sourcePaths";
import { locateSymbolSpan } from "./symbolSpan";

export type DepthMode = "quick" | "standard" | "deep";
export type ReaderProfile = "beginner" | "experienced" | "maintainer";

interface BookContext {
  outline: BookOutline;
  glossary: BookGlossary;
}

interface GenerateProjectMapArgs {
  scan: ProjectScanResult;
  depthMode?: DepthMode;
  readerProfile?: ReaderProfile;
  bookPath?: string;
  bookContext?: BookContext;
  /** The language the map is written in: the book's, or the interface language. */
  targetLanguage: string;
  bookLanguage?: string;
  silent?: boolean;
  /** Where the model configuration is read; the stored settings unless given. */
  settings?: LlmSettingsSource;
}

const SLICE_FILES = 12;
const SLICE_MODULES = 4;
const SLICE_CHARACTERS = 100_000;
const MODULE_KEY_FILES = 8;
const FALLBACK_KEY_FILES = 3;
const LOCATED_FUNCTIONS = 30;
const ANSWER_TOKENS = 8192;

const PROJECT_MAP_DEPTH_LABELS: Record<string, Record<DepthMode, string>> = {
  "zh-CN": { quick: "快速概览", standard: "标准深度", deep: "完全深度架构" },
  "zh-TW": { quick: "快速概覽", standard: "標準深度", deep: "完全深度架構" },
  "ja-JP": { quick: "クイック概要", standard: "標準深層", deep: "完全深層アーキテクチャ" },
  "ko-KR": { quick: "빠른 개요", standard: "표준 심층", deep: "완전 심층 아키텍처" },
  "en-US": { quick: "Quick Overview", standard: "Standard In-Depth", deep: "Full Deep Architecture" },
};

const MAP_TITLES: Record<string, (name: string) => string> = {
  "zh-CN": (name) => `${name} 项目地图`,
  "zh-TW": (name) => `${name} 項目地圖`,
  "ja-JP": (name) => `${name} プロジェクトマップ`,
  "ko-KR": (name) => `${name} 프로젝트 맵`,
  "es-ES": (name) => `Mapa del Proyecto ${name}`,
  "fr-FR": (name) => `Carte du Projet ${name}`,
  "de-DE": (name) => `Projekt-Architekturkarte ${name}`,
  "pt-BR": (name) => `Mapa do Projeto ${name}`,
  "ru-RU": (name) => `Карта архитектуры ${name}`,
};

export function projectMapTitleFor(projectName: string, language: string): string {
  return (MAP_TITLES[language] ?? ((name: string) => `${name} Project Map`))(projectName);
}

/** The map language: the first language tag given, else Simplified Chinese. */
export function mapLanguage(...tags: (string | null | undefined)[]): BookLanguage {
  const given = tags.find((tag) => typeof tag === "string" && tag.trim() !== "");
  return normalizeBookLanguage(given ?? "zh-CN");
}

/** Entry files, the core files, then files of the first core modules; at most twelve. */
export function pickMapSliceFiles(scan: ProjectScanResult): string[] {
  const picked = new Set<string>();
  for (const file of scan.entryFiles) picked.add(file);
  for (const summary of scan.coreFileSummaries) picked.add(summary.path);
  for (const name of scan.coreModules.slice(0, SLICE_MODULES)) {
    const folder = name.replace(/\\/g, "/");
    for (const file of scan.sourceFiles) {
      if (picked.size >= SLICE_FILES) break;
      if (file === folder || file.startsWith(`${folder}/`)) picked.add(file);
    }
  }
  return [...picked].slice(0, SLICE_FILES);
}

function bookContextBlock(context: BookContext | undefined, chinese: boolean): string {
  if (!context) {
    return chinese
      ? "（暂无书籍大纲，请完全基于源码与扫描报告构建语义化项目地图。）"
      : "(No book outline available; build semantic project map entirely based on source code and scan results.)";
  }
  const chapterLines = context.outline.chapters.map(
    (chapter) => `- ${chapter.id} · keyFiles=${(chapter.keyFiles ?? []).slice(0, 4).join(", ")}`,
  );
  const termLines = (context.glossary.terms ?? []).slice(0, 8).map((term) => `- ${term.term}`);
  const header = chinese
    ? [
        "## 书籍关联（仅用于 learningPath.chapterId 跳转，禁止照抄为模块划分）",
        "模块与学习路径必须按源码架构独立归纳；chapterId 仅在某一步确实对应该章时填写下方 id。",
        "章节 id 列表（勿用作 modules 模板）：",
      ]
    : [
        "## Book Associations (Only for learningPath.chapterId links, do NOT copy as module boundaries)",
        "Modules and learning paths must be independently synthesized from code architecture; only set chapterId if a step directly corresponds to that chapter.",
        "Chapter ID list (do not use as modules template):",
      ];
  const termsHeader = chinese
    ? "术语（理解源码时可参考，不必全部写入 modules）："
    : "Glossary terms (for comprehension reference, do not copy verbatim into modules):";
  return [...header, ...chapterLines, "", termsHeader, ...termLines].join("\n");
}

type ProjectMapPromptValues = {
  projectName: string;
  techStack: string;
  fileStats: string;
  dependencySummary: string;
  directoryTree: string;
  coreFileSummaries: string;
  slicedSourceCode: string;
  bookContextBlock: string;
  readerProfile: string;
  depthMode: string;
  outputLanguageName: string;
};

export function projectMapPromptValues(
  scan: ProjectScanResult,
  settings: { depthMode: DepthMode; readerProfile: ReaderProfile },
  sliceText: string,
  bookContext: BookContext | undefined,
  language: string,
): ProjectMapPromptValues {
  const chinese = language === "zh-CN" || language === "zh-TW";
  const pick = (zh: string, en: string) => (chinese ? zh : en);
  const profile = languageProfile(language);
  const sourceFiles = scan.sourceFilesTotal ?? scan.sourceFiles.length;
  const summaries = scan.coreFileSummaries.map(
    (summary) => `### ${summary.path} (${summary.lineCount} lines)\n${summary.preview}`,
  );
  return {
    projectName: scan.projectName,
    techStack: scan.techStack.length > 0 ? scan.techStack.join(", ") : pick("未知", "Unknown"),
    fileStats: [
      `${pick("文件数: ", "Files: ")}${scan.fileCount}`,
      `${pick("总行数: ", "Total Lines: ")}${scan.totalLines}`,
      `${pick("源码文件数: ", "Source Files: ")}${sourceFiles}`,
    ].join("\n"),
    dependencySummary: scan.dependencySummary || pick("无", "None"),
    directoryTree: scan.directoryTree,
    coreFileSummaries: summaries.length > 0 ? summaries.join("\n\n") : pick("无", "None"),
    slicedSourceCode: sliceText || pick("（未提供源码切片）", "(No source code slice provided)"),
    bookContextBlock: bookContextBlock(bookContext, chinese),
    readerProfile: profile.readerProfileLabel(settings.readerProfile),
    depthMode: PROJECT_MAP_DEPTH_LABELS[language]?.[settings.depthMode] ?? settings.depthMode,
    outputLanguageName: profile.outputLanguageName,
  };
}

/**
 * Drops every path the model wrote that is absolute or climbs out of the tree, before anything is
 * validated or read: key files, learning-step files and key-function files.
 */
export function dropUnconfinedPaths(answer: ProjectMapAnswer): ProjectMapAnswer {
  return {
    ...answer,
    modules: answer.modules.map((module) => ({ ...module, keyFiles: module.keyFiles.filter(isConfinedSourcePath) })),
    learningPath: answer.learningPath.map((step) => {
      if (step.filePath === undefined || step.filePath === "" || isConfinedSourcePath(step.filePath)) return step;
      const { filePath: _dropped, startLine: _start, endLine: _end, ...rest } = step;
      return rest;
    }),
    keyFunctions: answer.keyFunctions.filter((entry) => isConfinedSourcePath(entry.filePath)),
  };
}

async function repairMapKeyFiles(answer: ProjectMapAnswer, scan: ProjectScanResult): Promise<ProjectMapAnswer> {
  const named = answer.modules.flatMap((module) => module.keyFiles);
  const validation = await validateKeyFiles(scan.sourcePath, named);
  const known = new Set(validation.valid);
  for (const path of validation.invalid) {
    const resolved = resolveKeyFilePath(scan.sourceFiles, path);
    if (resolved) known.add(resolved);
  }
  const fallback = pickMapSliceFiles(scan).slice(0, FALLBACK_KEY_FILES);
  const modules = answer.modules.map((module) => {
    const files: string[] = [];
    for (const path of module.keyFiles) {
      const kept = known.has(path) ? path : resolveKeyFilePath(scan.sourceFiles, path);
      if (kept && !files.includes(kept)) files.push(kept);
    }
    const keyFiles = files.slice(0, MODULE_KEY_FILES);
    return { ...module, keyFiles: keyFiles.length > 0 ? keyFiles : [...fallback] };
  });
  const moduleIds = new Set(modules.map((module) => module.id));
  const layers = answer.layers
    .map((layer) => ({ ...layer, moduleIds: layer.moduleIds.filter((id) => moduleIds.has(id)) }))
    .filter((layer) => layer.moduleIds.length > 0);
  const concepts = answer.concepts.filter((concept) => moduleIds.has(concept.moduleId));
  const sourceFiles = new Set(scan.sourceFiles);
  const keyFunctions = answer.keyFunctions
    .map((entry) => ({ ...entry, filePath: resolveKeyFilePath(scan.sourceFiles, entry.filePath) ?? entry.filePath }))
    .filter((entry) => sourceFiles.has(entry.filePath));
  return { ...answer, modules, layers, concepts, keyFunctions };
}

async function locateKeyFunctions(
  sourcePath: string,
  functions: readonly ProjectMapAnswerKeyFunction[],
  language: string,
): Promise<KeyFunctionEntry[]> {
  const located: KeyFunctionEntry[] = [];
  // One file read at a time: at most thirty small reads, and the back end's queue stays short.
  for (const entry of functions.slice(0, LOCATED_FUNCTIONS)) {
    try {
      const file = await readSourceFile(sourcePath, entry.filePath, language);
      const span = locateSymbolSpan(file.content, entry.name, file.symbols ?? []);
      if (!span || (span.startLine <= 1 && span.endLine <= 1)) continue;
      located.push({
        name: entry.name,
        kind: entry.kind,
        filePath: entry.filePath,
        startLine: span.startLine,
        endLine: span.endLine,
        chapterIds: [],
        factCount: 0,
        significance: entry.significance,
      });
    } catch {
      // An unreadable file only costs this one function.
    }
  }
  return located;
}

function definedFields<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

async function assembleProjectMap(
  answer: ProjectMapAnswer,
  scan: ProjectScanResult,
  source: string,
  outline: BookOutline | undefined,
  language: string,
): Promise<ProjectMap> {
  const modules: ProjectMapModule[] = answer.modules.map((module) => ({
    id: module.id,
    title: module.title,
    summary: module.summary,
    coreFocus: module.coreFocus,
    whyExists: module.whyExists,
    keyTakeaway: module.keyTakeaway,
    keyFiles: module.keyFiles,
    dependsOn: module.dependsOn,
    order: module.order,
  }));
  let learningPath: ProjectMapLearningStep[] = answer.learningPath.map((step) =>
    definedFields({ ...step, reason: step.reason || step.whyFirst }),
  );
  if (outline) {
    const chapterIds = new Set(outline.chapters.map((chapter) => chapter.id));
    const steps = learningPath;
    learningPath = steps.map((step) => {
      if (step.chapterId && chapterIds.has(step.chapterId)) return step;
      const resolved = resolveChapterId(step.chapterId || step.id, outline.chapters, modules, steps);
      return resolved ? { ...step, chapterId: resolved } : step;
    });
  }
  const titles = new Map(modules.map((module) => [module.id, module.title]));
  const summary = answer.overview.summary || answer.overview.oneLiner;
  return {
    version: 1,
    builtAt: new Date().toISOString(),
    mapSource: source,
    ...(source === "ai" ? { promptVersion: PROMPT_VERSIONS.projectMap } : {}),
    language,
    overview: {
      projectName: scan.projectName,
      bookTitle: projectMapTitleFor(scan.projectName, language),
      summary,
      oneLiner: answer.overview.oneLiner,
      problemSolved: answer.overview.problemSolved,
      techStack: scan.techStack,
    },
    layers: answer.layers,
    modules,
    learningPath,
    conceptDistribution: answer.concepts.map((concept) => ({
      term: concept.term,
      chapterId: concept.moduleId,
      chapterTitle: titles.get(concept.moduleId) ?? concept.moduleId,
    })),
    keyFunctions: await locateKeyFunctions(scan.sourcePath, answer.keyFunctions, language),
    diagrams: buildMapDiagrams(answer.layers, modules, learningPath),
  };
}

export async function generateProjectMap(args: GenerateProjectMapArgs): Promise<ProjectMap> {
  const { scan, bookPath, bookContext } = args;
  const language = mapLanguage(args.targetLanguage, args.bookLanguage);
  if (isSampleProject(scan.sourcePath) || isSampleBook(bookPath)) return getSampleBookContent(language).projectMap;

  const slice = await sliceChapterSources(scan.sourcePath, pickMapSliceFiles(scan), language, SLICE_CHARACTERS);
  const factory = await resolveModel(args.settings);
  const values = projectMapPromptValues(
    scan,
    { depthMode: args.depthMode ?? "standard", readerProfile: args.readerProfile ?? "experienced" },
    slice.content,
    bookContext,
    language,
  );
  const { system, prompt } = await preparePrompt("project-map-analysis", values);
  const answer = await generateStructured({
    model: factory(MODEL_PURPOSES.analysis),
    schema: PROJECT_MAP_ANSWER_SCHEMA,
    system,
    prompt,
    temperature: 0.25,
    maxOutputTokens: ANSWER_TOKENS,
  });
  const repaired = await repairMapKeyFiles(dropUnconfinedPaths(answer), scan);
  const map = await assembleProjectMap(repaired, scan, "ai", bookContext?.outline, language);
  await saveProjectMap(scan.sourcePath, map, bookPath);
  return map;
}

/** The model's map, or the back end's map from the scan when anything on the model's road fails. */
export async function generateProjectMapOrFallback(args: GenerateProjectMapArgs): Promise<ProjectMap> {
  try {
    return await generateProjectMap(args);
  } catch (error) {
    console.warn("AI project map generation failed, falling back to scan heuristic:", error);
    return buildProjectMapFromScan(args.scan, mapLanguage(args.targetLanguage, args.bookLanguage));
  }
}
