import { beforeEach, describe, expect, it, vi } from "vitest";
import type { BookOutline, LoadedBook, ReadingState } from "../../types";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { chapterNumberValue, chineseNumeralValue } from "./numerals";
import {
  buildReaderSections,
  classifyFullBookPart,
  sectionLabel,
  sectionTocLabel,
  splitFullBook,
  type LocalFrontMatterBuilder,
  type ReaderSection,
} from "./sections";
import { localFrontMatter } from "./frontMatter";
import { bookSummaryFromLoaded, chooseFirstSection, markSectionRead, readReadingPosition, readSectionList, writeReadingPosition } from "./readingPosition";

withInterfaceLanguage("zh-CN");

const outline = (count: number): BookOutline => ({
  bookTitle: "引擎之书",
  summary: "全书概要",
  chapters: Array.from({ length: count }, (_, index) => ({
    id: `ch-${String(index + 1).padStart(2, "0")}`,
    order: index + 1,
    title: `大纲第${index + 1}章`,
    summary: index === 1 ? "调度器如何工作" : "",
    keyFiles: index === 1 ? ["src/sched.ts", "src/queue.ts"] : [],
  })),
});

function book(fields: Partial<LoadedBook>): LoadedBook {
  return {
    bookPath: "/data/books/p/b",
    meta: { id: "b", title: "T", projectName: "engine", sourcePath: "/src", sourceHash: "h", version: 2, status: "completed", chapterCount: 4, completedChapterCount: 2 },
    outline: outline(4),
    glossary: { terms: [] },
    state: null,
    chapters: [],
    fullBookContent: null,
    ...fields,
  };
}

const chapter = (order: number, content = `正文 ${order}`) => ({ id: `ch-0${order}`, order, title: `写成的第${order}章`, fileName: `${order}.md`, content });

const matter: LocalFrontMatterBuilder = (_outline, _glossary, projectName, options) => ({
  prefaceMd: `# 前言 ${projectName} ${options.bookLanguage}`,
  prerequisitesAppendixMd: "# 阅读前必读",
  glossaryAppendixMd: "",
  aboutProjectMd: `关于 ${projectName}`,
});

describe("chapter numbers", () => {
  it.each([
    ["1", 1], ["12", 12], ["一", 1], ["十", 10], ["十一", 11], ["二十", 20], ["二十三", 23],
    ["九十九", 99], ["一百", 100], ["一百零五", 105], ["一百二十", 120], ["两百零三", 203], ["章", 0], ["", 0], ["1a", 0],
  ])("%s reads as %i", (text, value) => {
    expect(chapterNumberValue(text)).toBe(value);
  });

  it("rejects text that is not a numeral", () => {
    expect(chineseNumeralValue("十x")).toBe(0);
  });
});

