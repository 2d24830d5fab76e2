// Assembles the sample book in one language from that language's prose and the shared structure
// (chapter ids, key files, line ranges), and answers the requests the sample serves locally.

import type {
  BookSearchHit,
  BookSummary,
  ChapterSourceSlice,
  IncrementalChangeReport,
  KeyFileValidation,
  LoadedBook,
  ProjectFileList,
  ProjectMap,
  ProjectScanResult,
  SourceFileView,
  SourceSnippet,
} from "../../../types";
import { SAMPLE_BOOK_ID, SAMPLE_BOOK_PATH, SAMPLE_SOURCE_PATH } from "./sampleIds";
import { resolveSampleLanguage, sampleCommentLanguage, type SampleLanguage } from "./sampleLanguage";
import {
  SAMPLE_FILE_PATHS,
  SAMPLE_REACTIVE_PATH,
  SAMPLE_RENDERER_PATH,
  SAMPLE_VNODE_PATH,
  countLines,
  sampleSourceText,
} from "./sampleSources";
import type { SampleBookContent, SampleTexts, SelectionExplanationEntry } from "./sampleTypes";
import { zhCNTexts } from "./texts/zhCN";
import { zhTWTexts } from "./texts/zhTW";
import { enUSTexts } from "./texts/enUS";
import { jaJPTexts } from "./texts/jaJP";
import { koKRTexts } from "./texts/koKR";

const TEXTS: Record<SampleLanguage, SampleTexts> = {
  "zh-CN": zhCNTexts,
  "zh-TW": zhTWTexts,
  "en-US": enUSTexts,
  "ja-JP": jaJPTexts,
  "ko-KR": koKRTexts,
};

const SAMPLE_PROJECT_NAME = "vue3-core";
const SAMPLE_SUMMARY_PROJECT_NAME = "vue-next-core";
const SAMPLE_SCAN_HASH = "vue3-core-sample-hash";
const SAMPLE_SUMMARY_HASH = "vue3-sample-hash-official";
export const SAMPLE_CHAPTER_IDS = ["ch-vue3-1", "ch-vue3-2", "ch-vue3-3"] as const;
const SAMPLE_STATE_UPDATED_AT = "2025-01-01T00:00:00.000Z";
const SAMPLE_TECH_STACK = ["TypeScript", "Proxy", "Virtual DOM", "Reactivity", "Keyed Diff"];

const CHAPTER_KEY_FILES: string[][] = [[SAMPLE_REACTIVE_PATH], [SAMPLE_VNODE_PATH], [SAMPLE_RENDERER_PATH, SAMPLE_REACTIVE_PATH]];
const GLOSSARY_FIRST_CHAPTERS = ["ch-vue3-1", "ch-vue3-1", "ch-vue3-2", "ch-vue3-3"];

function codeFiles(language: SampleLanguage): { path: string; content: string }[] {
  const comments = sampleCommentLanguage(language);
  return SAMPLE_FILE_PATHS.map((path) => ({ path, content: sampleSourceText(path, comments) ?? "" }));
}

