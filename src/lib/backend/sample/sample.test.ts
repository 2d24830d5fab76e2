import i18next from "i18next";
import { afterEach, describe, expect, it } from "vitest";
import { isSampleBook, isSampleProject, SAMPLE_BOOK_ID, SAMPLE_BOOK_PATH, SAMPLE_SOURCE_PATH } from "./sampleIds";
import { resolveSampleLanguage, SAMPLE_LANGUAGES } from "./sampleLanguage";
import {
  explainSampleSelection,
  getSampleBookContent,
  sampleBookSummary,
  sampleChangeReport,
  sampleFile,
  sampleLoadedBook,
  sampleSearch,
  sampleSlice,
  sampleSnippet,
} from "./sampleContent";
import { SAMPLE_FILE_PATHS, SAMPLE_REACTIVE_PATH, SAMPLE_VNODE_PATH, sampleSourceText } from "./sampleSources";

describe("sample identifiers", () => {
  it.each<[string | null | undefined, boolean]>([
    [SAMPLE_BOOK_ID, true],
    [SAMPLE_BOOK_PATH, true],
    [` ${SAMPLE_BOOK_ID} `, true],
    ["", false],
    [null, false],
    [undefined, false],
    ["books/official-sample-vue3-core-copy", false],
    ["/home/me/vue3-core-analysis", false],
  ])("isSampleBook(%j) is %s", (value, expected) => {
    expect(isSampleBook(value)).toBe(expected);
  });

  it.each<[string | null | undefined, boolean]>([
    [SAMPLE_SOURCE_PATH, true],
    ["", false],
    [undefined, false],
    ["/home/me/vue3-core", false],
    ["sample-projects/vue3-core/packages", false],
  ])("isSampleProject(%j) is %s", (value, expected) => {
    expect(isSampleProject(value)).toBe(expected);
  });
});

describe("resolveSampleLanguage", () => {
  afterEach(() => {
    localStorage.clear();
  });

  it.each<[string, string]>([
    ["zh-CN", "zh-CN"],
    ["ZH-tw", "zh-TW"],
    ["zh-HK", "zh-TW"],
    ["zh-Hant-MO", "zh-TW"],
    ["zh", "zh-CN"],
    ["zh-SG", "zh-CN"],
    ["ja-JP", "ja-JP"],
    ["ja", "ja-JP"],
    ["ko", "ko-KR"],
    [" en-GB ", "en-US"],
    ["de-DE", "en-US"],
    ["ru-RU", "en-US"],
    ["xx", "en-US"],
  ])("%j gives %s", (given, expected) => {
    expect(resolveSampleLanguage(given)).toBe(expected);
  });

  it("reads only the language it is given, never the interface's current or stored one", async () => {
    const saved = i18next.language;
    try {
      await i18next.init({ lng: "ko-KR", resources: {} });
      localStorage.setItem("lnf_ui_language", "ja-JP");
      expect(resolveSampleLanguage("")).toBe("zh-CN");
      expect(resolveSampleLanguage("en-US")).toBe("en-US");
      expect(getSampleBookContent("zh-TW").language).toBe("zh-TW");
    } finally {
      (i18next as { language: string | undefined }).language = saved;
    }
  });
});

const FACT = /\[FACT:([^:\]]+):(\d+)-(\d+)\]/g;