describe("splitFullBook", () => {
  const three = outline(3);
  it.each<[string, string, Partial<ReaderSection>[]]>([
    [
      "separators, Chinese and Arabic numerals",
      "# 前言\n\n欢迎\n<!-- chapter-break -->\n## 第 1 章 Intro\n\n一的正文\n<!-- chapter-break -->\n## 第二章：调度\n\n二的正文",
      [
        { id: "preface", order: 0, kind: "preface", title: "前言" },
        { id: "ch-01", order: 1, kind: "chapter", title: "Intro", content: "一的正文" },
        { id: "ch-02", order: 2, kind: "chapter", title: "调度", content: "二的正文" },
      ],
    ],
    [
      "numerals above ten and chapters beyond the outline",
      "## 第十一章 深处\n\n十一\n\n---\n\n## 第一百零五章\n\n远方\n\n---\n\n# Chapter 3: Three\n\nx\n\n---\n\n## 제 2 장: 둘\n\ny",
      [
        { id: "ch-02", order: 2, title: "둘" },
        { id: "ch-03", order: 3, title: "Three" },
        { id: "chapter-11", order: 11, title: "深处" },
        { id: "chapter-105", order: 105, title: "Chapter 105", content: "远方" },
      ],
    ],
    [
      "the chapter headings of every book language the merged book is written in",
      ["# Preface\n\np", "## Chapter 1: Setup\n\na", "## Kapitel 2: Ablauf\n\nb", "## Chapitre 3 : Suite\n\nc", "## Capítulo 4: Fluxo\n\nd",
        "## Глава 5: Итог\n\ne", "## 第6章: 終わり\n\nf", "## 제7장: 끝\n\ng", "## 第 8 章 結語\n\nh", "## Chapter 9\n\ni"].join("\n\n<!-- chapter-break -->\n\n"),
      [
        { id: "preface", kind: "preface" },
        { id: "ch-01", order: 1, kind: "chapter", title: "Setup", content: "a" },
        { id: "ch-02", order: 2, kind: "chapter", title: "Ablauf" },
        { id: "ch-03", order: 3, kind: "chapter", title: "Suite" },
        { id: "chapter-4", order: 4, kind: "chapter", title: "Fluxo" },
        { id: "chapter-5", order: 5, kind: "chapter", title: "Итог" },
        { id: "chapter-6", order: 6, kind: "chapter", title: "終わり" },
        { id: "chapter-7", order: 7, kind: "chapter", title: "끝" },
        { id: "chapter-8", order: 8, kind: "chapter", title: "結語" },
        { id: "chapter-9", order: 9, kind: "chapter", title: "Chapter 9", content: "i" },
      ],
    ],
    [
      "matter kinds by title; the second unmatched part is appendix-1",
      "# 开篇\n\na\n<!-- chapter-break -->\n# 术语表\n\nb\n<!-- chapter-break -->\n# 杂项\n\nc\n<!-- chapter-break -->\n# About the project\n\nd\n<!-- chapter-break -->\n# Reading guide\n\ne",
      [
        { id: "preface", order: 0, title: "开篇" },
        { id: "prerequisites", order: 0.5, kind: "prerequisites" },
        { id: "appendix-2", order: 9902, kind: "appendix", title: "杂项" },
        { id: "glossary", order: 9998, kind: "glossary" },
        { id: "about", order: 9999, kind: "about" },
      ],
    ],
    ["no separators and no headings: one preface", "只是一段文字\n\n另一段", [{ id: "preface", kind: "preface", content: "只是一段文字\n\n另一段" }]],
    ["only separators: the whole text", "\n<!-- chapter-break -->\n  \n", [{ id: "full-book", order: 0, kind: "appendix", title: "引擎之书" }]],
  ])("%s", (_name, text, expected) => {
    const sections = splitFullBook(text, three, "zh-CN").sort((a, b) => a.order - b.order);
    expect(sections).toHaveLength(expected.length);
    expected.forEach((fields, index) => expect(sections[index]).toMatchObject(fields));
  });

  it("a part without a title takes its kind's catalogue title, keeping the whole part", () => {
    expect(classifyFullBookPart("没有标题", 3, "zh-CN")).toEqual({ id: "appendix-3", order: 9903, title: "附录", content: "没有标题", kind: "appendix" });
  });
});

describe("buildReaderSections", () => {
  it("fills unwritten outline chapters and adds the local front and back matter in reading order", () => {
    const sections = buildReaderSections(book({ chapters: [chapter(1), chapter(3)] }), outline(4), { frontMatter: matter, interfaceLanguage: "zh-CN" });
    expect(sections.map((section) => section.id)).toEqual(["preface", "prerequisites", "ch-01", "ch-02", "ch-03", "ch-04", "about"]);
    const placeholder = sections.find((section) => section.id === "ch-02")!;
    expect(placeholder.content).toBe(
      "### 📖 本章核心架构与知识要点\n\n调度器如何工作\n\n### 🔍 涉及核心源码文件\n\n- `src/sched.ts`\n- `src/queue.ts`",
    );
    expect(sections.find((section) => section.id === "ch-04")!.content).toBe("");
    expect(sections.find((section) => section.id === "ch-03")!.title).toBe("写成的第3章");
    expect(sections.find((section) => section.id === "preface")!.content).toBe("# 前言 engine zh-CN");
    expect(sections.find((section) => section.id === "about")!.title).toBe("关于 engine");
  });

  it("prefers chapter files over the merged book, and the merged book's matter over the local one", () => {
    const merged = "# 原序\n\n序\n<!-- chapter-break -->\n## 第 1 章 合并\n\nm";
    expect(buildReaderSections(book({ chapters: [chapter(1)], fullBookContent: merged }), outline(1), { frontMatter: matter, interfaceLanguage: "zh-CN" }).map((s) => s.title))
      .toEqual(["前言", "阅读前必读", "写成的第1章", "关于 engine"]);
    expect(buildReaderSections(book({ fullBookContent: merged }), outline(1), { frontMatter: matter, interfaceLanguage: "zh-CN" }).map((s) => s.title))
      .toEqual(["原序", "阅读前必读", "合并", "关于 engine"]);
  });

  it("without an outline shows only what is written; book language falls back to the meta's", () => {
    expect(buildReaderSections(book({ chapters: [chapter(2)] }), null, { frontMatter: matter, interfaceLanguage: "zh-CN" }).map((s) => s.id)).toEqual(["ch-02"]);
    const english = book({ meta: { ...book({}).meta, bookLanguage: "en", projectName: undefined as unknown as string } });
    const sections = buildReaderSections(english, outline(1), { frontMatter: matter, interfaceLanguage: "zh-CN" });
    expect(sections[0]!.content).toBe("# 前言 引擎之书 en-US");
    expect(sections.at(-1)!.title).toBe("关于本项目");
  });
});

