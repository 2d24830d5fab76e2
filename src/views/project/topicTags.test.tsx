// Topic tags are fixed Chinese words the analysis writes (sometimes with an English gloss); the
// page shows the catalogue's text for them in the interface language, and any other tag as written.

import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { ProjectTopicItem } from "../../lib/analyzers/types";
import { ProjectTopicsTier } from "./ProjectTopicsTier";
import { BOOK_LANGUAGES } from "../../lib/generation/settings";
import { representationPromptTexts, TOPIC_TAG_KEYS } from "../../lib/representations/promptTexts";
import { knownTopicTag, splitParagraphTitle } from "./tierStyle";

withInterfaceLanguage("en-US");
afterEach(cleanup);

const topic = (id: string, tag: string): ProjectTopicItem => ({
  id, title: `Topic ${id}`, tag, architectureRole: "role", description: "text", sourceFiles: [], complexityScore: 3, entrySymbol: "", minChaptersNeeded: 3,
});

describe("topic tags", () => {
  it.each([
    ["底层原语", "底层原语"],
    ["底层原语 (Low-level Primitives)", "底层原语"],
    ["核心基石（Foundation）", "核心基石"],
    ["异步调度 / Async", "异步调度"],
    [" 通信中枢 ", "通信中枢"],
    ["自研模块", null],
    ["Primitives", null],
  ])("%j stands for %j", (tag, known) => {
    expect(knownTopicTag(tag)).toBe(known);
  });

  it.each(BOOK_LANGUAGES)("a tag the %s prompt offers, alone or glossed, stands for its fixed tag", (language) => {
    const texts = representationPromptTexts(language);
    for (const key of TOPIC_TAG_KEYS) {
      expect(knownTopicTag(texts.tags[key])).toBe(key);
      expect(knownTopicTag(`${texts.tags[key]} (${key})`)).toBe(key);
      expect(knownTopicTag(`${key} / ${texts.tags[key]}`)).toBe(key);
    }
  });

  it.each([
    ["Paragraph 3 · Layers", { toc: "Layers", eyebrow: "Paragraph 3", heading: "Layers" }],
    ["2단락 · 흐름", { toc: "흐름", eyebrow: "2단락", heading: "흐름" }],
    ["Абзац 1 · Точки входа", { toc: "Точки входа", eyebrow: "Абзац 1", heading: "Точки входа" }],
  ])("the paragraph title %j is split into %j", (title, parts) => {
    expect(splitParagraphTitle(title)).toEqual(parts);
  });

  it("an English model's tags show as the interface language's texts", () => {
    const view = render(
      <ProjectTopicsTier topics={[topic("1", "Core Engine"), topic("2", "security boundary"), topic("3", "Own module")]} onNavigate={() => undefined} />,
    );
    const tags = view.getAllByTestId("topic-toc").map((entry) => entry.querySelector("span + span")?.textContent);
    expect(tags).toEqual(["Core Engine", "Security Boundary", "Own module"]);
  });

  it("the core topics show every fixed tag in English, bilingual or not, and keep a tag of their own", () => {
    const view = render(
      <ProjectTopicsTier
        topics={[topic("1", "核心基石"), topic("2", "底层原语"), topic("3", "底层原语 (Primitives)"), topic("4", "业务引擎"), topic("5", "自研模块")]}
        onNavigate={() => undefined}
      />,
    );
    const tags = view.getAllByTestId("topic-toc").map((entry) => entry.querySelector("span + span")?.textContent);
    expect(tags).toEqual(["Foundation", "Low-level Primitives", "Low-level Primitives", "Business Engine", "自研模块"]);
  });
});
