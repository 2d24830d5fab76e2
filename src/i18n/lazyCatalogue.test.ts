import { afterAll, expect, it, vi } from "vitest";
import { changeInterfaceLanguage, i18next, initInterfaceLanguage, INTERFACE_LANGUAGES, loadFallbackLanguageWhenIdle } from "./index";

const loadedLanguages = () => INTERFACE_LANGUAGES.map((language) => language.code).filter((code) => i18next.hasResourceBundle(code, "translation"));

afterAll(() => localStorage.clear());

it("a window loads only the language it shows; another loads when chosen, the fallback once the window is idle", { timeout: 30_000 }, async () => {
  localStorage.setItem("lnf_ui_language", "de-DE");
  await initInterfaceLanguage();
  expect(i18next.t("settings.themeDark")).toBe("Dunkel");
  expect(loadedLanguages()).toEqual(["de-DE"]);

  await changeInterfaceLanguage("fr-FR");
  expect(i18next.t("settings.themeDark")).toBe("Sombre");
  expect(loadedLanguages()).toEqual(["de-DE", "fr-FR"]);

  // A window asks for the fallback once its first view is on screen.
  loadFallbackLanguageWhenIdle();
  await vi.waitFor(() => expect(loadedLanguages()).toEqual(["zh-CN", "de-DE", "fr-FR"]), { timeout: 20_000 });
});