function buildProjectMap(texts: SampleTexts, files: { path: string; content: string }[]): ProjectMap {
  const { map } = texts;
  const moduleIds = ["reactivity", "vnode", "renderer"];
  const layerIds = ["layer-reactivity", "layer-runtime"];
  const [layerReactivity, layerRuntime] = map.layers;
  const [moduleReactivity, moduleVNode, moduleRenderer] = map.modules;
  const moduleTitle = (index: number) => map.modules[index]?.title ?? moduleIds[index] ?? "";
  const stepRanges: [string, number, number][] = [
    [SAMPLE_REACTIVE_PATH, 15, 51],
    [SAMPLE_VNODE_PATH, 26, 36],
    [SAMPLE_RENDERER_PATH, 66, 82],
  ];
  const snippet = (path: string, start: number, end: number) =>
    (files.find((file) => file.path === path)?.content ?? "").split("\n").slice(start - 1, end).join("\n");
  const flow = map.dataFlow;
  return {
    version: 1,
    builtAt: SAMPLE_STATE_UPDATED_AT,
    mapSource: "official-sample",
    language: texts.language,
    overview: {
      projectName: SAMPLE_PROJECT_NAME,
      bookTitle: texts.bookTitle,
      summary: map.mapSummary,
      oneLiner: map.oneLiner,
      problemSolved: map.problemSolved,
      techStack: SAMPLE_TECH_STACK,
    },
    layers: [
      { id: layerIds[0]!, name: layerReactivity?.name ?? "", description: layerReactivity?.description ?? "", moduleIds: ["reactivity"] },
      { id: layerIds[1]!, name: layerRuntime?.name ?? "", description: layerRuntime?.description ?? "", moduleIds: ["vnode", "renderer"] },
    ],
    modules: [moduleReactivity, moduleVNode, moduleRenderer].map((module, index) => ({
      id: moduleIds[index]!,
      title: module?.title ?? "",
      summary: module?.summary ?? "",
      coreFocus: module?.coreFocus ?? "",
      whyExists: module?.whyExists ?? "",
      keyTakeaway: module?.keyTakeaway ?? "",
      keyFiles: [SAMPLE_FILE_PATHS[index]!],
      dependsOn: index === 0 ? [] : index === 1 ? [] : ["vnode", "reactivity"],
      order: index + 1,
    })),
    learningPath: map.steps.map((step, index) => {
      const [path, start, end] = stepRanges[index]!;
      return {
        id: `step-${index + 1}`,
        title: step.title,
        kind: "read-code",
        reason: step.reason,
        whyFirst: step.whyFirst,
        afterReading: step.afterReading,
        chapterId: SAMPLE_CHAPTER_IDS[index],
        estimatedMinutes: 10 + index * 5,
        filePath: path,
        startLine: start,
        endLine: end,
        codeSnippet: snippet(path, start, end),
        goals: step.goals,
        nextPreview: step.nextPreview,
      };
    }),
    conceptDistribution: texts.glossary.slice(0, 3).map((term, index) => {
      const chapterId = GLOSSARY_FIRST_CHAPTERS[index] ?? SAMPLE_CHAPTER_IDS[0];
      const chapterIndex = (SAMPLE_CHAPTER_IDS as readonly string[]).indexOf(chapterId);
      return { term: term.term, chapterId, chapterTitle: texts.chapters[chapterIndex]?.title ?? "" };
    }),
    keyFunctions: [
      { name: "track", kind: "function", filePath: SAMPLE_REACTIVE_PATH, startLine: 16, endLine: 33, chapterIds: ["ch-vue3-1"], factCount: 1 },
      { name: "createVNode", kind: "function", filePath: SAMPLE_VNODE_PATH, startLine: 27, endLine: 36, chapterIds: ["ch-vue3-2"], factCount: 1 },
      { name: "patchKeyedChildren", kind: "function", filePath: SAMPLE_RENDERER_PATH, startLine: 67, endLine: 82, chapterIds: ["ch-vue3-3"], factCount: 1 },
    ].map((entry, index) => ({ ...entry, significance: map.keyFunctionSignificance[index] ?? "" })),
    diagrams: {
      architectureLayers: [
        "flowchart TB",
        `  subgraph L1["${layerRuntime?.name ?? ""}"]`,
        `    vnode["${moduleTitle(1)}"]`,
        `    renderer["${moduleTitle(2)}"]`,
        "  end",
        `  subgraph L2["${layerReactivity?.name ?? ""}"]`,
        `    reactivity["${moduleTitle(0)}"]`,
        "  end",
        "  renderer --> vnode",
        "  renderer --> reactivity",
      ].join("\n"),
      moduleDependencies: [
        "flowchart LR",
        `  renderer["${moduleTitle(2)}"] --> vnode["${moduleTitle(1)}"]`,
        `  renderer --> reactivity["${moduleTitle(0)}"]`,
      ].join("\n"),
      dataFlow: [
        "flowchart LR",
        `  S["${flow.state}"] --> T["${flow.track}"]`,
        `  S --> G["${flow.trigger}"]`,
        `  G --> R["${flow.render}"]`,
        `  R --> P["${flow.patch}"]`,
        `  P --> D["${flow.dom}"]`,
      ].join("\n"),
    },
  };
}

