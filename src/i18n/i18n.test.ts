import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import i18next from "i18next";
import { MESSAGE_TABLES, nestMessages } from "./catalogue";
import { INTERFACE_LANGUAGES, interfaceLanguageForSystem } from "./languages";
import { changeInterfaceLanguage, detectInterfaceLanguage, initInterfaceLanguage } from "./index";

const reference = MESSAGE_TABLES["zh-CN"];
const referenceKeys = Object.keys(reference).sort();
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]).sort();

describe("message catalogue", () => {
  it("has the ten languages in menu order", () => {
    expect(INTERFACE_LANGUAGES.map((language) => language.code)).toEqual([
      "zh-CN", "en-US", "ja-JP", "ko-KR", "zh-TW", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU",
    ]);
    expect(referenceKeys.length).toBeGreaterThan(1600);
  });

  it.each(INTERFACE_LANGUAGES.map((language) => language.code))("%s has exactly the reference keys, none blank", (code) => {
    const table = MESSAGE_TABLES[code];
    const keys = Object.keys(table).sort();
    expect(keys.filter((key) => !(key in reference))).toEqual([]);
    expect(referenceKeys.filter((key) => !(key in table))).toEqual([]);
    expect(keys.filter((key) => (table[key] ?? "").trim() === "")).toEqual([]);
  });

  it.each(INTERFACE_LANGUAGES.map((language) => language.code))("%s uses the same placeholders as the reference", (code) => {
    const table = MESSAGE_TABLES[code];
    const mismatched = referenceKeys.filter((key) => table[key] !== undefined && placeholders(table[key]!).join() !== placeholders(reference[key]!).join());
    expect(mismatched).toEqual([]);
  });

  // Language names stay in their own script on purpose.
  const NATIVE_NAMES = new Set(["generation.languages.zh-CN", "settings.language.zh"]);
  it.each(["en-US", "ko-KR", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU"] as const)("%s is translated, not left in Chinese", (code) => {
    const table = MESSAGE_TABLES[code];
    const chinese = Object.entries(table).filter(([key, text]) => !NATIVE_NAMES.has(key) && /[\u4e00-\u9fff]/.test(text));
    expect(chinese.map(([key]) => key)).toEqual([]);
  });

  it("Traditional Chinese differs from Simplified where the scripts differ", () => {
    expect(MESSAGE_TABLES["zh-TW"]["common.appTagline"]).not.toBe(reference["common.appTagline"]);
  });

  it("nests dotted keys into one tree per language without losing a leaf", () => {
    const tree = nestMessages({ "a.b": "1", "a.c.d": "2", "tags.核心基石": "3" });
    expect(tree).toEqual({ a: { b: "1", c: { d: "2" } }, tags: { 核心基石: "3" } });
    const count = (node: unknown): number =>
      typeof node === "string" ? 1 : Object.values(node as object).reduce((sum: number, child) => sum + count(child), 0);
    expect(count(nestMessages(reference))).toBe(referenceKeys.length);
  });
});

describe("language detection", () => {
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each<[string | undefined, string]>([
    ["zh-HK", "zh-TW"],
    ["zh-tw", "zh-TW"],
    ["zh-Hans-CN", "zh-CN"],
    ["ja", "ja-JP"],
    ["ko-KR", "ko-KR"],
    ["es-MX", "es-ES"],
    ["de-AT", "de-DE"],
    ["fr-CA", "fr-FR"],
    ["pt-PT", "pt-BR"],
    ["ru", "ru-RU"],
    ["it-IT", "en-US"],
    ["en-GB", "en-US"],
    [undefined, "en-US"],
  ])("system language %j gives %s", (system, expected) => {
    expect(interfaceLanguageForSystem(system)).toBe(expected);
  });

  it.each<[string | null, string, string]>([
    ["ko-KR", "fr-FR", "ko-KR"],
    ["it-IT", "de-DE", "de-DE"],
    ["zh-cn", "ja-JP", "ja-JP"],
    [null, "zh-HK", "zh-TW"],
  ])("stored %j with system %s starts in %s", (stored, system, expected) => {
    if (stored !== null) localStorage.setItem("lnf_ui_language", stored);
    vi.spyOn(navigator, "language", "get").mockReturnValue(system);
    expect(detectInterfaceLanguage()).toBe(expected);
  });
});

describe("lookup", () => {
  beforeAll(async () => {
    await initInterfaceLanguage();
  });
  afterEach(() => localStorage.clear());

  it("switching the language re-resolves texts and remembers the choice", async () => {
    await changeInterfaceLanguage("de-DE");
    expect(i18next.t("settings.themeDark")).toBe("Dunkel");
    expect(localStorage.getItem("lnf_ui_language")).toBe("de-DE");
    await changeInterfaceLanguage("en-US");
    expect(i18next.t("generation.progressCount", { completed: 2, total: 5, percent: 40 })).toBe("2 / 5 Chapters · 40%");
  });

  it("keys without catalogue text show the default written at the call in every language", async () => {
    for (const { code } of INTERFACE_LANGUAGES) {
      await changeInterfaceLanguage(code);
      expect(i18next.t("probe.absentFromCatalogue", { defaultValue: "大纲已保存：《书》" })).toBe("大纲已保存：《书》");
    }
  });

  it("a text missing in the current language falls back to Simplified Chinese, then the default, then the key", async () => {
    await changeInterfaceLanguage("fr-FR");
    i18next.addResource("zh-CN", "translation", "probe.onlyChinese", "只有中文");
    expect(i18next.t("probe.onlyChinese")).toBe("只有中文");
    expect(i18next.t("probe.nowhere", "默认")).toBe("默认");
    expect(i18next.t("probe.nowhere")).toBe("probe.nowhere");
  });

  it("does not escape interpolated values (React escapes on output)", async () => {
    await changeInterfaceLanguage("zh-CN");
    expect(i18next.t("app.bookDeleted", { title: "<b>&</b>" })).toBe("已删除书籍「<b>&</b>」。");
  });
});
