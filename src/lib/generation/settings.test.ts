import { describe, expect, it } from "vitest";
import { depthModeGuide, depthModeOutlineGuide, readerProfileGuide, readerProfileOutlineGuide, tokenStrategyGuide } from "./guides";
import { estimateDefaultOutline, estimateOutline, formatEstimateLine } from "./estimate";
import { languageProfile } from "./languageProfiles";
import {
  BOOK_LANGUAGE_OPTIONS,
  BOOK_LANGUAGES,
  chapterCap,
  chapterMaxOutputTokens,
  chapterSliceBudget,
  DEFAULT_GENERATION_SETTINGS,
  estimatedChapterInputTokens,
  normalizeBookLanguage,
  targetWordCount,
  topicChapterCap,
} from "./settings";

describe("defaults", () => {
  it("are the standard, experienced, zh-CN, unlimited settings", () => {
    expect(DEFAULT_GENERATION_SETTINGS).toEqual({
      depthMode: "standard",
      readerProfile: "experienced",
      bookLanguage: "zh-CN",
      tokenStrategy: "unlimited",
      excludedPaths: ["**/node_modules/**", "**/dist/**", "**/.git/**"],
    });
  });

  it("list the ten book languages in picker order", () => {
    expect(BOOK_LANGUAGES).toEqual(["zh-CN", "en-US", "ja-JP", "ko-KR", "zh-TW", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU"]);
    expect(BOOK_LANGUAGE_OPTIONS[4]!.label).toBe("🇹🇼 繁體中文 (Traditional Chinese)");
  });
});

describe("normalizeBookLanguage", () => {
  it.each([
    ["zh-Hant-HK", "zh-TW"],
    ["zh-HK", "zh-TW"],
    ["ZH-tw", "zh-TW"],
    ["zh", "zh-CN"],
    ["zh-Hans", "zh-CN"],
    ["pt-PT", "pt-BR"],
    [" ja ", "ja-JP"],
    ["ko-KR", "ko-KR"],
    ["de-AT", "de-DE"],
    ["fr-CA", "fr-FR"],
    ["es-MX", "es-ES"],
    ["ru", "ru-RU"],
    ["it", "en-US"],
    ["", "en-US"],
    [undefined, "en-US"],
  ])("%j → %s", (tag, expected) => {
    expect(normalizeBookLanguage(tag)).toBe(expected);
  });
});

describe("derived numbers", () => {
  // depth, strategy, chapter cap, topic cap, slice budget, output tokens, target words, input tokens
  it.each([
    ["quick", "economical", 8, 4, 60_000, 2048, "1200-1800", 15_000],
    ["quick", "unlimited", 8, 5, 150_000, 4096, "2000-3000", 35_000],
    ["standard", "economical", 14, 6, 100_000, 4096, "2000-3000", 25_000],
    ["standard", "unlimited", 14, 8, 300_000, 8192, "4000-6000", 75_000],
    ["deep", "economical", 25, 8, 160_000, 6144, "3500-5000", 40_000],
    ["deep", "unlimited", 25, 10, 450_000, 12288, "7000-9000", 110_000],
    ["deep", "anything-else", 25, 10, 450_000, 12288, "7000-9000", 110_000],
    ["bogus", "economical", undefined, undefined, 100_000, 4096, undefined, undefined],
  ])("%s / %s", (depth, strategy, cap, topicCap, budget, output, words, input) => {
    expect(chapterCap(depth)).toBe(cap);
    expect(topicChapterCap(depth, strategy)).toBe(topicCap);
    expect(chapterSliceBudget(depth, strategy)).toBe(budget);
    expect(chapterMaxOutputTokens(depth, strategy)).toBe(output);
    expect(targetWordCount(depth, strategy)).toBe(words);
    expect(estimatedChapterInputTokens(depth, strategy)).toBe(input);
  });

  it("the strategy defaults to unlimited", () => {
    expect(chapterMaxOutputTokens("standard")).toBe(8192);
    expect(targetWordCount("deep")).toBe("7000-9000");
  });
});

describe("estimates", () => {
  const outline = (count: number) => ({
    bookTitle: "B",
    chapters: Array.from({ length: count }, (_, index) => ({ id: `ch-${index + 1}`, title: "t", status: index === 0 ? "completed" : "" })),
  });

  it("standard, unlimited, 14 chapters", () => {
    const estimate = estimateOutline(outline(14), "standard", "unlimited");
    expect(estimate.chapters[1]).toMatchObject({ estimatedInputTokens: 75_000, estimatedOutputTokens: 8192, estimatedDurationMinutes: 7, status: "pending" });
    expect(estimate.chapters[0]!.status).toBe("completed");
    expect(estimate.bookTitle).toBe("B");
    expect(estimate.estimatedTotalTokens).toBe(1_164_688);
    expect(estimate.estimatedDurationMinutes).toBe(101);
    expect(estimate.estimatedCostCny).toBe(3.37);
    expect(formatEstimateLine(estimate, "standard", "unlimited", "zh-CN")).toBe(
      "预计 14 章 · 约 101 分钟 · API 约 ¥3.4 · 每章约 4000-6000 字（含大纲一次调用）",
    );
  });

  it.each([
    ["quick", "economical", 8, 2, 19, 0.72],
    ["deep", "unlimited", 25, 10, 253, 8.31],
    ["standard", "economical", 14, 3, 45, 1.51],
  ])("default outline at %s / %s", (depth, strategy, chapters, minutesEach, minutes, cost) => {
    const estimate = estimateDefaultOutline(depth, strategy);
    expect(estimate.chapters).toHaveLength(chapters);
    expect(estimate.chapters[0]!.id).toBe("placeholder-1");
    expect(estimate.chapters[0]!.estimatedDurationMinutes).toBe(minutesEach);
    expect(estimate.estimatedDurationMinutes).toBe(minutes);
    expect(estimate.estimatedCostCny).toBe(cost);
  });

  it("writes the line in English, without a depth, with unknown figures", () => {
    expect(formatEstimateLine({ chapters: [1, 2, 3] }, undefined, "unlimited", "en-GB")).toBe(
      "Est. 3 chapters · ~? min · API approx. ¥? (incl. 1 outline call)",
    );
    expect(formatEstimateLine({ chapters: [], estimatedDurationMinutes: 3, estimatedCostCny: 0.35 }, "quick", "economical", "it")).toBe(
      "Est. 0 chapters · ~3 min · API approx. ¥0.3 · ~1200-1800 words/chap (incl. 1 outline call)",
    );
  });
});

describe("languageProfile", () => {
  const fields = [
    "languageDirective", "outputLanguageName", "reviewSectionHeader", "firstChapterNote", "finalChapterNote", "chapterLabel",
    "prefaceDisclaimer", "readerProfileLabel", "prerequisitesHeader", "glossaryHeader", "aboutProjectHeader", "howToUseHeader",
    "howToUseContent", "topicPrefix", "unknownText", "listDelimiter", "referenceAnswerLabel", "firstAppearedLabel",
  ];

  it.each(BOOK_LANGUAGES)("%s has all eighteen fields filled", (language) => {
    const profile = languageProfile(language);
    expect(Object.keys(profile).sort()).toEqual([...fields].sort());
    for (const [name, value] of Object.entries(profile)) {
      const text = typeof value === "function" ? value(3, "X") : value;
      expect(text, name).not.toBe("");
    }
    expect(profile.prefaceDisclaimer.startsWith("> ")).toBe(true);
    expect(profile.prefaceDisclaimer).toContain("Lanternfly");
    expect(profile.howToUseHeader.startsWith("## ")).toBe(true);
    expect(profile.aboutProjectHeader("Demo")).toMatch(/^# .*Demo/);
    expect(profile.firstAppearedLabel).toMatch(/^\*[^*].*\*$/);
  });

  it.each([
    ["zh-CN", "简体中文 (Chinese)", "本章思考与自测", "第 3 章 调度器", "【专题】", "未知", "、"],
    ["en-US", "English (US)", "Chapter Review & Self-Test", "Chapter 3: 调度器", "[Topic] ", "Unknown", ", "],
    ["ja-JP", "日本語 (Japanese)", "本章の振り返りと自己テスト", "第3章: 调度器", "【特集】", "未定", "、"],
    ["ko-KR", "한국어 (Korean)", "이번 장 복습 및 자가 점검", "제3장: 调度器", "[특집] ", "알 수 없음", ", "],
    ["zh-TW", "繁體中文 (Traditional Chinese)", "本章思考與自我測驗", "第 3 章 调度器", "【專題】", "未知", "、"],
    ["es-ES", "Español (Spanish)", "Repaso del capítulo y autoevaluación", "Capítulo 3: 调度器", "[Monografía] ", "Desconocido", ", "],
    ["de-DE", "Deutsch (German)", "Kapitelrückblick und Selbsttest", "Kapitel 3: 调度器", "[Themenserie] ", "Unbekannt", ", "],
    ["fr-FR", "Français (French)", "Bilan du chapitre et auto-évaluation", "Chapitre 3 : 调度器", "[Dossier] ", "Inconnu", ", "],
    ["pt-BR", "Português (Portuguese)", "Revisão do capítulo e autoavaliação", "Capítulo 3: 调度器", "[Especial] ", "Desconhecido", ", "],
    ["ru-RU", "Русский (Russian)", "Обзор главы и вопросы для самопроверки", "Глава 3: 调度器", "[Тема] ", "Неизвестно", ", "],
  ])("%s short fields", (language, name, review, label, prefix, unknown, delimiter) => {
    const profile = languageProfile(language);
    expect([profile.outputLanguageName, profile.reviewSectionHeader, profile.chapterLabel(3, "调度器"), profile.topicPrefix, profile.unknownText, profile.listDelimiter]).toEqual([
      name, review, label, prefix, unknown, delimiter,
    ]);
  });

  it("the zh-CN and en-US records carry the exact texts", () => {
    const zh = languageProfile("zh-CN");
    expect(zh.readerProfileLabel("beginner")).toBe("小白");
    expect(zh.readerProfileLabel("maintainer")).toBe("维护者");
    expect(zh.readerProfileLabel("other")).toBe("有经验开发者");
    expect(zh.aboutProjectHeader("Demo")).toBe("# 关于 Demo");
    expect(zh.finalChapterNote).toBe("（本章为最后一章）");
    const en = languageProfile("en-US");
    expect(en.readerProfileLabel("maintainer")).toBe("Core Maintainer / Architect");
    expect(en.glossaryHeader).toBe("Glossary");
    expect(languageProfile("ja-JP").firstChapterNote).toBe("（第1章・冒頭）");
    expect(languageProfile("zh-TW").finalChapterNote).toBe("（本章為全書最後一章）");
  });

  it.each(["it-IT", undefined, "", "zh"])("%j gives the zh-CN record", (language) => {
    expect(languageProfile(language)).toBe(languageProfile("zh-CN"));
  });

  it("directives outside Chinese forbid Chinese output; Japanese and Korean keep identifiers", () => {
    for (const language of ["en-US", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU", "ja-JP", "ko-KR"]) {
      expect(languageProfile(language).languageDirective).toMatch(/Chinese|chino|chinesisch|chinois|chinês|китайск|中国語|중국어/i);
    }
    expect(languageProfile("ja-JP").languageDirective).toContain("コード識別子");
    expect(languageProfile("ko-KR").languageDirective).toContain("코드 식별자");
  });
});

describe("guide texts", () => {
  it.each([
    ["beginner", "读者画像：小白（刚接触该项目或该语言栈）", 5],
    ["maintainer", "读者画像：维护者（需改代码、查 bug、做二次开发）", 5],
    ["experienced", "读者画像：有经验开发者（熟悉语言，不熟悉本项目）", 4],
    ["unknown", "读者画像：有经验开发者（熟悉语言，不熟悉本项目）", 4],
  ])("reader profile %s", (profile, first, lineCount) => {
    const lines = readerProfileGuide(profile).split("\n");
    expect(lines[0]).toBe(first);
    expect(lines).toHaveLength(lineCount);
  });

  it.each([
    ["quick", "economical", "深度模式：快速", "- 篇幅参考：约 1200-1800 字，保留 1–2 个 ## 核心小节，言简意赅直击核心"],
    ["quick", "unlimited", "深度模式：快速", "- 篇幅参考：约 2000-3000 字，保留 2 个 ## 核心小节，快速讲透"],
    ["standard", "economical", "深度模式：标准", "- 2–3 个 ## 小节（篇幅参考：约 2000-3000 字）+ walkthrough + 设计思考 + 小结，紧凑精炼"],
    ["standard", "unlimited", "深度模式：标准", "- 3 个 ## 小节 + walkthrough + 设计思考 + 小结（篇幅参考：约 4000-5500 字），信息密度优先"],
    ["other", "unlimited", "深度模式：标准", "- 3 个 ## 小节 + walkthrough + 设计思考 + 小结（篇幅参考：约 4000-5500 字），信息密度优先"],
    ["deep", "economical", "深度模式：深度（追求最极致的技术内容与工程硬核细节）", "- 篇幅参考：约 3500-5000 字，保留 3–4 个 ## 小节，用最紧凑的高密度语言讲透核心主干"],
  ])("depth guide %s / %s opens with its heading and length line and ends with the token guide", (depth, strategy, first, second) => {
    const guide = depthModeGuide(depth, strategy);
    const lines = guide.split("\n");
    expect(lines.slice(0, 2)).toEqual([first, second]);
    expect(guide.endsWith(tokenStrategyGuide(strategy))).toBe(true);
  });

  it("the deep unlimited guide asks for 6500-8500 and the self-test section", () => {
    const guide = depthModeGuide("deep", "unlimited");
    expect(guide).toContain("6500-8500");
    expect(guide).toContain("## 本章思考与自测");
    expect(tokenStrategyGuide("unlimited").split("\n")[0]).toBe("Token 策略：🔥 极致品质模式（不计 Token 消耗）");
    expect(tokenStrategyGuide("economical").split("\n")[0]).toBe("Token 策略：⚡ 节约 Token 模式");
  });

  it.each([
    ["quick", "unlimited", "深度模式=快速：章节规划 6–8 章，宜少而粗，每章 summary 1–2 句，keyFiles 3 个，避免拆过细。"],
    ["standard", "economical", "深度模式=标准：目标规划 10–14 章，章节粒度适中，每章 summary 2–4 句，keyFiles 3–4 个。"],
    ["x", "economical", "深度模式=标准：目标规划 10–14 章，章节粒度适中，每章 summary 2–4 句，keyFiles 3–4 个。"],
    ["deep", "economical", "深度模式=深度（节约 Token）：目标规划 12–15 章，拆解核心子系统，每章 summary 2–3 句，keyFiles 3–4 个。"],
  ])("outline depth guide %s / %s", (depth, strategy, expected) => {
    expect(depthModeOutlineGuide(depth, strategy)).toBe(expected);
  });

  it("the deep unlimited outline guide opens with its hard requirement", () => {
    expect(depthModeOutlineGuide("deep", "unlimited").startsWith("深度模式=深度（不计 Token）：【强制硬性要求】必须规划 20–25 章（严禁少于 18 章）！")).toBe(true);
  });

  it.each([
    ["beginner", "读者画像=小白：章节顺序从「项目怎么跑起来」到子系统；glossary plainExplanation 必填且口语化。"],
    ["maintainer", "读者画像=维护者：大纲含调试/扩展/配置相关章节权重；glossary 偏契约与内部 API。"],
    ["experienced", "读者画像=有经验开发者：宏观架构与核心模块均衡；glossary 定义准确即可。"],
  ])("outline reader guide %s", (profile, expected) => {
    expect(readerProfileOutlineGuide(profile)).toBe(expected);
  });
});
