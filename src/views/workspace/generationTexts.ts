// Labels and hints the generation panels derive from the four settings.

import type { TFunction } from "i18next";
import { BOOK_LANGUAGE_OPTIONS, chapterCap, DEPTH_MODES, READER_PROFILES, targetWordCount } from "../../lib/generation/settings";
import { estimateDefaultOutline, estimateOutline, formatEstimateLine } from "../../lib/generation/estimate";
import type { CustomSelectOption } from "../../components/CustomSelect";
import type { BookOutline } from "../../types";

const DEPTH_FALLBACKS: Record<string, string> = {
  quick: "Quick — Short chapters · ~8 chapters cap · Fast overview",
  standard: "Standard — Moderate length · ~14 chapters · Recommended",
  deep: "Deep — Detailed breakdown · ~25 chapters · In-depth analysis",
};
const PROFILE_FALLBACKS: Record<string, string> = {
  beginner: "Beginner — More analogies, fewer jargons",
  experienced: "Experienced — Familiar with language, learning project architecture",
  maintainer: "Maintainer — Call graphs, caveats, extension points",
};
const TOKEN_FALLBACKS: Record<string, string> = {
  unlimited: "🔥 Maximum Quality — Full codebase context · 4-6 sections · Self-reflection",
  economical: "⚡ Economical — Compact slices · Core skeleton · Save API quota",
};
const SHORT_DEPTHS: Record<string, string> = { quick: "Quick", standard: "Standard", deep: "Deep" };
const SHORT_PROFILES: Record<string, string> = { beginner: "Beginner", experienced: "Experienced", maintainer: "Maintainer" };
const SHORT_TOKENS: Record<string, string> = { unlimited: "Unlimited (Full Context)", economical: "Economical (Compact)" };

export const shortDepth = (t: TFunction, depth: string) => t(`generation.shortDepths.${depth}`, SHORT_DEPTHS[depth] ?? depth);
export const shortProfile = (t: TFunction, profile: string) => t(`generation.shortProfiles.${profile}`, SHORT_PROFILES[profile] ?? profile);
export const shortToken = (t: TFunction, strategy: string) => t(`generation.shortTokens.${strategy}`, SHORT_TOKENS[strategy] ?? strategy);

export function bookLanguageLabel(language: string): string {
  return BOOK_LANGUAGE_OPTIONS.find((option) => option.value === language)?.label ?? language;
}

export const depthOptions = (t: TFunction): CustomSelectOption[] =>
  DEPTH_MODES.map((depth) => ({ value: depth, label: t(`generation.depths.${depth}`, DEPTH_FALLBACKS[depth]!) }));
export const profileOptions = (t: TFunction): CustomSelectOption[] =>
  READER_PROFILES.map((profile) => ({ value: profile, label: t(`generation.profiles.${profile}`, PROFILE_FALLBACKS[profile]!) }));
export const tokenOptions = (t: TFunction): CustomSelectOption[] =>
  (["unlimited", "economical"] as const).map((strategy) => ({ value: strategy, label: t(`generation.tokens.${strategy}`, TOKEN_FALLBACKS[strategy]!) }));
export const bookLanguageOptions = (): CustomSelectOption[] => BOOK_LANGUAGE_OPTIONS.map((option) => ({ value: option.value, label: option.label }));

interface DepthSpecs {
  wordsPerChapter: string;
  maxChapters: number;
  sectionHint: string;
  speedHint: string;
  costHint: string;
}

export function describeDepthSpecs(t: TFunction, depth: string, strategy: string): DepthSpecs {
  const eco = strategy === "economical";
  const section = t(`generation.specs.${depth === "quick" || depth === "deep" ? depth : "standard"}.${eco ? "sectionEco" : "sectionUnl"}`);
  let speed: string;
  let cost: string;
  if (depth === "quick") {
    speed = t("generation.specs.quick.speed");
    cost = t(`generation.specs.quick.${eco ? "costEco" : "costUnl"}`);
  } else if (depth === "deep") {
    speed = t(`generation.specs.deep.${eco ? "speedEco" : "speedUnl"}`);
    cost = t(`generation.specs.deep.${eco ? "costEco" : "costUnl"}`);
  } else {
    speed = t("generation.specs.standard.speed");
    cost = t("generation.specs.standard.cost");
  }
  return {
    wordsPerChapter: targetWordCount(depth, strategy) ?? targetWordCount("standard", strategy) ?? "",
    maxChapters: chapterCap(depth) ?? chapterCap("standard") ?? 0,
    sectionHint: section,
    speedHint: speed,
    costHint: cost,
  };
}

export function describeProfileHints(t: TFunction, profile: string): { toneHint: string; outlineHint: string } {
  return {
    toneHint: t(`generation.specs.profiles.${profile}Tone`),
    outlineHint: t(`generation.specs.profiles.${profile}Outline`),
  };
}

/** The settings panel's estimate line: the pending outline's, else the depth's default chapters. */
export function settingsEstimateLine(t: TFunction, language: string, depth: string, strategy: string, pending: BookOutline | null): string {
  const hasDraft = Boolean(pending && pending.chapters.length > 0);
  const estimate = hasDraft ? estimateOutline(pending!, depth, strategy) : estimateDefaultOutline(depth, strategy);
  const lead = hasDraft
    ? t("generation.recalculating", "按当前深度与 Token 策略重算全书撰写")
    : t("generation.estimateRough", { defaultValue: "按「{{mode}}」默认章节上限粗算", mode: shortDepth(t, depth) });
  const separator = language.toLowerCase().startsWith("zh") ? "：" : ": ";
  return `${lead}${separator}${formatEstimateLine(estimate, depth, strategy, language)}`;
}
