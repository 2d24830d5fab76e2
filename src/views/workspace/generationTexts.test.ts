import { describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { BookOutline } from "../../types";
import { describeDepthSpecs, settingsEstimateLine } from "./generationTexts";

withInterfaceLanguage("zh-CN");

const draft: BookOutline = {
  bookTitle: "B",
  summary: "",
  chapters: [1, 2, 3, 4, 5].map((order) => ({ id: `c${order}`, order, title: `C${order}`, summary: "", keyFiles: [] })),
};

describe("the settings panel's estimate line", () => {
  it("before an outline exists, estimates the depth's default chapters and says it is rough", () => {
    const t = i18next.getFixedT("zh-CN");
    expect(settingsEstimateLine(t, "zh-CN", "standard", "unlimited", null)).toBe(
      "按「标准」默认章节上限粗算：预计 14 章 · 约 101 分钟 · API 约 ¥3.4 · 每章约 4000-6000 字（含大纲一次调用）",
    );
  });

  it("with a pending outline, recalculates that outline's chapters at the current settings", () => {
    const t = i18next.getFixedT("zh-CN");
    expect(settingsEstimateLine(t, "zh-CN", "deep", "economical", draft)).toBe(
      "按当前深度与 Token 策略重算全书撰写：预计 5 章 · 约 28 分钟 · API 约 ¥1.0 · 每章约 3500-5000 字（含大纲一次调用）",
    );
  });

  it.each([
    ["en-US", "Rough estimate at the Quick default chapter count: Est. 8 chapters · ~27 min · API approx. ¥1.2 · ~2000-3000 words/chap (incl. 1 outline call)"],
    ["zh-TW", "按「速讀」預設章節上限粗算：預計 8 章 · 約 27 分鐘 · API 約 ¥1.2 · 每章約 2000-3000 字（含大綱一次呼叫）"],
  ])("in %s the lead is joined with the language's own separator", async (language, expected) => {
    // Languages other than the current one load on demand.
    await i18next.loadLanguages(language);
    expect(settingsEstimateLine(i18next.getFixedT(language), language, "quick", "unlimited", null)).toBe(expected);
  });
});

describe("describeDepthSpecs", () => {
  it.each([
    ["quick", "economical", { wordsPerChapter: "1200-1800", maxChapters: 8, sectionHint: "每章约 3 节，精简切片", speedHint: "最快", costHint: "成本最低" }],
    ["deep", "unlimited", { wordsPerChapter: "7000-9000", maxChapters: 25, sectionHint: "每章 6~8 节，完整上下文", speedHint: "最慢", costHint: "成本最高" }],
    ["standard", "economical", { wordsPerChapter: "2000-3000", maxChapters: 14, sectionHint: "每章 4~5 节，精简切片", speedHint: "适中", costHint: "成本适中" }],
  ] as const)("%s / %s", (depth, strategy, expected) => {
    expect(describeDepthSpecs(i18next.getFixedT("zh-CN"), depth, strategy)).toEqual(expected);
  });
});
