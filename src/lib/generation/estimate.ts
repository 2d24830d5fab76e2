// The cost and time estimate shown before and after an outline is generated.

import {
  chapterCap,
  chapterMaxOutputTokens,
  estimatedChapterInputTokens,
  normalizeBookLanguage,
  targetWordCount,
  type BookLanguage,
} from "./settings";

interface EstimatedChapter {
  estimatedInputTokens: number;
  estimatedOutputTokens: number;
  estimatedDurationMinutes: number;
  status: string;
}

interface EstimatedOutline<C> {
  chapters: (C & EstimatedChapter)[];
  estimatedTotalTokens: number;
  estimatedDurationMinutes: number;
  estimatedCostCny: number;
}

interface ChapterLike {
  status?: string;
}

const YUAN_PER_MILLION_INPUT = 2;
const YUAN_PER_MILLION_OUTPUT = 8;
const OUTLINE_CALL_YUAN = 0.35;
const OUTLINE_CALL_MINUTES = 3;

export function estimateOutline<O extends { chapters: readonly ChapterLike[] }>(
  outline: O,
  depth: string,
  strategy: string = "unlimited",
): Omit<O, "chapters"> & EstimatedOutline<O["chapters"][number]> {
  const input = estimatedChapterInputTokens(depth, strategy) ?? 0;
  const output = chapterMaxOutputTokens(depth, strategy);
  const minutes = Math.max(2, Math.round(output / 1200));
  const chapters = outline.chapters.map((chapter) => ({
    ...chapter,
    estimatedInputTokens: input,
    estimatedOutputTokens: output,
    estimatedDurationMinutes: minutes,
    status: chapter.status || "pending",
  }));
  const inputSum = input * chapters.length;
  const outputSum = output * chapters.length;
  const cost =
    (inputSum / 1_000_000) * YUAN_PER_MILLION_INPUT + (outputSum / 1_000_000) * YUAN_PER_MILLION_OUTPUT + OUTLINE_CALL_YUAN;
  return {
    ...outline,
    chapters,
    estimatedTotalTokens: inputSum + outputSum,
    estimatedDurationMinutes: OUTLINE_CALL_MINUTES + minutes * chapters.length,
    estimatedCostCny: Math.round(cost * 100) / 100,
  };
}

interface PlaceholderChapter {
  id: string;
  status?: string;
}

/** The estimate before any outline exists: as many empty chapters as the depth allows. */
export function estimateDefaultOutline(depth: string, strategy: string = "unlimited") {
  const count = chapterCap(depth) ?? 0;
  const chapters: PlaceholderChapter[] = Array.from({ length: count }, (_, index) => ({ id: `placeholder-${index + 1}` }));
  return estimateOutline({ chapters }, depth, strategy);
}

interface EstimateTexts {
  chapters: (n: number) => string;
  minutes: (n: number | string) => string;
  cost: (n: string) => string;
  words: (n: string) => string;
  overhead: string;
}

const ESTIMATE_TEXTS: Record<BookLanguage, EstimateTexts> = {
  "zh-CN": {
    chapters: (n) => `预计 ${n} 章`,
    minutes: (n) => `约 ${n} 分钟`,
    cost: (n) => `API 约 ¥${n}`,
    words: (n) => `每章约 ${n} 字`,
    overhead: "（含大纲一次调用）",
  },
  "en-US": {
    chapters: (n) => `Est. ${n} chapters`,
    minutes: (n) => `~${n} min`,
    cost: (n) => `API approx. ¥${n}`,
    words: (n) => `~${n} words/chap`,
    overhead: " (incl. 1 outline call)",
  },
  "ja-JP": {
    chapters: (n) => `予定 ${n} 章`,
    minutes: (n) => `約 ${n} 分`,
    cost: (n) => `API 約 ¥${n}`,
    words: (n) => `1章あたり約 ${n} 字`,
    overhead: "（アウトライン生成 1 回を含む）",
  },
  "ko-KR": {
    chapters: (n) => `예상 ${n}개 장`,
    minutes: (n) => `약 ${n}분`,
    cost: (n) => `API 약 ¥${n}`,
    words: (n) => `장당 약 ${n}자`,
    overhead: " (개요 생성 1회 포함)",
  },
  "zh-TW": {
    chapters: (n) => `預計 ${n} 章`,
    minutes: (n) => `約 ${n} 分鐘`,
    cost: (n) => `API 約 ¥${n}`,
    words: (n) => `每章約 ${n} 字`,
    overhead: "（含大綱一次呼叫）",
  },
  "es-ES": {
    chapters: (n) => `Aprox. ${n} capítulos`,
    minutes: (n) => `~${n} min`,
    cost: (n) => `API aprox. ¥${n}`,
    words: (n) => `~${n} palabras/cap.`,
    overhead: " (incl. 1 llamada de índice)",
  },
  "de-DE": {
    chapters: (n) => `Ca. ${n} Kapitel`,
    minutes: (n) => `~${n} Min.`,
    cost: (n) => `API ca. ¥${n}`,
    words: (n) => `~${n} Wörter/Kap.`,
    overhead: " (inkl. 1 Gliederungsaufruf)",
  },
  "fr-FR": {
    chapters: (n) => `Env. ${n} chapitres`,
    minutes: (n) => `~${n} min`,
    cost: (n) => `API env. ¥${n}`,
    words: (n) => `~${n} mots/chap.`,
    overhead: " (plan compris : 1 appel)",
  },
  "pt-BR": {
    chapters: (n) => `Aprox. ${n} capítulos`,
    minutes: (n) => `~${n} min`,
    cost: (n) => `API aprox. ¥${n}`,
    words: (n) => `~${n} palavras/cap.`,
    overhead: " (incl. 1 chamada de sumário)",
  },
  "ru-RU": {
    chapters: (n) => `Ок. ${n} глав`,
    minutes: (n) => `~${n} мин`,
    cost: (n) => `API ок. ¥${n}`,
    words: (n) => `~${n} слов/глава`,
    overhead: " (вкл. 1 вызов для оглавления)",
  },
};

interface EstimateSource {
  chapters: readonly unknown[];
  estimatedDurationMinutes?: number;
  estimatedCostCny?: number;
}

/** One line such as "预计 14 章 · 约 101 分钟 · API 约 ¥3.4 · 每章约 4000-6000 字（含大纲一次调用）". */
export function formatEstimateLine(
  outline: EstimateSource,
  depth: string | undefined,
  strategy: string | undefined,
  language: string,
): string {
  const tag = language || "zh-CN";
  const texts = ESTIMATE_TEXTS[normalizeBookLanguage(tag)];
  const parts = [
    texts.chapters(outline.chapters.length),
    texts.minutes(outline.estimatedDurationMinutes ?? "?"),
    texts.cost(outline.estimatedCostCny !== undefined ? outline.estimatedCostCny.toFixed(1) : "?"),
  ];
  const words = depth ? targetWordCount(depth, strategy ?? "unlimited") : undefined;
  if (depth && words) parts.push(texts.words(words));
  return parts.join(" · ") + texts.overhead;
}
