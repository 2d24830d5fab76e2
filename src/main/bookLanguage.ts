import { DEFAULT_GENERATION_SETTINGS, type BookLanguage } from "../lib/generation/settings";

const PREFIXES: [string, BookLanguage][] = [
  ["ja", "ja-JP"],
  ["en", "en-US"],
  ["ko", "ko-KR"],
  ["zh-tw", "zh-TW"],
  ["zh-hk", "zh-TW"],
  ["zh", "zh-CN"],
  ["es", "es-ES"],
  ["de", "de-DE"],
  ["fr", "fr-FR"],
  ["pt", "pt-BR"],
  ["ru", "ru-RU"],
];

/** The next book's language for an interface language; unknown languages give the default. */
export function bookLanguageForInterface(interfaceLanguage: string): BookLanguage {
  const lower = interfaceLanguage.toLowerCase();
  return PREFIXES.find(([prefix]) => lower.startsWith(prefix))?.[1] ?? DEFAULT_GENERATION_SETTINGS.bookLanguage;
}
