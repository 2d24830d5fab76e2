// The language a window starts in, without the catalogue: the page's first-frame script reads it
// before any module has loaded.

import { UI_LANGUAGE_KEY } from "../lib/storage/keys";
import { readLocalText } from "../lib/storage/safeStorage";
import { interfaceLanguageForSystem, isInterfaceLanguage, type InterfaceLanguage } from "./languages";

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
