// A loaded book as the ordered list of sections that the reader shows and the export writes: the
// written chapters, placeholders for outline chapters without text, and front and back matter.

import { textIn } from "../text/textIn";
import type { BookGlossary, BookOutline, LoadedBook } from "../../types";
import { normalizeBookLanguage } from "../generation/settings";
import { CHINESE_NUMERAL_CHARS, chapterNumberValue } from "./numerals";

type ReaderSectionKind = "chapter" | "preface" | "prerequisites" | "glossary" | "about" | "appendix";

export interface ReaderSection {
  id: string;
  /** Chapters by position from 1; preface 0, prerequisites 0.5, appendices 9900 + n, glossary 9998, about 9999. */
  order: number;
  title: string;
  content: string;
  kind: ReaderSectionKind;
}

interface LocalFrontMatter {
  prefaceMd: string;
  prerequisitesAppendixMd: string;
  glossaryAppendixMd: string;
  aboutProjectMd: string;
}

interface LocalFrontMatterOptions {
  techStack: string[];
  readerProfile?: string;
  bookLanguage: string;
}

export type LocalFrontMatterBuilder = (
  outline: BookOutline,
  glossary: BookGlossary,
  projectName: string,
  options: LocalFrontMatterOptions,
) => LocalFrontMatter;

/** The book as far as sections need it; a loaded book from the back end fits. */
export type SectionSource = Pick<LoadedBook, "meta" | "glossary" | "chapters" | "fullBookContent"> & {
  outline?: BookOutline | null;
};

const t = (language: string, key: string, defaultValue: string, options: Record<string, unknown> = {}): string =>
  textIn(language, key, defaultValue, options);

// White space inside the heading line only: a title never runs onto the next line.
const SP = "[ \\t]";
const NUMBER = `\\d+|[${CHINESE_NUMERAL_CHARS}]+`;
/**
 * A level-one or level-two heading that names a chapter by its number, then its title, in any book
 * language the merged book is written in ("第 1 章 …", "Chapter 1: …", "Kapitel 1: …", "제1장: …").
 */
const CHAPTER_HEADING = new RegExp(
  `^#{1,2}${SP}+(?:第${SP}*(${NUMBER})${SP}*章|(?:Chapter|Capítulo|Kapitel|Chapitre|Глава)${SP}*(\\d+):?|제${SP}*(\\d+)${SP}*장:?)${SP}*[:：]?${SP}*(.*)$`,
  "m",
);

const CHAPTER_BREAK = "<!-- chapter-break -->";

const ORDER = { preface: 0, prerequisites: 0.5, glossary: 9998, about: 9999, appendixBase: 9900 } as const;

function chapterFromPart(part: string, outline: BookOutline | null | undefined): ReaderSection | undefined {
  const match = CHAPTER_HEADING.exec(part);
  if (!match) return undefined;
  const number = chapterNumberValue(match[1] ?? match[2] ?? match[3] ?? "");
  const outlineChapter = outline?.chapters.find((chapter) => chapter.order === number);
  const headingTitle = (match[4] ?? "").trim();
  const content = (part.slice(0, match.index) + part.slice(match.index + match[0].length)).trim();
  return {
    id: outlineChapter?.id ?? `chapter-${number}`,
    order: number,
    title: headingTitle || outlineChapter?.title || `Chapter ${number}`,
    content,
    kind: "chapter",
  };
}

/** Kind, id and order of a merged part that is not a chapter; `n` counts such parts from 0. */
export function classifyFullBookPart(part: string, n: number, language: string): ReaderSection {
  const heading = part.split("\n").find((line) => line.startsWith("# "));
  const title = heading ? heading.slice(2).trim() : "";
  const lower = title.toLowerCase();
  const has = (...words: string[]) => words.some((word) => lower.includes(word));
  const make = (kind: ReaderSectionKind, id: string, order: number, fallback: string): ReaderSection => ({
    id,
    order,
    title: title || fallback,
    content: part,
    kind,
  });
  if (has("前言", "preface") || n === 0) return make("preface", "preface", ORDER.preface, t(language, "readerSections.preface", "前言"));
  if (has("阅读前必读", "前置知识", "基础知识", "prerequisite", "reading guide")) {
    return make("prerequisites", "prerequisites", ORDER.prerequisites, t(language, "readerSections.prerequisites", "阅读前必读"));
  }
  if (has("术语表", "glossary")) return make("glossary", "glossary", ORDER.glossary, t(language, "readerSections.glossary", "术语表"));
  if (has("关于", "项目简介", "about")) {
    return make("about", "about", ORDER.about, t(language, "readerSections.aboutProjectFallback", "关于项目"));
  }
  return make("appendix", `appendix-${n}`, ORDER.appendixBase + n, t(language, "readerSections.appendix", "附录"));
}

/** The merged book cut into its chapters and its front and back matter. */
export function splitFullBook(text: string, outline: BookOutline | null | undefined, language: string): ReaderSection[] {
  const parts = text.includes(CHAPTER_BREAK) ? text.split(CHAPTER_BREAK) : text.split("\n\n---\n\n");
  const sections: ReaderSection[] = [];
  let otherParts = 0;
  for (const raw of parts) {
    const part = raw.trim();
    if (part === "") continue;
    const chapter = chapterFromPart(part, outline);
    if (chapter) {
      sections.push(chapter);
    } else {
      sections.push(classifyFullBookPart(part, otherParts, language));
      otherParts += 1;
    }
  }
  if (sections.length === 0) {
    return [{ id: "full-book", order: 0, title: outline?.bookTitle ?? "", content: text, kind: "appendix" }];
  }
  return sections;
}

