import i18next from "i18next";
import { UI_LANGUAGE_KEY } from "../../storage/keys";
import { readLocalText } from "../../storage/safeStorage";

export type SampleLanguage = "zh-CN" | "zh-TW" | "en-US" | "ja-JP" | "ko-KR";

export const SAMPLE_LANGUAGES: readonly SampleLanguage[] = ["zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"];

function currentInterfaceLanguage(): string | undefined {
  const language = i18next.language;
  return typeof language === "string" && language.trim() !== "" ? language : undefined;
}

/**
 * The language the sample content is shown in: the one asked for, else the interface language,
 * else the stored interface language, else Simplified Chinese. Interface languages without a sample
 * of their own read the English one.
 */
export function resolveSampleLanguage(language?: string | null): SampleLanguage {
  const given = typeof language === "string" && language.trim() !== "" ? language : undefined;
  const chosen = given ?? currentInterfaceLanguage() ?? readLocalText(UI_LANGUAGE_KEY) ?? "zh-CN";
  const code = chosen.trim().toLowerCase();
  if (code.startsWith("zh-tw") || code.startsWith("zh-hk") || code.startsWith("zh-hant")) return "zh-TW";
  if (code.startsWith("zh")) return "zh-CN";
  if (code.startsWith("ja")) return "ja-JP";
  if (code.startsWith("ko")) return "ko-KR";
  return "en-US";
}

/** The sample source files carry Chinese comments for the two Chinese samples, English ones otherwise. */
export function sampleCommentLanguage(language: SampleLanguage): "zh" | "en" {
  return language === "zh-CN" || language === "zh-TW" ? "zh" : "en";
}
