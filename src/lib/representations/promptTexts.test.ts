// The perspective-paragraph and core-topic prompts ask for their headings, titles and tags in the
// book's language; the Simplified Chinese prompts keep their wording exactly; the readers of an
// answer recognise the labels and tags of every language.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BOOK_LANGUAGES, type BookLanguage } from "../generation/settings";
import { englishDependencySummary, paragraphsSystemPrompt, topicsSystemPrompt } from "./generate";
import { comprehensionPrompts } from "./streaming";
import { paragraphLabel, PROMPT_TOPIC_TAGS, representationPromptTexts, TOPIC_TAG_KEYS, topicTagKey, withoutParagraphLabel } from "./promptTexts";

const HAN = /[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/u;
const DIRECTIVE = "<directive>";

const ZH_PARAGRAPH_HEADINGS = ["### 🎯 一、概念本质与前置背景（为什么需要？）", "### 🔍 二、核心功能与机制全景", "### 🌐 三、运行时时序与关键代码调用", "### 💡 四、架构设计精髓与权衡"];
const ZH_TOPIC_HEADINGS = ["### 🎯 一、业务使命与核心定位", "### ⚙️ 二、核心架构与运行机理", "### 💡 三、关键设计精髓"];

describe("representation prompts", () => {
  it("the Simplified Chinese prompts keep their wording exactly", () => {
    expect(paragraphsSystemPrompt("zh-CN", DIRECTIVE)).toBe(
      "请撰写【表现 02 · 3~5段透视】：恰好五段，依次对应维度 function（入口与功能）、workflow（数据与时序）、structure（架构与解耦）、boundary（边界与防御）、primitive（底层与原语）。" +
        "每段 content 由四节组成：\"### 🎯 一、概念本质与前置背景（为什么需要？）\"、\"### 🔍 二、核心功能与机制全景\"、\"### 🌐 三、运行时时序与关键代码调用\"、\"### 💡 四、架构设计精髓与权衡\"；" +
        "每段给出 2~4 个真实 keyFiles、2~4 个 keySymbols 与 1~2 个真实 factAnchors（path、startLine、endLine、label）。\n<directive>\n严格输出符合结构的 JSON 对象。",
    );
    expect(topicsSystemPrompt("zh-CN", DIRECTIVE)).toBe(
      "请提炼项目最少而必要的核心领域主题（4~7 个）：id（topic-1 …）、中英双语 title、tag（如 核心基石、核心引擎、通信中枢、底层原语、异步调度、状态动力、安全边界）、一句话 architectureRole、" +
        "complexityScore 1~5（1~2 简单，3 中等，4~5 复杂）、minChaptersNeeded 3~9（简单 3~4，中等 4~6，复杂 7~9；禁止所有主题相同）、2~5 个 sourceFiles、entrySymbol，" +
        "以及 Markdown description，含 \"### 🎯 一、业务使命与核心定位\"、\"### ⚙️ 二、核心架构与运行机理\"、\"### 💡 三、关键设计精髓\" 三节。\n<directive>\n严格输出符合结构的 JSON 对象。",
    );
  });

  const others = BOOK_LANGUAGES.filter((language) => language !== "zh-CN");
  it.each(others)("%s: the prompts quote that language's headings and tags, never the Chinese ones", (language) => {
    const texts = representationPromptTexts(language);
    const paragraphs = paragraphsSystemPrompt(language, DIRECTIVE);
    const topics = topicsSystemPrompt(language, DIRECTIVE);
    for (const heading of texts.paragraphHeadings) expect(paragraphs).toContain(`"${heading}"`);
    for (const heading of texts.topicHeadings) expect(topics).toContain(`"${heading}"`);
    for (const key of PROMPT_TOPIC_TAGS) expect(topics).toContain(texts.tags[key]);
    for (const heading of [...ZH_PARAGRAPH_HEADINGS, ...ZH_TOPIC_HEADINGS]) {
      expect(paragraphs + topics).not.toContain(heading);
    }
    expect(topics).not.toContain("中英双语");
  });

  it.each(["en-US", "ko-KR", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU"] as BookLanguage[])(
    "%s: nothing in the prompts is Chinese, and the title is asked for in the book's language",
    (language) => {
      const paragraphs = paragraphsSystemPrompt(language, DIRECTIVE);
      const topics = topicsSystemPrompt(language, DIRECTIVE);
      expect(paragraphs).not.toMatch(HAN);
      expect(topics).not.toMatch(HAN);
      expect(paragraphs).toContain(`Each title is "${paragraphLabel(representationPromptTexts(language), "{n}")} · "`);
      expect(topics).toMatch(/a title in \S/);
    },
  );

  it("every language has its own headings, and the fixed words of non-Chinese scripts hold no Han", () => {
    const seen = new Set<string>();
    for (const language of BOOK_LANGUAGES) {
      const texts = representationPromptTexts(language);
      for (const heading of [...texts.paragraphHeadings, ...texts.topicHeadings, ...texts.digestHeadings, ...texts.guideHeadings, texts.flowHeading, ...texts.auditHeadings]) {
        expect(heading.startsWith("### ")).toBe(true);
        expect(seen.has(heading)).toBe(false);
        seen.add(heading);
      }
      expect(new Set(TOPIC_TAG_KEYS.map((key) => texts.tags[key].toLowerCase())).size).toBe(TOPIC_TAG_KEYS.length);
      if (!["zh-CN", "zh-TW", "ja-JP"].includes(language)) {
        const words = [
          ...texts.paragraphHeadings, ...texts.topicHeadings, texts.paragraphLabel, texts.perspective, texts.anchorLabel, texts.evidenceLabel, ...Object.values(texts.tags),
          ...texts.digestHeadings, texts.defaultTopicTitle, texts.guideTitlePrefix, ...texts.guideHeadings, texts.flowHeading, ...texts.auditHeadings, texts.auditNothingFound,
        ];
        for (const word of words) expect(word).not.toMatch(HAN);
      }
    }
  });
});

describe("the scan's summary in an English prompt", () => {
  it.each([
    ["核心第三方依赖: react, zod\n核心模块: src\n入口文件: src/main.rs\n语言分布:\n- Rust: 4 文件, 12 行\n- C++: 1 文件, 3 行",
      "Key dependencies: react, zod\nCore modules: src\nEntry files: src/main.rs\nLanguages:\n- Rust: 4 files, 12 lines\n- C++: 1 files, 3 lines"],
    ["核心模块: 无\n入口文件: 无\n语言分布:", "Core modules: none\nEntry files: none\nLanguages:"],
    // A module or file named in Chinese by its author stays as written.
    ["核心模块: 模块\n入口文件: 入口.rs", "Core modules: 模块\nEntry files: 入口.rs"],
  ])("%j reads %j", (summary, english) => expect(englishDependencySummary(summary)).toBe(english));
});

describe("reading an answer in any language", () => {
  it.each([
    ["第 3 段 · 分层架构", "分层架构"],
    ["第12段·紧凑", "紧凑"],
    ["Paragraph 3 · Layers", "Layers"],
    ["paragraph 2 · lower case", "lower case"],
    ["Absatz 1 · Einstieg", "Einstieg"],
    ["Párrafo 4 · Límites", "Límites"],
    ["Paragraphe 5 · Primitives", "Primitives"],
    ["Parágrafo 2 · Fluxo", "Fluxo"],
    ["Абзац 3 · Структура", "Структура"],
    ["2단락 · 흐름", "흐름"],
    ["Paragraph · no number", "Paragraph · no number"],
    ["Plain title", "Plain title"],
  ])("the paragraph title %j lists as %j", (title, toc) => {
    expect(withoutParagraphLabel(title)).toBe(toc);
  });

  it.each(BOOK_LANGUAGES)("%s: the default title of each paragraph loses its label in the contents", (language) => {
    const texts = representationPromptTexts(language);
    for (const n of [1, 5]) expect(withoutParagraphLabel(`${paragraphLabel(texts, n)} · ${texts.perspective}`)).toBe(texts.perspective);
  });

  it.each(BOOK_LANGUAGES)("%s: every fixed tag's wording, in any case, stands for its key", (language) => {
    const texts = representationPromptTexts(language);
    for (const key of TOPIC_TAG_KEYS) {
      expect(topicTagKey(texts.tags[key])).toBe(key);
      expect(topicTagKey(` ${texts.tags[key].toUpperCase()} `)).toBe(key);
    }
  });

  it.each([["Core", null], ["Engine", null], ["Own module", null], ["自研模块", null]])("the tag %j stands for %j", (tag, key) => {
    expect(topicTagKey(tag)).toBe(key);
  });
});

describe("the plain-language digest", () => {
  afterEach(() => vi.unstubAllGlobals());
  const serveTemplates = (available: boolean) =>
    vi.stubGlobal("fetch", async (url: string) =>
      available ? new Response(readFileSync(join(process.cwd(), "public", url), "utf8"), { headers: { "content-type": "text/markdown" } }) : new Response("", { status: 404 }),
    );
  const digest = (outputLanguage?: string) => comprehensionPrompts({ codeSnippet: "fn run() {}", language: "rust", mode: "summary", outputLanguage });

  it("keeps the Simplified Chinese headings and wording exactly", async () => {
    serveTemplates(true);
    for (const language of [undefined, "zh-CN"]) {
      const { system } = await digest(language);
      expect(system).toContain(
        "请输出 250–350 字的中文 Markdown，恰好包含以下三个小节，标题原样照写，顺序不变：\n\n### ⚡ 核心目的是什么？\n用一两句大白话说清这段代码要解决的问题，以及没有它系统会怎样。\n\n### 📥 输入、输出与关键副作用\n",
      );
      expect(system).toContain("\n\n### 🚀 谁在什么时候会触发它？\n");
      expect(system).not.toContain("Writing & Output Language");
    }
  });

  it.each([true, false])("asks an English reader for English headings (template on disk: %s)", async (available) => {
    serveTemplates(available);
    const { system } = await digest("en-US");
    for (const heading of representationPromptTexts("en-US").digestHeadings) expect(system).toContain(heading);
    for (const heading of representationPromptTexts("zh-CN").digestHeadings) expect(system).not.toContain(heading);
    expect(system).not.toContain("{{");
    expect(system).toContain("Do NOT output Chinese");
    if (available) expect(system).toContain("250–350 字的English (US) Markdown");
  });
});