function placeholderContent(summary: string, keyFiles: string[], language: string): string {
  if (!summary || summary.trim() === "") return "";
  let content = `${t(language, "readerSections.coreArchitectureTitle", "### 📖 本章核心架构与知识要点")}\n\n${summary}`;
  if (keyFiles.length > 0) {
    content += `\n\n${t(language, "readerSections.keyFilesTitle", "### 🔍 涉及核心源码文件")}\n\n`;
    content += keyFiles.map((file) => `- \`${file}\``).join("\n");
  }
  return content;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

export interface BuildSectionsOptions {
  /** Builds the front and back matter of a book from its outline; none leaves them out. */
  frontMatter?: LocalFrontMatterBuilder;
  /** The interface language: of the sections' own labels, and of the front matter when the book names none. */
  interfaceLanguage: string;
}

/** The reader's sections of a book, sorted by order. */
export function buildReaderSections(
  book: SectionSource,
  outline: BookOutline | null | undefined,
  options: BuildSectionsOptions,
): ReaderSection[] {
  const language = options.interfaceLanguage;
  const sections: ReaderSection[] = [];
  if (book.chapters.length > 0) {
    for (const chapter of book.chapters) {
      sections.push({ id: chapter.id, order: chapter.order, title: chapter.title, content: chapter.content, kind: "chapter" });
    }
  } else if (book.fullBookContent) {
    sections.push(...splitFullBook(book.fullBookContent, outline, language));
  }

  if (outline) {
    for (const chapter of outline.chapters) {
      if (sections.some((section) => section.order === chapter.order)) continue;
      sections.push({
        id: chapter.id,
        order: chapter.order,
        title: chapter.title,
        content: placeholderContent(chapter.summary, chapter.keyFiles ?? [], language),
        kind: "chapter",
      });
    }

    if (options.frontMatter) {
      const meta = book.meta as unknown as Record<string, unknown>;
      const metaProject = text(meta.projectName);
      const projectName = metaProject ?? outline.bookTitle;
      const techStack = Array.isArray(meta.techStack) ? meta.techStack.filter((entry): entry is string => typeof entry === "string") : [];
      const matterLanguage = text(meta.bookLanguage) ?? language;
      const matter = options.frontMatter(outline, book.glossary ?? { terms: [] }, projectName, {
        techStack,
        readerProfile: text(meta.readerProfile),
        bookLanguage: normalizeBookLanguage(matterLanguage || "zh-CN"),
      });
      const hasKind = (kind: ReaderSectionKind) => sections.some((section) => section.kind === kind);
      const add = (kind: ReaderSectionKind, order: number, title: string, content: string) => {
        if (!hasKind(kind) && content.trim() !== "") sections.push({ id: kind, order, title, content, kind });
      };
      add("preface", ORDER.preface, t(language, "readerSections.preface", "前言"), matter.prefaceMd);
      add("prerequisites", ORDER.prerequisites, t(language, "readerSections.prerequisites", "阅读前必读"), matter.prerequisitesAppendixMd);
      add("glossary", ORDER.glossary, t(language, "readerSections.glossary", "术语表"), matter.glossaryAppendixMd);
      add(
        "about",
        ORDER.about,
        metaProject ? t(language, "readerSections.aboutProject", "关于 {{project}}", { project: metaProject }) : t(language, "readerSections.thisProject", "关于本项目"),
        matter.aboutProjectMd,
      );
    }
  }

  return sections.sort((a, b) => a.order - b.order);
}

const KIND_LABELS: Record<Exclude<ReaderSectionKind, "chapter">, [string, string]> = {
  preface: ["bookReader.foreword", "前言"],
  prerequisites: ["bookReader.prerequisites", "阅读前必读"],
  glossary: ["bookReader.glossary", "术语表"],
  about: ["bookReader.aboutProject", "关于项目"],
  appendix: ["bookReader.appendix", "附录"],
};

const TOC_SIGNS: Partial<Record<ReaderSectionKind, string>> = {
  preface: "💡 ",
  prerequisites: "📖 ",
  glossary: "📝 ",
  about: "ℹ️ ",
};

/** Short label: "第 N 章" for a chapter, the kind's name otherwise. */
export function sectionLabel(section: Pick<ReaderSection, "kind" | "order">, language: string): string {
  if (section.kind === "chapter") return t(language, "bookReader.chapterOrderSimple", "第 {{order}} 章", { order: section.order });
  const [key, fallback] = KIND_LABELS[section.kind];
  return t(language, key, fallback);
}

/** The table of contents' entry for a section. */
export function sectionTocLabel(section: Pick<ReaderSection, "kind" | "order" | "title">, language: string): string {
  if (section.kind === "chapter") {
    return t(language, "bookReader.chapterOrderTitle", "第 {{order}} 章 · {{title}}", { order: section.order, title: section.title });
  }
  const sign = TOC_SIGNS[section.kind];
  if (!sign) return section.title;
  const title = section.title.trim();
  if (title === "") return sign + sectionLabel(section, language);
  return title.startsWith(sign.trim()) ? title : sign + title;
}
