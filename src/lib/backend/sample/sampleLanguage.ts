export type SampleLanguage = "zh-CN" | "zh-TW" | "en-US" | "ja-JP" | "ko-KR";

export const SAMPLE_LANGUAGES: readonly SampleLanguage[] = ["zh-CN", "zh-TW", "en-US", "ja-JP", "ko-KR"];

/**
 * The language the sample content is shown in for an interface language: its own sample, else the
 * English one. An empty code is the interface's first language, Simplified Chinese.
 */
export function resolveSampleLanguage(language: string): SampleLanguage {
  const code = (language.trim() || "zh-CN").toLowerCase();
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
