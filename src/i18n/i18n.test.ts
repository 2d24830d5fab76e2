import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import i18next from "i18next";
import { MESSAGE_TABLES } from "./catalogue";
import { INTERFACE_LANGUAGES, interfaceLanguageForSystem } from "./languages";
import { pluralVariantOf } from "./plurals";
import { changeInterfaceLanguage, detectInterfaceLanguage, followInterfaceLanguage, initInterfaceLanguage } from "./index";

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
    const keys = Object.keys(table)
      .filter((key) => pluralVariantOf(key, table) === null)
      .sort();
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

  it.each(INTERFACE_LANGUAGES.map((language) => language.code))("%s has plural forms only of its own count texts, in its own categories", (code) => {
    const table = MESSAGE_TABLES[code];
    const categories = new Set(new Intl.PluralRules(code).resolvedOptions().pluralCategories);
    const problems = Object.keys(table).flatMap((key) => {
      const variant = pluralVariantOf(key, table);
      if (!variant) return [];
      const base = table[variant.base]!;
      const own = placeholders(table[key]!);
      if (!categories.has(variant.category) || variant.category === "other") return [`${key}: no such form in ${code}`];
      if (!base.includes("{{count}}") && !own.length) return [`${key}: ${variant.base} is no count text`];
      // A variant may leave the number out ("once") but never brings a value of its own.
      if (own.some((name) => !placeholders(base).includes(name))) return [`${key}: placeholders ${own.join()}`];
      return [];
    });
    expect(problems).toEqual([]);
  });

  // Texts that read the same for one and for many in English.
  const SAME_FOR_ONE = new Set([
    "learningPath.estimatedMin",
    "learningPath.minutesEst",
    "bookReader.bookNotesTooltipWithCount",
    "projectMap.dependsOnCount",
    "bookNotes.tabChapter",
    "bookNotes.tabBook",
    "presentation.sceneCount",
  ]);
  it("every English count text has its singular form", () => {
    const table = MESSAGE_TABLES["en-US"];
    const countTexts = Object.keys(table).filter((key) => pluralVariantOf(key, table) === null && table[key]!.includes("{{count}}"));
    expect(countTexts.length).toBeGreaterThan(60);
    expect(countTexts.filter((key) => !SAME_FOR_ONE.has(key) && !(`${key}_one` in table))).toEqual([]);
  });

  it("Traditional Chinese differs from Simplified where the scripts differ", () => {
    expect(MESSAGE_TABLES["zh-TW"]["common.appTagline"]).not.toBe(reference["common.appTagline"]);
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

  it("following another window's switch changes the language shown without storing it", async () => {
    await changeInterfaceLanguage("zh-CN");
    localStorage.clear();
    await followInterfaceLanguage("en-US");
    expect(i18next.language).toBe("en-US");
    expect(i18next.t("settings.themeDark")).toBe("Dark");
    expect(localStorage.getItem("lnf_ui_language")).toBeNull();
    // A code that is no interface language leaves the language as it is.
    await followInterfaceLanguage("it-IT");
    expect(i18next.language).toBe("en-US");
  });

  it("keys without catalogue text show the default written at the call in every language", async () => {
    for (const { code } of INTERFACE_LANGUAGES) {
      await changeInterfaceLanguage(code);
      expect(i18next.t("probe.absentFromCatalogue", { defaultValue: "大纲已保存：《书》" })).toBe("大纲已保存：《书》");
    }
  });

  it("every text of a loaded language reads back by its whole dotted key", async () => {
    await changeInterfaceLanguage("zh-CN");
    const lost = referenceKeys.filter((key) => i18next.getResource("zh-CN", "translation", key) !== reference[key]);
    expect(lost).toEqual([]);
    // A key may also be the first part of a longer one: both keep their own text.
    i18next.addResource("zh-CN", "translation", "probe.pair", "短");
    i18next.addResource("zh-CN", "translation", "probe.pair.long", "长");
    expect([i18next.t("probe.pair"), i18next.t("probe.pair.long")]).toEqual(["短", "长"]);
  });

  it("a text missing in the current language falls back to Simplified Chinese, then the default, then the key", async () => {
    await changeInterfaceLanguage("fr-FR");
    i18next.addResource("zh-CN", "translation", "probe.onlyChinese", "只有中文");
    expect(i18next.t("probe.onlyChinese")).toBe("只有中文");
    expect(i18next.t("probe.nowhere", "默认")).toBe("默认");
    expect(i18next.t("probe.nowhere")).toBe("probe.nowhere");
  });

  it.each<[string, string, Record<string, unknown>, [string, string, string]]>([
    ["en-US", "bookShelf.shelfCount", {}, ["0 books", "1 book", "2 books"]],
    ["en-US", "sourceViewer.bookRefCount", {}, ["Cited 0 times in the book", "Cited once in the book", "Cited 2 times in the book"]],
    ["en-US", "credibility.lineCount", {}, ["(0 lines of code)", "(1 line of code)", "(2 lines of code)"]],
    ["en-US", "aiExplain.linesAndChars", { chars: 9, lines: "count" }, ["0 lines · 9 chars", "1 line · 9 chars", "2 lines · 9 chars"]],
    ["de-DE", "project.filesCount", {}, ["0 Dateien", "1 Datei", "2 Dateien"]],
    ["de-DE", "outline.chapterCount", {}, ["0 Kapitel", "1 Kapitel", "2 Kapitel"]],
    ["es-ES", "representation.tocParasBadge", {}, ["0 párrafos", "1 párrafo", "2 párrafos"]],
    ["fr-FR", "settings.storage.booksCount", {}, ["0 livre", "1 livre", "2 livres"]],
    ["pt-BR", "codeWorkspace.referenceCount", {}, ["0 citação", "1 citação", "2 citações"]],
    ["ru-RU", "credibility.lineCount", {}, ["(0 строк кода)", "(1 строка кода)", "(2 строки кода)"]],
    ["ru-RU", "bookShelf.shelfCount", {}, ["Книг: 0", "Книг: 1", "Книг: 2"]],
    ["zh-CN", "bookShelf.shelfCount", {}, ["0 本", "1 本", "2 本"]],
  ])("%s %s for 0, 1 and 2", async (code, key, extra, expected) => {
    await changeInterfaceLanguage(code as (typeof INTERFACE_LANGUAGES)[number]["code"]);
    // A value written as "count" in the row is the count itself (texts with two numbers).
    const values = (count: number) => Object.fromEntries(Object.entries(extra).map(([name, value]) => [name, value === "count" ? count : value]));
    expect([0, 1, 2].map((count) => i18next.t(key, { ...values(count), count }))).toEqual(expected);
  });

  // A text with two numbers: the call's count picks the line form, the character count its own.
  it.each<[string, number, number, string]>([
    ["en-US", 1, 1, "1 line · 1 char"],
    ["en-US", 3, 1, "3 lines · 1 char"],
    ["en-US", 1, 40, "1 line · 40 chars"],
    ["es-ES", 1, 1, "1 línea · 1 carácter"],
    ["fr-FR", 2, 0, "2 lignes · 0 caractère"],
    ["pt-BR", 1, 7, "1 linha · 7 caracteres"],
    ["de-DE", 1, 1, "1 Zeile · 1 Zeichen"],
    ["ru-RU", 2, 1, "Строк: 2 · символов: 1"],
    ["zh-CN", 1, 1, "1 行 · 1 字"],
  ])("%s selection of %d lines and %d characters reads %j", async (code, lines, chars, expected) => {
    await changeInterfaceLanguage(code as (typeof INTERFACE_LANGUAGES)[number]["code"]);
    expect(i18next.t("aiExplain.linesAndChars", { lines, chars, count: lines })).toBe(expected);
  });

  it("a count given as text, as for an unknown total, takes the general form", async () => {
    await changeInterfaceLanguage("en-US");
    expect(i18next.t("bookShelf.totalChapters", { count: "many" })).toBe("many chapters");
  });

  it("does not escape interpolated values (React escapes on output)", async () => {
    await changeInterfaceLanguage("zh-CN");
    expect(i18next.t("app.bookDeleted", { title: "<b>&</b>" })).toBe("已删除书籍「<b>&</b>」。");
  });
});