function buildScanResult(files: { path: string; content: string }[]): ProjectScanResult {
  const lineCounts = files.map((file) => countLines(file.content));
  const totalLines = lineCounts.reduce((sum, count) => sum + count, 0);
  return {
    projectName: SAMPLE_PROJECT_NAME,
    sourcePath: SAMPLE_SOURCE_PATH,
    sourceHash: SAMPLE_SCAN_HASH,
    fileCount: files.length,
    totalLines,
    languages: [{ language: "TypeScript", fileCount: files.length, lineCount: totalLines }],
    techStack: SAMPLE_TECH_STACK,
    coreModules: ["packages/reactivity", "packages/runtime-core"],
    entryFiles: [SAMPLE_REACTIVE_PATH, SAMPLE_RENDERER_PATH],
    sourceFiles: files.map((file) => file.path),
    directoryTree: [
      "vue3-core/",
      "└── packages/",
      "    ├── reactivity/src/reactive.ts",
      "    └── runtime-core/src/",
      "        ├── renderer.ts",
      "        └── vnode.ts",
    ].join("\n"),
    dependencySummary: "runtime-core -> reactivity",
    coreFileSummaries: files.map((file, index) => ({
      path: file.path,
      lineCount: lineCounts[index] ?? 0,
      preview: file.content.split("\n").slice(0, 3).join("\n"),
    })),
    scannedAt: SAMPLE_STATE_UPDATED_AT,
    sourceFilesTotal: files.length,
    sourceFilesTruncated: false,
  };
}

/** The whole sample in one language; built afresh per call so a language switch shows at once. */
export function getSampleBookContent(language: string): SampleBookContent {
  const resolved = resolveSampleLanguage(language);
  const texts = TEXTS[resolved];
  const files = codeFiles(resolved);
  const chapters = texts.chapters.map((chapter, index) => ({
    id: SAMPLE_CHAPTER_IDS[index]!,
    order: index + 1,
    title: chapter.title,
    fileName: `${SAMPLE_CHAPTER_IDS[index]!}.md`,
    content: chapter.content,
  }));
  return {
    language: resolved,
    bookTitle: texts.bookTitle,
    summary: texts.summary,
    sectionTitle: texts.sectionTitle,
    topic: texts.topic,
    codeFiles: files,
    outline: {
      bookTitle: texts.bookTitle,
      summary: texts.summary,
      chapters: texts.chapters.map((chapter, index) => ({
        id: SAMPLE_CHAPTER_IDS[index]!,
        order: index + 1,
        title: chapter.title,
        summary: chapter.summary,
        keyFiles: CHAPTER_KEY_FILES[index] ?? [],
        dependsOn: index === 0 ? [] : [SAMPLE_CHAPTER_IDS[index - 1]!],
        status: "completed",
      })),
    },
    glossary: {
      terms: texts.glossary.map((term, index) => ({ ...term, firstChapterId: GLOSSARY_FIRST_CHAPTERS[index] ?? "ch-vue3-1" })),
    },
    chapters,
    projectMap: buildProjectMap(texts, files),
    scanResult: buildScanResult(files),
    explainRules: texts.explainRules,
    fallbackExplain: texts.fallbackExplain,
  };
}

export function sampleBookSummary(language: string): BookSummary {
  const content = getSampleBookContent(language);
  return {
    id: SAMPLE_BOOK_ID,
    title: content.bookTitle,
    projectName: SAMPLE_SUMMARY_PROJECT_NAME,
    sourcePath: SAMPLE_SOURCE_PATH,
    sourceHash: SAMPLE_SUMMARY_HASH,
    version: 1,
    status: "completed",
    chapterCount: 3,
    completedChapterCount: 3,
    updatedAt: new Date().toISOString(),
    bookPath: SAMPLE_BOOK_PATH,
    topic: content.topic,
  };
}

export function sampleLoadedBook(language: string): LoadedBook {
  const content = getSampleBookContent(language);
  return {
    bookPath: SAMPLE_BOOK_PATH,
    meta: {
      id: SAMPLE_BOOK_ID,
      title: content.bookTitle,
      projectName: SAMPLE_SUMMARY_PROJECT_NAME,
      sourcePath: SAMPLE_SOURCE_PATH,
      sourceHash: SAMPLE_SUMMARY_HASH,
      version: 1,
      status: "completed",
      depthMode: "standard",
      readerProfile: "experienced",
      chapterCount: 3,
      completedChapterCount: 3,
      isSampleBook: true,
      bookLanguage: content.language,
      techStack: SAMPLE_TECH_STACK,
      topic: content.topic,
    },
    outline: content.outline,
    glossary: content.glossary,
    state: {
      bookId: SAMPLE_BOOK_ID,
      phase: "done",
      currentChapterId: null,
      completedChapterIds: [...SAMPLE_CHAPTER_IDS],
      failedChapterIds: [],
      updatedAt: SAMPLE_STATE_UPDATED_AT,
    },
    chapters: content.chapters,
    fullBookContent: content.chapters.map((chapter) => chapter.content).join("\n\n---\n\n"),
  };
}

