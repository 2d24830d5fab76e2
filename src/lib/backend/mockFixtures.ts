// Fixture data the in-page mock answers with when the page runs outside the desktop shell.

import type { BookSummary, ChangeImpactReport, DataDirectoryInfo, LoadedBook, ProjectMap, ProjectScanResult } from "../../types";

const FIXTURE_BOOK_ID = "a1111111-1111-4111-8111-111111111111";
export const FIXTURE_BOOK_PATH = "fixtures/v0.5-sample-book";
const FIXTURE_SOURCE_PATH = "fixtures/sample-project";
export const FIXTURE_MAIN_PATH = "src/main.rs";
const FIXTURE_UPDATED_AT = "2025-01-01T00:00:00.000Z";

export const FIXTURE_PROGRAM = [
  "fn main() {",
  '    let name = "Lanternfly";',
  "    greet(name);",
  "}",
  "",
  "fn greet(name: &str) {",
  '    println!("Hello, {}!", name);',
  "}",
  "// Fixture program for the in-page mock.",
].join("\n");

export const FIXTURE_SYMBOLS = [
  { name: "main", kind: "function", startLine: 1, endLine: 4 },
  { name: "greet", kind: "function", startLine: 6, endLine: 8 },
];

export function fixtureBookSummary(): BookSummary {
  return {
    id: FIXTURE_BOOK_ID,
    title: "Sample Counter 源码解读（Fixture）",
    projectName: "sample-project",
    sourcePath: FIXTURE_SOURCE_PATH,
    sourceHash: "sample-hash-123456",
    version: 1,
    status: "completed",
    chapterCount: 2,
    completedChapterCount: 2,
    updatedAt: FIXTURE_UPDATED_AT,
    bookPath: FIXTURE_BOOK_PATH,
  };
}

const CHAPTER_ONE = `# 第 1 章 程序入口

\`main\` 定义问候对象的名字，然后把它交给 \`greet\` [FACT:src/main.rs:1-4]。

\`\`\`mermaid
flowchart LR
  main --> greet
\`\`\`
`;

const CHAPTER_TWO = `# 第 2 章 问候函数

\`greet\` 只做一件事：把名字格式化后打印出来 [FACT:src/main.rs:6-8]。

[INFERENCE: 这里选择直接打印而不是返回字符串，说明程序只用于演示命令行输出。]
`;

export function fixtureLoadedBook(): LoadedBook {
  const summary = fixtureBookSummary();
  return {
    bookPath: FIXTURE_BOOK_PATH,
    meta: {
      id: summary.id,
      title: summary.title,
      projectName: summary.projectName,
      sourcePath: summary.sourcePath,
      sourceHash: summary.sourceHash,
      version: 1,
      status: "completed",
      depthMode: "standard",
      readerProfile: "experienced",
      bookLanguage: "zh-CN",
      chapterCount: 2,
      completedChapterCount: 2,
      createdAt: FIXTURE_UPDATED_AT,
      updatedAt: FIXTURE_UPDATED_AT,
      techStack: ["Rust"],
    },
    outline: {
      bookTitle: summary.title,
      summary: "一个九行小程序的两章导读。",
      chapters: [
        { id: "ch-1", order: 1, title: "程序入口", summary: "main 函数做了什么。", keyFiles: [FIXTURE_MAIN_PATH], status: "completed" },
        { id: "ch-2", order: 2, title: "问候函数", summary: "greet 如何输出问候。", keyFiles: [FIXTURE_MAIN_PATH], status: "completed" },
      ],
    },
    glossary: {
      terms: [
        { term: "入口函数", definition: "程序启动后最先执行的函数。", plainExplanation: "程序的大门。", firstChapterId: "ch-1", aliases: ["main"] },
        { term: "字符串切片", definition: "对字符串数据的只读借用（&str）。", plainExplanation: "借来看一眼的文字。", firstChapterId: "ch-2", aliases: ["&str"] },
      ],
    },
    state: {
      bookId: FIXTURE_BOOK_ID,
      phase: "done",
      currentChapterId: null,
      completedChapterIds: ["ch-1", "ch-2"],
      failedChapterIds: [],
      updatedAt: FIXTURE_UPDATED_AT,
    },
    chapters: [
      { id: "ch-1", order: 1, title: "程序入口", fileName: "01-程序入口.md", content: CHAPTER_ONE },
      { id: "ch-2", order: 2, title: "问候函数", fileName: "02-问候函数.md", content: CHAPTER_TWO },
    ],
    fullBookContent: null,
  };
}