describe("a stored outline with texts and lists missing", () => {
  it("still gives the sections, with the missing texts empty rather than a failure or \"undefined\"", () => {
    const bare = { bookTitle: "引擎之书", chapters: [{ id: "ch-01", order: 1, title: "大纲第1章" }, { id: "ch-02", order: 2, title: "大纲第2章", summary: "要点" }] } as unknown as BookOutline;
    const loaded = { ...book({ chapters: [chapter(1)], outline: bare }), glossary: {} as LoadedBook["glossary"] };
    const sections = buildReaderSections(loaded, bare, { frontMatter: localFrontMatter, interfaceLanguage: "zh-CN" });
    expect(sections.map((section) => section.id)).toEqual(["preface", "prerequisites", "ch-01", "ch-02", "glossary", "about"]);
    expect(sections.find((section) => section.id === "ch-02")!.content).toBe("### 📖 本章核心架构与知识要点\n\n要点");
    expect(sections.filter((section) => section.content.includes("undefined")).map((section) => section.id)).toEqual([]);
  });
});

describe("labels", () => {
  it.each<[Pick<ReaderSection, "kind" | "order" | "title">, string, string]>([
    [{ kind: "chapter", order: 3, title: "调度" }, "第 3 章", "第 3 章 · 调度"],
    [{ kind: "preface", order: 0, title: "前言" }, "前言", "💡 前言"],
    [{ kind: "preface", order: 0, title: "💡 已有符号" }, "前言", "💡 已有符号"],
    [{ kind: "prerequisites", order: 0.5, title: "" }, "阅读前必读", "📖 阅读前必读"],
    [{ kind: "glossary", order: 9998, title: "术语表" }, "术语表", "📝 术语表"],
    [{ kind: "about", order: 9999, title: "关于 x" }, "关于项目", "ℹ️ 关于 x"],
    [{ kind: "appendix", order: 9901, title: "杂项" }, "附录", "杂项"],
  ])("%o", (section, short, toc) => {
    expect(sectionLabel(section, "zh-CN")).toBe(short);
    expect(sectionTocLabel(section, "zh-CN")).toBe(toc);
  });
});

describe("reading position", () => {
  beforeEach(() => localStorage.clear());

  it("stores the position and a read list without duplicates; bad values read as nothing", () => {
    writeReadingPosition("b1", { chapterId: "ch-02", scrollTop: 340 });
    expect(readReadingPosition("b1")).toEqual({ chapterId: "ch-02", scrollTop: 340 });
    expect(markSectionRead("b1", "ch-01")).toEqual(["ch-01"]);
    markSectionRead("b1", "ch-02");
    markSectionRead("b1", "ch-01");
    expect(readSectionList("b1")).toEqual(["ch-01", "ch-02"]);
    expect(localStorage.getItem("lanternfly:reading:b1:read")).toBe('["ch-01","ch-02"]');
    localStorage.setItem("lanternfly:reading:b2", "{nope");
    localStorage.setItem("lanternfly:reading:b2:read", '["a", 3, null, "b"]');
    expect(readReadingPosition("b2")).toBeUndefined();
    expect(readSectionList("b2")).toEqual(["a", "b"]);
  });

  const state = (id: string): ReadingState => ({ currentSectionId: id, scrollOffset: 0, readSectionIds: [], updatedAt: "" });
  it.each<[string, string | undefined, string | undefined, string, string | undefined, string]>([
    ["requested wins", "c", "b", "a", "c", "requested"],
    ["missing request, stored position", "zz", "b", "a", "b", "stored"],
    ["stale stored position asks the back end", undefined, "gone", "a", "a", "backEnd"],
    ["nothing usable: the first", undefined, undefined, "gone", "a", "first"],
  ])("%s", async (_name, requested, stored, backEnd, expected, source) => {
    const asked = vi.fn(async () => state(backEnd));
    const choice = await chooseFirstSection(["a", "b", "c"], requested, stored ? { chapterId: stored, scrollTop: 5 } : undefined, asked);
    expect(choice).toEqual({ sectionId: expected, source });
    expect(asked).toHaveBeenCalledTimes(source === "backEnd" || source === "first" ? 1 : 0);
  });

  it("summarises a loaded book", () => {
    const summary = bookSummaryFromLoaded(book({ chapters: [chapter(1)] }), "b");
    expect(summary).toMatchObject({ id: "b", title: "引擎之书", projectName: "engine", version: 2, status: "completed", chapterCount: 4, completedChapterCount: 1 });
  });
});
