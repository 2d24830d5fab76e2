// The interface languages, in the order of the language menu.

export const INTERFACE_LANGUAGES = [
  { code: "zh-CN", englishName: "Chinese (Simplified)", nativeName: "简体中文", flag: "🇨🇳" },
  { code: "en-US", englishName: "English", nativeName: "English", flag: "🇺🇸" },
  { code: "ja-JP", englishName: "Japanese", nativeName: "日本語", flag: "🇯🇵" },
  { code: "ko-KR", englishName: "Korean", nativeName: "한국어", flag: "🇰🇷" },
  { code: "zh-TW", englishName: "Chinese (Traditional)", nativeName: "繁體中文", flag: "🌐" },
  { code: "es-ES", englishName: "Spanish", nativeName: "Español", flag: "🇪🇸" },
  { code: "de-DE", englishName: "German", nativeName: "Deutsch", flag: "🇩🇪" },
  { code: "fr-FR", englishName: "French", nativeName: "Français", flag: "🇫🇷" },
  { code: "pt-BR", englishName: "Portuguese", nativeName: "Português", flag: "🇧🇷" },
  { code: "ru-RU", englishName: "Russian", nativeName: "Русский", flag: "🇷🇺" },
] as const;

export type InterfaceLanguage = (typeof INTERFACE_LANGUAGES)[number]["code"];

export const FALLBACK_LANGUAGE: InterfaceLanguage = "zh-CN";

const CODES: readonly string[] = INTERFACE_LANGUAGES.map((language) => language.code);

export function isInterfaceLanguage(value: unknown): value is InterfaceLanguage {
  return typeof value === "string" && CODES.includes(value);
}

/** Maps a system language tag onto an interface language; unknown languages read English. */
export function interfaceLanguageForSystem(tag: string | undefined | null): InterfaceLanguage {
  const code = (tag ?? "").toLowerCase();
  if (code.startsWith("zh-tw") || code.startsWith("zh-hk")) return "zh-TW";
  const prefixes: [string, InterfaceLanguage][] = [
    ["zh", "zh-CN"],
    ["ja", "ja-JP"],
    ["ko", "ko-KR"],
    ["es", "es-ES"],
    ["de", "de-DE"],
    ["fr", "fr-FR"],
    ["pt", "pt-BR"],
    ["ru", "ru-RU"],
  ];
  return prefixes.find(([prefix]) => code.startsWith(prefix))?.[1] ?? "en-US";
}
