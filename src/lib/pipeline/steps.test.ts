import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { BookOutline, OutlineChapter } from "../../types";
import { i18next } from "../../i18n";
import { showText } from "../text/liveText";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { frontMatterSystemPrompt } from "./frontMatter";
import { buildChapterPrompt, FIRST_CHAPTER_CONTEXT, previousChapterContext, summarizeFactValidation } from "./chapter";
import { buildGlossaryAppendix, buildLocalFrontMatter, buildPrerequisitesAppendix, frontMatterPromptValues } from "./frontMatter";
import { cleanModelPath, resolveKeyFilePath } from "../sourcePaths";
import { fallbackKeyFiles } from "./paths";
import { readPolishAnswer, reassemblePolished, splitChapterEdges } from "./polish";
import { outlineAnswerSchema } from "./schemas";
import { normalizeGenerationState, pendingChapters, throwIfCancelled, withSavedChapter } from "./state";
import { suggestTopics, topicDepthGuide, topicKeywords, topicTitle } from "./topic";

withInterfaceLanguage("zh-CN");

const chapter = (order: number, extra: Partial<OutlineChapter> = {}): OutlineChapter => ({
  id: `c${order}`,
  order,
  title: `Title ${order}`,
  summary: `Summary ${order}`,
  keyFiles: [],
  ...extra,
});
const outline = (count: number, extra: Partial<BookOutline> = {}): BookOutline => ({
  bookTitle: "Book",
  summary: "What the book covers.",
  chapters: Array.from({ length: count }, (_, i) => chapter(i + 1)),
  ...extra,
});

describe("outline answers from the model", () => {
  it("reads a messy answer: object-shaped chapter list, orders as text, a bare glossary list, numbers as texts", () => {
    const answer = outlineAnswerSchema.parse({
      bookTitle: "  Book  ",
      summary: 42,
      extra: "dropped",
      chapters: {
        a: { id: "intro", order: "3. Intro", title: "Intro", summary: "S", keyFiles: "src\\main.rs", junk: 1 },
        b: { id: "core", order: 2.7, title: "Core", summary: "S", keyFiles: { x: "a.rs", y: 7, z: " " } },
        c: { id: "tail", order: "none", title: "Tail", summary: "S", keyFiles: null, dependsOn: "core" },
      },
      glossary: [{ term: "Queue", definition: "A list", aliases: "q" }],
    });
    expect(answer.bookTitle).toBe("Book");
    expect(answer.summary).toBe("42");
    expect(answer).not.toHaveProperty("extra");
    expect(answer.chapters.map((c) => [c.id, c.order, c.keyFiles])).toEqual([
      ["intro", 3, ["src\\main.rs"]],
      ["core", 2, ["a.rs", "7"]],
      ["tail", 1, []],
    ]);
    expect(answer.chapters[0]).not.toHaveProperty("junk");
    expect(answer.chapters[2]!.dependsOn).toEqual(["core"]);
    expect(answer.glossary).toEqual([{ term: "Queue", definition: "A list", plainExplanation: "", firstChapterId: "", aliases: ["q"] }]);
  });

  it.each<[string, unknown, number]>([
    ["null", null, 0],
    ["a terms object", { terms: [{ term: "A", definition: "d" }] }, 1],
    ["an object of terms", { one: { term: "A", definition: "d" }, two: { term: "B", definition: "d" } }, 2],
  ])("takes a glossary given as %s", (_name, glossary, count) => {
    const answer = outlineAnswerSchema.parse({ bookTitle: "B", summary: "S", chapters: [{ id: "a", title: "T", summary: "S" }], glossary });
    expect(answer.glossary).toHaveLength(count);
  });

  it("makes repeated chapter ids unique so no chapter is skipped forever", () => {
    const answer = outlineAnswerSchema.parse({
      bookTitle: "B",
      summary: "S",
      chapters: ["x", "x", "y", "x", "x-2"].map((id) => ({ id, title: "T", summary: "S" })),
    });
    expect(answer.chapters.map((c) => c.id)).toEqual(["x", "x-2", "y", "x-3", "x-2-2"]);
  });

  it.each<[string, unknown]>([
    ["no chapters", { bookTitle: "B", summary: "S", chapters: [] }],
    ["an empty title", { bookTitle: " ", summary: "S", chapters: [{ id: "a", title: "T", summary: "S" }] }],
    ["a chapter without id", { bookTitle: "B", summary: "S", chapters: [{ title: "T", summary: "S" }] }],
  ])("refuses %s", (_name, value) => {
    expect(outlineAnswerSchema.safeParse(value).success).toBe(false);
  });
});

