import { describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { formatEstimateLine, estimateDefaultOutline, estimateOutline } from "../../lib/generation/estimate";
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
    const line = settingsEstimateLine(t, "zh-CN", "standard", "unlimited", null);
    expect(estimateDefaultOutline("standard").chapters).toHaveLength(14);
    expect(line).toBe(`${t("generation.estimateRough", { mode: t("generation.shortDepths.standard") })}：${formatEstimateLine(estimateDefaultOutline("standard", "unlimited"), "standard", "unlimited", "zh-CN")}`);
    expect(line).toContain("14");
  });

  it("with a pending outline, recalculates that outline's chapters at the current settings", () => {
    const t = i18next.getFixedT("zh-CN");
    const line = settingsEstimateLine(t, "zh-CN", "deep", "economical", draft);
    expect(line.startsWith(`${t("generation.recalculating")}：`)).toBe(true);
    expect(line).toContain(formatEstimateLine(estimateOutline(draft, "deep", "economical"), "deep", "economical", "zh-CN"));
  });

  it.each([
    ["en-US", ": "],
    ["zh-TW", "："],
  ])("in %s the lead is joined with %j", (language, separator) => {
    const t = i18next.getFixedT(language);
    const line = settingsEstimateLine(t, language, "quick", "unlimited", null);
    expect(line).toContain(`${t("generation.estimateRough", { mode: t("generation.shortDepths.quick") })}${separator}`);
  });
});

describe("describeDepthSpecs", () => {
  it.each([
    ["quick", "economical", "generation.specs.quick.speed", "generation.specs.quick.costEco", 8],
    ["deep", "unlimited", "generation.specs.deep.speedUnl", "generation.specs.deep.costUnl", 25],
    ["standard", "economical", "generation.specs.standard.speed", "generation.specs.standard.cost", 14],
  ])("%s / %s", (depth, strategy, speedKey, costKey, cap) => {
    const t = i18next.getFixedT("zh-CN");
    const specs = describeDepthSpecs(t, depth, strategy);
    expect(specs.speedHint).toBe(t(speedKey));
    expect(specs.costHint).toBe(t(costKey));
    expect(specs.maxChapters).toBe(cap);
  });
});
