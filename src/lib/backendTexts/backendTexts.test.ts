import { afterAll, describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { backendTextIn, matchBackendText, recommendedStrategy } from "./index";

withInterfaceLanguage("zh-CN");
afterAll(() => i18next.changeLanguage("zh-CN"));

// Texts as the back end writes them, with what an English reader sees.
const CASES: readonly (readonly [string, string])[] = [
  [
    "检测到变更波及 10/10 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。",
    "The changes affect 10/10 chapters (≥50%). Regenerating the whole book is recommended to keep its overall narrative and design analysis consistent; an incremental update of chosen chapters is still possible.",
  ],
  [
    "检测到 3 个文件发生变动，级联影响 2/10 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。",
    "3 files changed, affecting 2/10 chapters. An incremental update is recommended: only the affected chapters are rewritten and the book is reassembled.",
  ],
  ["检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。", "The source changed, but no configured key file was hit directly. Run an incremental check to confirm."],
  ["当前源码与书籍版本完全一致，无需更新。", "The source matches this version of the book exactly; no update is needed."],
  ["第 1 章 · 调度器 <b>与</b> `run`", "Chapter 1 · 调度器 <b>与</b> `run`"],
  ["第12章 Read `dictSdsKeyCompare` in redis-cli", "Chapter 12: Read `dictSdsKeyCompare` in redis-cli"],
  ["function (1章)", "function (1 chapter)"],
  ["struct (2章)", "struct (2 chapters)"],
  ["书中引用", "Cited in the book"],
  ["学习路径 · module", "Learning path · module"],
  ["核心概念", "Core concept"],
  ["章节", "Chapter"],
  ["四层解读", "Four-layer explanation"],
  [
    "未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（/home/me/.local/share/Lanternfly/exports）",
    "When none is chosen, exports are kept together in the exports/ folder of the data directory (/home/me/.local/share/Lanternfly/exports)",
  ],
  ["未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹", "When none is chosen, exports are kept together in the exports/ folder of the data directory"],
  // A folder named in Chinese is the user's and stays as written.
  ["未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（/数据/exports）", "When none is chosen, exports are kept together in the exports/ folder of the data directory (/数据/exports)"],
  // Anything else is the model's or the project's text and stays as it is.
  ["建议增量更新", "建议增量更新"],
  ["function", "function"],
  ["第 一 章 · 总览", "第 一 章 · 总览"],
  ["", ""],
];

describe("the back end's fixed texts in the interface language", () => {
  it.each(CASES)("%s", async (text, english) => {
    // In Simplified Chinese the catalogue's words are the back end's own, character for character.
    expect(backendTextIn(text, "zh-CN")).toBe(text);
    await i18next.loadLanguages("en-US");
    expect(backendTextIn(text, "en-US")).toBe(english);
  });

  it("every pattern is a whole text: a fixed text inside a longer one is not matched", () => {
    expect(matchBackendText("注：书中引用")).toBeNull();
    expect(matchBackendText("当前源码与书籍版本完全一致，无需更新。另有说明")).toBeNull();
    expect(matchBackendText("struct (2章)")).toEqual({ key: "backendText.badgeCitedSymbol", values: { kind: "struct", count: 2 } });
  });

  it("every language has its own words for the recommendation lines", async () => {
    const languages = ["en-US", "ja-JP", "ko-KR", "zh-TW", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU"];
    await i18next.loadLanguages(languages);
    const line = CASES[0]![0];
    const shown = languages.map((language) => backendTextIn(line, language));
    expect(new Set(shown).size).toBe(languages.length);
    expect(shown.every((text) => text !== line && text.includes("10/10"))).toBe(true);
  });
});

describe("the recommended strategy", () => {
  const report = (recommendation: string, affected: number, same = false) => ({
    recommendation,
    affectedChapterIds: Array.from({ length: affected }, (_, index) => `c${index}`),
    totalChapters: 10,
    oldSourceHash: "a",
    newSourceHash: same ? "a" : "b",
  });
  it.each([
    ["the full-book line", report(CASES[0]![0], 10), "full"],
    ["the incremental line", report(CASES[1]![0], 2), "incremental"],
    ["the unmatched line", report(CASES[2]![0], 0), "confirm"],
    ["the up-to-date line", report(CASES[3]![0], 0, true), "none"],
    ["another line, half the chapters", report("x", 5), "full"],
    ["another line, fewer than half", report("x", 4), "incremental"],
    ["another line, nothing affected, hashes differ", report("x", 0), "confirm"],
    ["another line, nothing affected, hashes equal", report("x", 0, true), "none"],
  ] as const)("%s", (_name, given, expected) => {
    expect(recommendedStrategy(given)).toBe(expected);
  });
});