describe("model-written paths", () => {
  it.each<[string, string | undefined]>([
    ["src\\core\\main.rs", "src/core/main.rs"],
    ["./src/a.rs", "src/a.rs"],
    ["/etc/passwd", undefined],
    ["../secret.rs", undefined],
    ["src/../../x.rs", undefined],
    ["C:\\Windows\\x.rs", undefined],
    ["~/notes.md", undefined],
    ["  ", undefined],
  ])("%s", (path, expected) => {
    expect(cleanModelPath(path)).toBe(expected);
  });

  const files = ["src/main.rs", "lib/util/main.rs", "src/lib.rs", "README.md", "a.go", "b.py", "c.ts", "d.c"];
  it.each<[string, string | undefined]>([
    ["src\\lib.rs", "src/lib.rs"],
    ["main.rs", "src/main.rs"],
    ["elsewhere/lib.rs", "src/lib.rs"],
    ["/abs/main.rs", undefined],
    ["missing.rs", undefined],
    ["src/", undefined],
  ])("resolves %s", (path, expected) => {
    expect(resolveKeyFilePath(files, path)).toBe(expected);
  });

  it("falls back to source files by chapter position, three at a time", () => {
    expect(fallbackKeyFiles(files, 0)).toEqual(["src/main.rs", "lib/util/main.rs", "src/lib.rs"]);
    expect(fallbackKeyFiles(files, 1)).toEqual(["a.go", "b.py", "c.ts"]);
    expect(fallbackKeyFiles(files, 2)).toEqual(["d.c"]);
    expect(fallbackKeyFiles(files, 3)).toEqual([]);
  });
});

describe("topic keywords", () => {
  it.each<[string, string[]]>([
    ["Raft 日志复制", ["raft 日志复制", "raft", "日志复制"]],
    ["任务调度机制", ["任务调度机制", "任务", "务调", "调度", "度机", "任务调", "务调度", "调度机", "度机制", "任务调度", "务调度机", "调度机制"]],
    // English pieces are never cut into substrings: "scheduler" must not become "sch", "edu"…
    ["scheduler internals", ["scheduler internals", "scheduler", "internals"]],
    ["the of", ["the of"]],
    ["  ", []],
  ])("%s", (topic, expected) => {
    expect(topicKeywords(topic)).toEqual(expected);
  });

  it("takes the inner text of a bracketed topic as its first keyword", () => {
    expect(topicKeywords("【调度器】")[0]).toBe("调度器");
  });

  it("titles a topic book once", () => {
    expect(topicTitle("【专题】调度", "【专题】")).toBe("【专题】调度");
    expect(topicTitle("Scheduler", "[Topic] ")).toBe("[Topic] Scheduler");
    expect(topicTitle("Topic: Scheduler", "[Topic] ")).toBe("Topic: Scheduler");
  });

  it("tells a deep unlimited outline its cap of 10 chapters inside the guide, and the suggested count", () => {
    const guide = topicDepthGuide("deep", "unlimited", 7);
    expect(guide).toContain("最多不超过 10 章");
    expect(guide).toContain("建议规划约 7 章（在不超过 10 章的前提下");
  });

  it("suggests cleaned, distinct topics of 3 to 25 characters", () => {
    const scan = { coreModules: ["1. Scheduler (core)", "scheduler", "io", "Storage engine"] } as never;
    expect(suggestTopics(scan)).toEqual(["Scheduler", "Storage engine"]);
  });
});