export function fixtureScan(sourcePath: string | undefined): ProjectScanResult {
  return {
    projectName: "sample-project",
    sourcePath: sourcePath ?? FIXTURE_SOURCE_PATH,
    sourceHash: "sample-hash-123456",
    fileCount: 2,
    totalLines: 15,
    languages: [{ language: "Rust", fileCount: 2, lineCount: 15 }],
    techStack: ["Rust"],
    coreModules: ["src"],
    entryFiles: [FIXTURE_MAIN_PATH],
    sourceFiles: [FIXTURE_MAIN_PATH, "README.md"],
    directoryTree: "sample-project/\n├── README.md\n└── src/\n    └── main.rs",
    dependencySummary: "",
    coreFileSummaries: [{ path: FIXTURE_MAIN_PATH, lineCount: 9, preview: "fn main() {" }],
    scannedAt: new Date().toISOString(),
    sourceFilesTotal: 2,
    sourceFilesTruncated: false,
  };
}

export const FIXTURE_DATA_DIR = "/tmp/lanternfly-dev-data";

export function fixtureDataDirectory(): DataDirectoryInfo {
  return {
    currentDataDir: FIXTURE_DATA_DIR,
    isCustom: false,
    defaultDataDir: FIXTURE_DATA_DIR,
    booksDir: `${FIXTURE_DATA_DIR}/books`,
    exportsDir: `${FIXTURE_DATA_DIR}/exports`,
    projectsDir: `${FIXTURE_DATA_DIR}/projects`,
    existingBooksCountInDefault: 0,
    currentBooksCount: 0,
  };
}

export function fixtureImpactReport(topic: string | undefined): ChangeImpactReport {
  const hunk = '@@ -6,3 +6,3 @@ fn greet(name: &str) {\n-    println!("Hi, {}!", name);\n+    println!("Hello, {}!", name);\n';
  const shownTopic = topic ?? "主题";
  return {
    topic: shownTopic,
    totalChangedFiles: 1,
    topicChangedFiles: [FIXTURE_MAIN_PATH],
    modifiedSymbols: [{ filePath: FIXTURE_MAIN_PATH, symbolName: "greet", changeType: "modified", lineRange: "6-8" }],
    touchedFacts: [
      {
        raw: "[FACT:src/main.rs:6-8]",
        path: FIXTURE_MAIN_PATH,
        startLine: 6,
        endLine: 8,
        chapterTitle: "问候函数",
        chapterId: "ch-2",
        status: "modified",
        diffHunk: hunk,
      },
    ],
    diffSnippet: `diff --git a/src/main.rs b/src/main.rs\n${hunk}`,
    summary: `主题「${shownTopic}」相关的 1 个文件有改动，影响 1 处事实引用。`,
    hasGit: true,
  };
}

/** The fixture book's project map: a two-step learning path through the fixture program. */
export function fixtureProjectMap(): ProjectMap {
  return {
    version: 1,
    builtAt: FIXTURE_UPDATED_AT,
    mapSource: "book-heuristic",
    overview: { projectName: "sample-project", bookTitle: "Sample Counter", summary: "A program that greets by name.", techStack: ["Rust"] },
    layers: [],
    modules: [],
    learningPath: [
      { id: "step-entry", title: "The entry point", kind: "entry", whyFirst: "Everything starts here.", afterReading: "how the program hands a name to greet", chapterId: "ch-1", estimatedMinutes: 5, filePath: FIXTURE_MAIN_PATH, startLine: 1, endLine: 4 },
      { id: "step-greet", title: "The greeting", kind: "function", goals: ["Read how a name is formatted", "See where the output goes"], chapterId: "ch-2", estimatedMinutes: 5, filePath: FIXTURE_MAIN_PATH, startLine: 6, endLine: 8 },
    ],
    conceptDistribution: [],
    keyFunctions: [],
    diagrams: { architectureLayers: "", moduleDependencies: "", dataFlow: "" },
  };
}