describe.each(SAMPLE_LANGUAGES)("sample content in %s", (language) => {
  const content = getSampleBookContent(language);

  it("has the fixed shape", () => {
    expect(content.language).toBe(language);
    expect(content.outline.chapters.map((chapter) => chapter.id)).toEqual(["ch-vue3-1", "ch-vue3-2", "ch-vue3-3"]);
    expect(content.outline.chapters.every((chapter) => chapter.status === "completed")).toBe(true);
    expect(content.chapters.map((chapter) => chapter.fileName)).toEqual(["ch-vue3-1.md", "ch-vue3-2.md", "ch-vue3-3.md"]);
    expect(content.glossary.terms).toHaveLength(4);
    expect(content.explainRules).toHaveLength(6);
    const map = content.projectMap;
    expect([map.mapSource, map.overview.projectName, map.layers.length, map.modules.length, map.learningPath.length]).toEqual([
      "official-sample",
      "vue3-core",
      2,
      3,
      3,
    ]);
    expect([map.conceptDistribution.length, map.keyFunctions.length]).toEqual([3, 3]);
    expect(map.diagrams.architectureLayers && map.diagrams.moduleDependencies && map.diagrams.dataFlow).toBeTruthy();
  });

  it("cites only existing lines of the sample files, in every chapter", () => {
    for (const chapter of content.chapters) {
      const markers = [...chapter.content.matchAll(FACT)];
      expect(markers.length).toBeGreaterThan(2);
      expect(chapter.content).toContain("```mermaid");
      for (const [, path, start, end] of markers) {
        const file = content.codeFiles.find((entry) => entry.path === path);
        expect(file, `${chapter.id} cites ${path}`).toBeDefined();
        const lines = file!.content.split("\n").length;
        expect(Number(start)).toBeGreaterThanOrEqual(1);
        expect(Number(start)).toBeLessThanOrEqual(Number(end));
        expect(Number(end)).toBeLessThanOrEqual(lines);
      }
    }
  });

  it("key functions and learning steps point at their symbols", () => {
    for (const entry of content.projectMap.keyFunctions) {
      const text = sampleSourceText(entry.filePath, "en")!.split("\n");
      expect(text[entry.startLine - 1]).toContain(entry.name);
    }
    for (const step of content.projectMap.learningPath) {
      expect(step.codeSnippet?.split("\n")).toHaveLength(step.endLine! - step.startLine! + 1);
    }
  });

  it("scans as the three sample files with consistent counts", () => {
    const scan = content.scanResult;
    expect([scan.projectName, scan.sourcePath, scan.sourceHash, scan.fileCount]).toEqual(["vue3-core", SAMPLE_SOURCE_PATH, "vue3-core-sample-hash", 3]);
    const total = content.codeFiles.reduce((sum, file) => sum + file.content.split("\n").length, 0);
    expect(scan.totalLines).toBe(total);
    expect(scan.languages[0]?.language).toBe("TypeScript");
  });
});

describe("sample source files", () => {
  it.each(SAMPLE_FILE_PATHS)("%s has the same lines in both comment languages, differing only in comments", (path) => {
    const zh = sampleSourceText(path, "zh")!.split("\n");
    const en = sampleSourceText(path, "en")!.split("\n");
    expect(zh.length).toBe(en.length);
    zh.forEach((line, index) => {
      if (line !== en[index]) expect(line.includes("//") && en[index]!.includes("//")).toBe(true);
    });
    expect(zh.join("\n")).toMatch(/[\u4e00-\u9fff]/);
    expect(en.join("\n")).not.toMatch(/[\u4e00-\u9fff]/);
    expect(zh.filter((line) => /\/\/ .* \|\| /.test(line))).toEqual([]);
  });

  it("Chinese samples read Chinese comments, the others English ones", () => {
    expect(getSampleBookContent("zh-TW").codeFiles[0]!.content).toMatch(/[\u4e00-\u9fff]/);
    expect(getSampleBookContent("ja-JP").codeFiles[0]!.content).not.toMatch(/[\u4e00-\u9fff]/);
  });
});