describe("chapter prompts", () => {
  const template = readFileSync(join(process.cwd(), "public/prompts/v1/chapter-write.md"), "utf8");
  const base = {
    glossary: { terms: [] },
    depthMode: "standard",
    readerProfile: "experienced",
    tokenStrategy: "unlimited",
    bookLanguage: "zh-CN",
    coverageNote: "COVERAGE-NOTE",
    slicedContent: "### File: src/a.rs\nL1: fn a() {}",
  };

  it("gives the first chapter the first-chapter context and the next chapter's label", () => {
    const { system, prompt } = buildChapterPrompt(template, { ...base, outline: outline(3), chapter: chapter(1) });
    expect(system.endsWith("\n\nchapter-v2")).toBe(true);
    expect(prompt).toContain(FIRST_CHAPTER_CONTEXT);
    expect(prompt).toContain("第 2 章 Title 2");
    expect(prompt).toContain("COVERAGE-NOTE\n\n### File: src/a.rs\nL1: fn a() {}");
    expect(prompt).not.toMatch(/\{\{(bookTitle|coverageNote|slicedSourceCode|previousChapterSummary)\}\}/);
  });

  it("gives the last chapter of an English book the final-chapter note and English labels", () => {
    const { system, prompt } = buildChapterPrompt(template, { ...base, bookLanguage: "en-US", outline: outline(2), chapter: chapter(2) });
    expect(prompt).toContain("(This is the final chapter of the book)");
    expect(prompt).toContain("Chapter 2: Title 2");
    expect(system).toContain("Chapter Review & Self-Test");
  });

  it.each([
    ["zh-CN", "正文以 \"**参考解析**\" 开头", "「## 本章思考与自测」给出 3 道深度问题"],
    ["en-US", "正文以 \"**Reference Answer**\" 开头", "「## Chapter Review & Self-Test」给出 3 道深度问题"],
    ["de-DE", "正文以 \"**Musterlösung**\" 开头", "「## Kapitelrückblick und Selbsttest」给出 3 道深度问题"],
    ["ja-JP", "正文以 \"**参考解説**\" 开头", "「## 本章の振り返りと自己テスト」给出 3 道深度问题"],
  ])("%s: the answer label and the review heading the chapter must copy are the book language's", (bookLanguage, answerLabel, reviewLine) => {
    const { system, prompt } = buildChapterPrompt(template, { ...base, depthMode: "deep", bookLanguage, outline: outline(2), chapter: chapter(1) });
    expect(system).toContain(answerLabel);
    expect(system).not.toContain("{{");
    expect(prompt).toContain(reviewLine);
    if (bookLanguage !== "zh-CN") expect(system + prompt).not.toMatch(/\*\*参考解析\*\*|本章思考与自测/);
  });

  it.each([
    ["zh-CN", '"**定义**"、"**通俗理解**" 和 "*首次出现章节 / First appeared in*" 三项'],
    ["en-US", '"**Definition**"、"**Plain Explanation**" 和 "*First appeared in*" 三项'],
    ["ru-RU", '"**Определение**"、"**Простое объяснение**" 和 "*Впервые упоминается в*" 三项'],
  ])("%s: the glossary items the front matter must copy are the book language's", (language, items) => {
    const frontMatter = readFileSync(join(process.cwd(), "public/prompts/v1/book-frontmatter.md"), "utf8");
    const system = frontMatterSystemPrompt(frontMatter, language);
    expect(system).toContain(items);
    expect(system).not.toContain("{{");
    if (language !== "zh-CN") expect(system).not.toMatch(/\*\*定义\*\*|\*\*通俗理解\*\*|首次出现章节/);
  });

  it("carries exactly the last 900 characters of the previous chapter after the summary", () => {
    const previousText = `${"a".repeat(4100)}${"b".repeat(900)}`;
    expect(previousChapterContext(chapter(1), previousText)).toBe(`Summary 1\n\n上一章结尾内容摘要：\n${"b".repeat(900)}`);
    expect(previousChapterContext(undefined, "short")).toBe("上一章结尾内容摘要：\nshort");
    expect(previousChapterContext(undefined, undefined)).toBe(FIRST_CHAPTER_CONTEXT);
  });

  it.each<[number, number, string, string]>([
    [3, 0, "FACT 校验通过：3 处引用有效。", "FACT check passed: 3 citations are valid."],
    [1, 0, "FACT 校验通过：1 处引用有效。", "FACT check passed: 1 citation is valid."],
    [2, 1, "FACT 校验：2 处有效，1 处待修正。", "FACT check: 2 valid, 1 to fix."],
  ])("summarises %i valid and %i invalid markers in the language shown", async (valid, invalid, chinese, english) => {
    const marker = { path: "a", startLine: 1, endLine: 1, raw: "[FACT:a:1-1]" };
    const summary = summarizeFactValidation({ valid: Array(valid).fill(marker), invalid: Array(invalid).fill({ marker, reason: "r" }) });
    await i18next.loadLanguages(["zh-CN", "en-US"]);
    expect(showText(i18next.getFixedT("zh-CN"), summary)).toBe(chinese);
    expect(showText(i18next.getFixedT("en-US"), summary)).toBe(english);
  });
});

