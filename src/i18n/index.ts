// The message catalogue: ten languages compiled into the page, looked up through i18next.
// Simplified Chinese is the reference language and the fallback for any missing text.

import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { UI_LANGUAGE_KEY } from "../lib/storage/keys";
import { readLocalText, writeLocalTextQuietly } from "../lib/storage/safeStorage";
import { FALLBACK_LANGUAGE, interfaceLanguageForSystem, isInterfaceLanguage, type InterfaceLanguage } from "./languages";
import { catalogueResources } from "./catalogue";

export { INTERFACE_LANGUAGES, isInterfaceLanguage, type InterfaceLanguage } from "./languages";

/** The stored choice when it is one of the ten languages, else the web view's system language. */
export function detectInterfaceLanguage(): InterfaceLanguage {
  try {
    const stored = readLocalText(UI_LANGUAGE_KEY);
    if (isInterfaceLanguage(stored)) return stored;
    return interfaceLanguageForSystem(typeof navigator === "undefined" ? undefined : navigator.language);
  } catch {
    return "en-US";
  }
}

let initialised: Promise<unknown> | undefined;

/** Sets up the catalogue once; views may render as soon as this returns (resources are inline). */
export function initInterfaceLanguage(): Promise<unknown> {
  initialised ??= i18next.use(initReactI18next).init({
    resources: catalogueResources(),
    lng: detectInterfaceLanguage(),
    fallbackLng: FALLBACK_LANGUAGE,
    supportedLngs: false,
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  return initialised;
}

/** Switches every mounted view to the language and remembers it for the next start. */
export async function changeInterfaceLanguage(code: InterfaceLanguage): Promise<void> {
  await i18next.changeLanguage(code);
  writeLocalTextQuietly(UI_LANGUAGE_KEY, code);
}

/** The language other modules should write in: the catalogue's current one, else the stored one. */
export function currentInterfaceLanguage(fallback: string = FALLBACK_LANGUAGE): string {
  const language = i18next.language;
  if (typeof language === "string" && language !== "") return language;
  return readLocalText(UI_LANGUAGE_KEY) ?? fallback;
}

export { i18next };
