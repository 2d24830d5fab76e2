// The four settings that shape every book, their defaults, and the numbers derived from them.

export type DepthMode = "quick" | "standard" | "deep";
export type ReaderProfile = "beginner" | "experienced" | "maintainer";
export type TokenStrategy = "economical" | "unlimited";
export type BookLanguage =
  | "zh-CN"
  | "en-US"
  | "ja-JP"
  | "ko-KR"
  | "zh-TW"
  | "es-ES"
  | "de-DE"
  | "fr-FR"
  | "pt-BR"
  | "ru-RU";

interface GenerationSettings {
  depthMode: DepthMode;
  readerProfile: ReaderProfile;
  bookLanguage: BookLanguage;
  tokenStrategy: TokenStrategy;
  excludedPaths: string[];
}

export const DEPTH_MODES: readonly DepthMode[] = ["quick", "standard", "deep"];
export const READER_PROFILES: readonly ReaderProfile[] = ["beginner", "experienced", "maintainer"];

export const DEFAULT_GENERATION_SETTINGS: Readonly<GenerationSettings> = Object.freeze({
  depthMode: "standard",
  readerProfile: "experienced",
  bookLanguage: "zh-CN",
  tokenStrategy: "unlimited",
  excludedPaths: ["**/node_modules/**", "**/dist/**", "**/.git/**"],
});

/** The option lists of every language picker, in this order. */
export const BOOK_LANGUAGE_OPTIONS: readonly { value: BookLanguage; label: string }[] = [
  { value: "zh-CN", label: "🇨🇳 简体中文 (Chinese)" },
  { value: "en-US", label: "🇺🇸 English (English)" },
  { value: "ja-JP", label: "🇯🇵 日本語 (Japanese)" },
  { value: "ko-KR", label: "🇰🇷 한국어 (Korean)" },
  { value: "zh-TW", label: "🇹🇼 繁體中文 (Traditional Chinese)" },
  { value: "es-ES", label: "🇪🇸 Español (Spanish)" },
  { value: "de-DE", label: "🇩🇪 Deutsch (German)" },
  { value: "fr-FR", label: "🇫🇷 Français (French)" },
  { value: "pt-BR", label: "🇧🇷 Português (Portuguese)" },
  { value: "ru-RU", label: "🇷🇺 Русский (Russian)" },
];

export const BOOK_LANGUAGES: readonly BookLanguage[] = BOOK_LANGUAGE_OPTIONS.map((option) => option.value);

export function isBookLanguage(value: unknown): value is BookLanguage {
  return typeof value === "string" && (BOOK_LANGUAGES as readonly string[]).includes(value);
}

/** Maps any language tag to one of the ten book languages; unknown tags give English. */
export function normalizeBookLanguage(tag: string | null | undefined): BookLanguage {
  const lower = (tag ?? "").trim().toLowerCase();
  if (lower.startsWith("zh-tw") || lower.startsWith("zh-hk") || lower.startsWith("zh-hant")) return "zh-TW";
  const prefixes: [string, BookLanguage][] = [
    ["zh", "zh-CN"],
    ["ja", "ja-JP"],
    ["ko", "ko-KR"],
    ["de", "de-DE"],
    ["fr", "fr-FR"],
    ["es", "es-ES"],
    ["pt", "pt-BR"],
    ["ru", "ru-RU"],
  ];
  return prefixes.find(([prefix]) => lower.startsWith(prefix))?.[1] ?? "en-US";
}

interface DepthFigures<T> {
  quick: T;
  standard: T;
  deep: T;
}

type ByStrategy<T> = { economical: T; unlimited: T };

function isKnownDepth(depth: string): depth is DepthMode {
  return (DEPTH_MODES as readonly string[]).includes(depth);
}

function strategyKey(strategy: string | undefined): TokenStrategy {
  return strategy === "economical" ? "economical" : "unlimited";
}

function byStrategy<T>(table: DepthFigures<ByStrategy<T>>, depth: string, strategy?: string): T | undefined {
  return isKnownDepth(depth) ? table[depth][strategyKey(strategy)] : undefined;
}

const CHAPTER_CAPS: DepthFigures<number> = { quick: 8, standard: 14, deep: 25 };

const TOPIC_CHAPTER_CAPS: DepthFigures<ByStrategy<number>> = {
  quick: { economical: 4, unlimited: 5 },
  standard: { economical: 6, unlimited: 8 },
  deep: { economical: 8, unlimited: 10 },
};

const CHAPTER_SLICE_BUDGETS: DepthFigures<ByStrategy<number>> = {
  quick: { economical: 60_000, unlimited: 150_000 },
  standard: { economical: 100_000, unlimited: 300_000 },
  deep: { economical: 160_000, unlimited: 450_000 },
};

const CHAPTER_MAX_OUTPUT_TOKENS: DepthFigures<ByStrategy<number>> = {
  quick: { economical: 2048, unlimited: 4096 },
  standard: { economical: 4096, unlimited: 8192 },
  deep: { economical: 6144, unlimited: 12288 },
};

const TARGET_WORD_COUNTS: DepthFigures<ByStrategy<string>> = {
  quick: { economical: "1200-1800", unlimited: "2000-3000" },
  standard: { economical: "2000-3000", unlimited: "4000-6000" },
  deep: { economical: "3500-5000", unlimited: "7000-9000" },
};

const ESTIMATED_CHAPTER_INPUT_TOKENS: DepthFigures<ByStrategy<number>> = {
  quick: { economical: 15_000, unlimited: 35_000 },
  standard: { economical: 25_000, unlimited: 75_000 },
  deep: { economical: 40_000, unlimited: 110_000 },
};

/** Chapters a general outline may have; undefined for an unknown depth. */
export function chapterCap(depth: string): number | undefined {
  return isKnownDepth(depth) ? CHAPTER_CAPS[depth] : undefined;
}

export function topicChapterCap(depth: string, strategy: string = "unlimited"): number | undefined {
  return byStrategy(TOPIC_CHAPTER_CAPS, depth, strategy);
}

/** Characters of line-numbered source a chapter prompt may carry; an unknown depth counts as standard. */
export function chapterSliceBudget(depth: string, strategy: string = "unlimited"): number {
  return byStrategy(CHAPTER_SLICE_BUDGETS, isKnownDepth(depth) ? depth : "standard", strategy)!;
}

export function chapterMaxOutputTokens(depth: string, strategy: string = "unlimited"): number {
  return byStrategy(CHAPTER_MAX_OUTPUT_TOKENS, isKnownDepth(depth) ? depth : "standard", strategy)!;
}

export function targetWordCount(depth: string, strategy: string = "unlimited"): string | undefined {
  return byStrategy(TARGET_WORD_COUNTS, depth, strategy);
}

export function estimatedChapterInputTokens(depth: string, strategy: string = "unlimited"): number | undefined {
  return byStrategy(ESTIMATED_CHAPTER_INPUT_TOKENS, depth, strategy);
}