export function sampleFileList(): ProjectFileList {
  return {
    files: [...SAMPLE_FILE_PATHS],
    fileCount: SAMPLE_FILE_PATHS.length,
    truncated: false,
    entryFiles: [SAMPLE_REACTIVE_PATH, SAMPLE_RENDERER_PATH],
    warning: null,
  };
}

function sampleFileText(path: string, language: string): string | undefined {
  return sampleSourceText(path, sampleCommentLanguage(resolveSampleLanguage(language)));
}

export function sampleSlice(keyFiles: string[], language: string): ChapterSourceSlice {
  const texts = keyFiles.map((path) => ({ path, text: sampleFileText(path, language) ?? "" }));
  return {
    coverageNote: getSampleBookContent(language).bookTitle,
    content: texts.map((file) => `// File: ${file.path}\n${file.text}`).join("\n\n"),
    fileLineCounts: texts.map((file) => ({ path: file.path, lineCount: countLines(file.text) })),
    symbols: [],
  };
}

export function sampleSnippet(filePath: string, startLine: number, endLine: number, language: string): SourceSnippet {
  const text = sampleFileText(filePath, language);
  const first = Math.max(1, startLine);
  const content = text === undefined ? "" : text.split("\n").slice(first - 1, Math.max(first - 1, endLine)).join("\n");
  return {
    path: filePath,
    startLine,
    endLine,
    content,
    language: /\.tsx?$/.test(filePath) ? "typescript" : "javascript",
  };
}

export function sampleFile(filePath: string, language: string): SourceFileView {
  const content = sampleFileText(filePath, language) ?? "";
  return {
    path: filePath,
    content,
    totalLines: countLines(content),
    language: filePath.endsWith(".ts") ? "typescript" : "javascript",
    symbols: [],
  };
}

export function sampleSearch(query: string, language: string): BookSearchHit[] {
  const needle = query.toLowerCase();
  const hits: BookSearchHit[] = [];
  for (const chapter of getSampleBookContent(language).chapters) {
    chapter.content.split("\n").forEach((line, index) => {
      if (line.toLowerCase().includes(needle)) {
        hits.push({
          chapterId: chapter.id,
          chapterOrder: chapter.order,
          chapterTitle: chapter.title,
          snippet: line.trim(),
          lineNumber: index + 1,
        });
      }
    });
  }
  return hits;
}

export function sampleChangeReport(): IncrementalChangeReport {
  return {
    bookId: SAMPLE_BOOK_ID,
    oldSourceHash: SAMPLE_SCAN_HASH,
    newSourceHash: SAMPLE_SCAN_HASH,
    changedFiles: [],
    affectedChapterIds: [],
    affectedChapterTitles: [],
    totalChapters: 3,
    canIncremental: false,
    sourceChanged: false,
    recommendation: "官方示范样书为只读内置样例，无需增量更新。",
  };
}

export function sampleKeyFileValidation(keyFiles: string[]): KeyFileValidation {
  return { valid: [...keyFiles], invalid: [] };
}

/** The sample's built-in explanation of a passage the reader selected. */
export function explainSampleSelection(
  quote: string,
  language: string,
): SelectionExplanationEntry & { quote: string } {
  const content = getSampleBookContent(language);
  const normalized = quote.trim().toLowerCase();
  const rule = content.explainRules.find((candidate) => candidate.matchKeywords.some((keyword) => normalized.includes(keyword)));
  const entry: SelectionExplanationEntry = rule
    ? { professional: rule.professional, plainExplanation: rule.plainExplanation, metaphor: rule.metaphor, deepDive: rule.deepDive }
    : content.fallbackExplain(quote.trim().slice(0, 40));
  return { ...entry, quote };
}
