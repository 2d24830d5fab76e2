// The message catalogue: ten languages compiled into the page, looked up through i18next.
// Simplified Chinese is the reference language and the fallback for any missing text. Each language
// loads when first shown; the fallback joins once the page is idle (every language holds every key,
// so it only matters for texts added at run time).

import i18next, { type BackendModule } from "i18next";
import { initReactI18next } from "react-i18next";
import { UI_LANGUAGE_KEY } from "../lib/storage/keys";
import { readLocalText, writeLocalTextQuietly } from "../lib/storage/safeStorage";
import { detectInterfaceLanguage } from "./detectLanguage";
import { FALLBACK_LANGUAGE, isInterfaceLanguage, type InterfaceLanguage } from "./languages";
import { loadMessageTable } from "./loadCatalogue";
import { whenIdle } from "../lib/idle";

export { INTERFACE_LANGUAGES, isInterfaceLanguage, type InterfaceLanguage } from "./languages";
export { detectInterfaceLanguage } from "./detectLanguage";

const lazyCatalogue: BackendModule = {
  type: "backend",
  init: () => undefined,
  read: (language, _namespace, callback) => {
    loadMessageTable(language).then(
      (table) => callback(null, table),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
    );
  },
};

let initialised: Promise<unknown> | undefined;

/** Sets up the catalogue once, in the stored or system language; views render once it resolves. */
export function initInterfaceLanguage(): Promise<unknown> {
  initialised ??= i18next
    .use(lazyCatalogue)
    .use(initReactI18next)
    .init({
      lng: detectInterfaceLanguage(),
      // Only a fallback already loaded is consulted, so no language waits for a second table.
      fallbackLng: () => (i18next.hasResourceBundle(FALLBACK_LANGUAGE, "translation") ? [FALLBACK_LANGUAGE] : []),
      load: "currentOnly",
      // The tables are flat ("namespace.name" keys) and read as they are: building a tree of a
      // few thousand texts at start cost more than the lookups it would save.
      keySeparator: false,
      supportedLngs: false,
      interpolation: { escapeValue: false },
      returnNull: false,
      react: { useSuspense: false },
    });
  return initialised;
}

/** Loads the fallback language once the first screen has painted and the page is idle. */
export function loadFallbackLanguageWhenIdle(): void {
  whenIdle(() => void i18next.loadLanguages(FALLBACK_LANGUAGE));
}

/** Switches every mounted view to the language and remembers it for the next start. */
export async function changeInterfaceLanguage(code: InterfaceLanguage): Promise<void> {
  await i18next.changeLanguage(code);
  writeLocalTextQuietly(UI_LANGUAGE_KEY, code);
}

/**
 * Follows a language switch made in another window: the views switch, nothing is stored (the
 * switching window stored it) and nothing is told further. Anything but an interface language is ignored.
 */
export async function followInterfaceLanguage(code: string): Promise<void> {
  if (!isInterfaceLanguage(code) || i18next.language === code) return;
  await i18next.changeLanguage(code);
}

/** The language other modules should write in: the catalogue's current one, else the stored one. */
export function currentInterfaceLanguage(fallback: string = FALLBACK_LANGUAGE): string {
  const language = i18next.language;
  if (typeof language === "string" && language !== "") return language;
  return readLocalText(UI_LANGUAGE_KEY) ?? fallback;
}

export { i18next };