describe("chapter edges", () => {
  it.each<[string, string, { opening: string; body: string; closing: string }]>([
    ["two paragraphs: all opening", "One.\n\nTwo.", { opening: "One.\n\nTwo.", body: "", closing: "" }],
    ["four paragraphs", "A.\n\nB.\n\nC.\n\nD.\n\nE.", { opening: "A.\n\nB.", body: "C.\n\nD.", closing: "E." }],
    ["a heading splits the opening", "Intro.\n\n## One\n\nX.\n\nY.", { opening: "Intro.", body: "## One\n\nX.", closing: "Y." }],
    [
      "the review section stays in the body, after which the closing goes",
      "Intro.\n\n## Body\n\nX.\n\nLast words.\n\n## 本章思考与自测\n\n1. Q?",
      { opening: "Intro.", body: "## Body\n\nX.\n\n## 本章思考与自测\n\n1. Q?", closing: "Last words." },
    ],
  ])("%s", (_name, text, edges) => {
    expect(splitChapterEdges(text)).toEqual(edges);
  });

  it("reads a fenced JSON answer and refuses a result shorter than half the chapter", () => {
    expect(readPolishAnswer('```json\n{"refinedOpening": "New"}\n```')).toEqual({ refinedOpening: "New" });
    expect(() => readPolishAnswer("not json")).toThrow();
    const original = "o".repeat(5000);
    const edges = { opening: "o".repeat(10), body: "b".repeat(1990), closing: "" };
    expect(reassemblePolished(original, edges, "x".repeat(10), "")).toBe(original);
    const fine = reassemblePolished("o".repeat(300), { opening: "o", body: "b".repeat(200), closing: "c" }, "N".repeat(50), "E".repeat(50));
    expect(fine).toBe(`${"N".repeat(50)}\n\n${"b".repeat(200)}\n\n${"E".repeat(50)}`);
  });
});