describe("sample answers", () => {
  it("slices key files without a budget; an unknown file is empty with one line", () => {
    const slice = sampleSlice([SAMPLE_VNODE_PATH, "nope.ts"], "en-US");
    const vnode = sampleSourceText(SAMPLE_VNODE_PATH, "en")!;
    expect(slice.content).toBe(`// File: ${SAMPLE_VNODE_PATH}\n${vnode}\n\n// File: nope.ts\n`);
    expect(slice.fileLineCounts).toEqual([
      { path: SAMPLE_VNODE_PATH, lineCount: vnode.split("\n").length },
      { path: "nope.ts", lineCount: 1 },
    ]);
    expect(slice.coverageNote).toBe(getSampleBookContent("en-US").bookTitle);
    expect(slice.symbols).toEqual([]);
  });

  it.each<[string, number, number, string[]]>([
    ["a range", 3, 4, [2, 3]],
    ["a start below 1", -5, 1, [0]],
    ["a single line", 7, 7, [6]],
  ].map(([name, start, end, indexes]) => [name as string, start as number, end as number, (indexes as number[]).map(String)]))(
    "snippet of %s",
    (_name, start, end, indexes) => {
      const lines = sampleSourceText(SAMPLE_REACTIVE_PATH, "zh")!.split("\n");
      const snippet = sampleSnippet(SAMPLE_REACTIVE_PATH, start, end, "zh-CN");
      expect(snippet.content).toBe(indexes.map((index) => lines[Number(index)]).join("\n"));
      expect([snippet.path, snippet.startLine, snippet.endLine, snippet.language]).toEqual([SAMPLE_REACTIVE_PATH, start, end, "typescript"]);
    },
  );

  it("an unknown file gives an empty snippet and a JavaScript language for other extensions", () => {
    expect(sampleSnippet("a/b.js", 1, 3, "en-US")).toMatchObject({ content: "", language: "javascript" });
  });

  it("reads a whole sample file", () => {
    const file = sampleFile(SAMPLE_VNODE_PATH, "en-US");
    expect(file.content).toBe(sampleSourceText(SAMPLE_VNODE_PATH, "en"));
    expect(file.totalLines).toBe(file.content.split("\n").length);
    expect(file.language).toBe("typescript");
  });

  it("searches chapter lines case-insensitively, in chapter and line order", () => {
    const hits = sampleSearch("PATCH", "en-US");
    expect(hits.length).toBeGreaterThan(1);
    expect(hits.every((hit) => hit.snippet.toLowerCase().includes("patch"))).toBe(true);
    const order = hits.map((hit) => hit.chapterOrder * 10000 + hit.lineNumber);
    expect(order).toEqual([...order].sort((a, b) => a - b));
    const first = hits[0]!;
    const chapter = getSampleBookContent("en-US").chapters.find((entry) => entry.id === first.chapterId)!;
    expect(chapter.content.split("\n")[first.lineNumber - 1]!.trim()).toBe(first.snippet);
  });

  it("an empty query matches every line", () => {
    const lines = getSampleBookContent("zh-CN").chapters.reduce((sum, chapter) => sum + chapter.content.split("\n").length, 0);
    expect(sampleSearch("", "zh-CN")).toHaveLength(lines);
  });

  it("reports no changes for the read-only sample", () => {
    expect(sampleChangeReport()).toEqual({
      bookId: SAMPLE_BOOK_ID,
      oldSourceHash: "vue3-core-sample-hash",
      newSourceHash: "vue3-core-sample-hash",
      changedFiles: [],
      affectedChapterIds: [],
      affectedChapterTitles: [],
      totalChapters: 3,
      canIncremental: false,
      sourceChanged: false,
      recommendation: "官方示范样书为只读内置样例，无需增量更新。",
    });
  });

  it("summarises and loads the sample book in the asked language", () => {
    const summary = sampleBookSummary("ja-JP");
    expect(summary).toMatchObject({ id: SAMPLE_BOOK_ID, bookPath: SAMPLE_BOOK_PATH, projectName: "vue-next-core", sourceHash: "vue3-sample-hash-official", chapterCount: 3 });
    expect(summary.title).toBe(getSampleBookContent("ja-JP").bookTitle);
    const book = sampleLoadedBook("ko-KR");
    expect(book.meta).toMatchObject({ isSampleBook: true, bookLanguage: "ko-KR", depthMode: "standard", readerProfile: "experienced" });
    expect(book.meta.techStack).toHaveLength(5);
    expect(book.state?.completedChapterIds).toEqual(["ch-vue3-1", "ch-vue3-2", "ch-vue3-3"]);
    expect(book.fullBookContent).toBe(book.chapters.map((chapter) => chapter.content).join("\n\n---\n\n"));
  });

  it("explains a selection by the first matching rule, else from the first 40 characters", () => {
    const quote = "  The TRIGGER copies the set  ";
    const hit = explainSampleSelection(quote, "en-US");
    expect(hit.quote).toBe(quote);
    expect(hit.professional).toContain("trigger copies");
    const long = "x".repeat(60);
    const fallback = explainSampleSelection(long, "en-US");
    expect(fallback.professional).toContain(`"${"x".repeat(40)}"`);
    expect(fallback.professional).not.toContain("x".repeat(41));
  });
});
