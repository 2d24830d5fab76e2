// Fixed texts the back end writes into its answers (in Chinese; files and callers rely on them
// exactly), shown in the interface language. An answer is never changed: a view that shows one of
// these texts asks for the catalogue's text matched by the fixed text or its pattern. Anything that
// matches no pattern (text from the model or from the user's project) is shown as it is.
//   backendTextIn("书中引用", "en-US")           → "Cited in the book"
//   backendTextIn("第 2 章 · 调度器", "en-US")    → "Chapter 2 · 调度器"

import { textIn } from "../text/textIn";

interface BackendTextMatch {
  /** The catalogue key of the text. */
  key: string;
  /** Its values, as the back end filled them in. */
  values: Record<string, string | number>;
}

interface Pattern {
  key: string;
  pattern: RegExp;
  names: readonly string[];
  /** Values that are counts, passed as numbers so the catalogue picks the plural form. */
  counts?: readonly string[];
}

// Each pattern is the back end's fixed text with its holes; the names are the holes in order.
const PATTERNS: readonly Pattern[] = [
  // The incremental change check's recommendation lines.
  {
    key: "backendText.recommendIncremental",
    pattern: /^检测到 (\d+) 个文件发生变动，级联影响 (\d+)\/(\d+) 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。$/,
    names: ["count", "affected", "total"],
    counts: ["count"],
  },
  {
    key: "backendText.recommendFull",
    pattern: /^检测到变更波及 (\d+)\/(\d+) 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。$/,
    names: ["affected", "total"],
  },
  { key: "backendText.recommendUnmatched", pattern: /^检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。$/, names: [] },
  { key: "backendText.recommendUpToDate", pattern: /^当前源码与书籍版本完全一致，无需更新。$/, names: [] },
  // The change check's chapter labels and the knowledge search's chapter titles.
  { key: "backendText.chapterLabel", pattern: /^第 (\d+) 章 · ([\s\S]*)$/, names: ["order", "title"] },
  { key: "backendText.searchChapterTitle", pattern: /^第(\d+)章 ([\s\S]*)$/, names: ["order", "title"] },
  // The knowledge search's badges.
  { key: "backendText.badgeCitedSymbol", pattern: /^([\s\S]*) \((\d+)章\)$/, names: ["kind", "count"], counts: ["count"] },
  { key: "backendText.badgeConcept", pattern: /^核心概念$/, names: [] },
  { key: "backendText.badgeChapter", pattern: /^章节$/, names: [] },
  { key: "backendText.badgeFact", pattern: /^书中引用$/, names: [] },
  { key: "backendText.badgeStep", pattern: /^学习路径 · ([\s\S]*)$/, names: ["kind"] },
  { key: "backendText.badgeExplanation", pattern: /^四层解读$/, names: [] },
  // Where exports go when no folder is chosen (the export settings' hint), with or without the folder.
  { key: "backendText.exportDefaultHint", pattern: /^未单独指定时，默认集中归档到数据目录下的 exports\/ 文件夹（([\s\S]*)）$/, names: ["path"] },
  { key: "backendText.exportDefaultHintBare", pattern: /^未单独指定时，默认集中归档到数据目录下的 exports\/ 文件夹$/, names: [] },
];

/** The catalogue entry for one of the back end's fixed texts, or null for any other text. */
export function matchBackendText(text: string): BackendTextMatch | null {
  for (const entry of PATTERNS) {
    const found = entry.pattern.exec(text);
    if (!found) continue;
    const values: Record<string, string | number> = {};
    entry.names.forEach((name, index) => {
      const value = found[index + 1] ?? "";
      values[name] = entry.counts?.includes(name) ? Number(value) : value;
    });
    return { key: entry.key, values };
  }
  return null;
}

/** The text in `language`: the catalogue's wording for a fixed text of the back end, any other text unchanged. */
export function backendTextIn(text: string, language: string): string {
  const match = matchBackendText(text);
  if (!match) return text;
  // A table not loaded falls back to the text itself.
  return textIn(language, match.key, text, match.values);
}

/** What the change check recommends, as the back end's recommendation line says. */
export type RecommendedStrategy = "full" | "incremental" | "confirm" | "none";

/**
 * The strategy of a change report: its recommendation line when that is one of the back end's,
 * else the same rule on its numbers (at least half of the chapters affected: the whole book).
 */
export function recommendedStrategy(report: {
  recommendation: string;
  affectedChapterIds: readonly string[];
  totalChapters: number;
  oldSourceHash: string;
  newSourceHash: string;
}): RecommendedStrategy {
  switch (matchBackendText(report.recommendation)?.key) {
    case "backendText.recommendFull":
      return "full";
    case "backendText.recommendIncremental":
      return "incremental";
    case "backendText.recommendUnmatched":
      return "confirm";
    case "backendText.recommendUpToDate":
      return "none";
  }
  const affected = report.affectedChapterIds.length;
  if (affected > 0) return 2 * affected >= report.totalChapters ? "full" : "incremental";
  return report.oldSourceHash === report.newSourceHash ? "none" : "confirm";
}