describe("local front matter", () => {
  it("lists chapters by the part of their title before the colon when there are no terms", () => {
    const book = outline(2);
    book.chapters[0]!.title = "Scheduler: how tasks run";
    book.chapters[0]!.keyFiles = ["src/a.rs"];
    const text = buildGlossaryAppendix(book, { terms: [] }, "en-US");
    expect(text).toContain("### Scheduler\n\n**Core Role & Key Takeaways**\n\nSummary 1\n\n**Key Source Slices Involved**\n\n- `src/a.rs`");
    expect(text).toContain("*See in-depth chapter analysis: Chapter 1 Scheduler: how tasks run*\n\n---\n\n### Title 2");
    expect(text.endsWith("*See in-depth chapter analysis: Chapter 2 Title 2*")).toBe(true);
  });

  it("cuts the about-project text at 180 characters and names the chapters as the reading path", () => {
    const matter = buildLocalFrontMatter(outline(3, { summary: "s".repeat(400) }), { terms: [] }, "proj");
    expect(matter.aboutProjectMd).toBe(`# 关于 proj\n\nproj: ${"s".repeat(180)}`);
    expect(matter.readingPath).toEqual(["c1", "c2", "c3"]);
  });

  it("uses the default stack text locally and the unknown text in the prompt when the stack is empty", () => {
    expect(buildPrerequisitesAppendix(outline(1), [], "beginner")).toContain("本项目主要涉及：本项目涉及的技术栈。");
    expect(buildPrerequisitesAppendix(outline(1), [], "小白")).toContain("建议先通读本附录");
    const values = frontMatterPromptValues({ projectName: "p", outline: outline(1), glossary: { terms: [] }, readerProfile: "experienced", techStack: [] });
    expect(values.techStack).toBe("未知");
    expect(values.sourceHash).toBe("unknown");
    expect(values.chapterSummaries).toBe("- c1: 第 1 章 Title 1 — Summary 1");
  });
});

describe("generation state", () => {
  it("normalises whatever state.json held", () => {
    expect(normalizeGenerationState({ phase: "done", completedChapterIds: ["a", 3, "b"], cancelled: 1, updatedAt: "t" }, "book")).toEqual({
      bookId: "book",
      phase: "done",
      currentChapterId: null,
      completedChapterIds: ["a", "b"],
      failedChapterIds: [],
      cancelled: true,
      updatedAt: "t",
    });
    expect(normalizeGenerationState(null, "b").phase).toBe("writing");
  });

  it("counts a saved chapter of 99 characters as pending, and matches saved chapters by id or order", () => {
    const saved = (id: string, order: number, length: number) => ({ id, order, title: "", fileName: "", content: ` ${"x".repeat(length)} ` });
    const pending = pendingChapters(outline(4), { chapters: [saved("c1", 1, 100), saved("c2", 2, 99), saved("old", 3, 500)] });
    expect(pending.map((c) => c.id)).toEqual(["c2", "c4"]);
  });

  it.each<[string, string[], string, string[]]>([
    ["a new chapter goes between its neighbours", ["01-a.md", "03-c.md"], "02-b.md", ["01-a.md", "02-b.md new", "03-c.md"]],
    ["a new last chapter goes at the end", ["01-a.md"], "02-b.md", ["01-a.md", "02-b.md new"]],
    ["a rewritten chapter replaces its file's text", ["01-a.md", "02-b.md", "03-c.md"], "02-b.md", ["01-a.md", "02-b.md new", "03-c.md"]],
    // The file of the chapter's older title stays, as on disk, but the next chapter follows the new text.
    ["a chapter saved under a new title comes first of its order", ["01-a.md", "02-aa-old.md", "03-c.md"], "02-zz-new.md", ["01-a.md", "02-zz-new.md new", "02-aa-old.md", "03-c.md"]],
  ])("takes a saved chapter among the loaded ones: %s", (_name, loaded, fileName, expected) => {
    const entry = (name: string, content = "old") => ({ id: name, order: Number(name.slice(0, 2)), title: name, fileName: name, content });
    const chapters = withSavedChapter(loaded.map((name) => entry(name)), entry(fileName, "new"));
    expect(chapters.map((chapter) => (chapter.content === "new" ? `${chapter.fileName} new` : chapter.fileName))).toEqual(expected);
  });

  it("raises an abort error only once cancelled", () => {
    const controller = new AbortController();
    expect(() => throwIfCancelled(controller.signal)).not.toThrow();
    controller.abort();
    expect(() => throwIfCancelled(controller.signal)).toThrow(expect.objectContaining({ name: "AbortError", message: "Pipeline cancelled" }));
  });
});
