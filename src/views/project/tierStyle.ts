// Labels and colours of the perspective dimensions and topic tags, and the small text rules the
// tier views share.

import { TOPIC_TAG_KEYS, topicTagKey, withoutParagraphLabel } from "../../lib/representations/promptTexts";

export type Navigate = (filePath: string, startLine?: number, endLine?: number) => void;

export const DIMENSION_STYLE: Record<string, { key: string; label: string; color: string }> = {
  function: { key: "representation.dimensions.function", label: "功能与入口", color: "#38bdf8" },
  workflow: { key: "representation.dimensions.workflow", label: "数据与时序", color: "#818cf8" },
  structure: { key: "representation.dimensions.structure", label: "架构与解耦", color: "#a855f7" },
  boundary: { key: "representation.dimensions.boundary", label: "边界与防御", color: "#f59e0b" },
  primitive: { key: "representation.dimensions.primitive", label: "底层与原语", color: "#10b981" },
};
export const UNKNOWN_DIMENSION = { key: "", label: "透视", color: "#38bdf8" };

const TAG_COLOURS: Record<string, [string, string]> = {
  核心基石: ["56,189,248", "#38bdf8"],
  核心引擎: ["168,85,247", "#c084fc"],
  核心动力: ["236,72,153", "#f472b6"],
  通信中枢: ["99,102,241", "#818cf8"],
  状态动力: ["16,185,129", "#34d399"],
  交互呈现: ["14,165,233", "#38bdf8"],
  持久存储: ["245,158,11", "#fbbf24"],
  安全边界: ["239,68,68", "#f87171"],
  边界保护: ["245,158,11", "#fbbf24"],
  派生状态: ["139,92,246", "#a78bfa"],
};

/**
 * The fixed tag a topic's tag stands for: the tag itself, its wording in any book language
 * ("Core Engine", "コアエンジン"), or its Chinese part when the model wrote it bilingually
 * ("底层原语 (Primitives)", "Core Engine / 核心引擎"); null for a tag of its own.
 */
export function knownTopicTag(tag: string): string | null {
  for (const part of [tag, ...tag.split(/[(（/|·)）]/)]) {
    const known = topicTagKey(part);
    if (known) return known;
  }
  const head = tag.trim().split(/\s+/)[0] ?? "";
  return (TOPIC_TAG_KEYS as readonly string[]).includes(head) ? head : null;
}

/** The tag in the interface language: a fixed tag through the catalogue, any other as written. */
export function topicTagText(tag: string, t: (key: string, fallback: string) => string): string {
  const known = knownTopicTag(tag);
  return known ? t(`representation.tags.${known}`, known) : tag;
}

export function tagStyle(tag: string): { background: string; borderColor: string; color: string } {
  const [rgb, text] = TAG_COLOURS[knownTopicTag(tag) ?? tag] ?? ["148,163,184", "#94a3b8"];
  return { background: `rgba(${rgb},0.15)`, borderColor: `rgba(${rgb},0.35)`, color: text };
}

/**
 * Table-of-contents title, eyebrow and heading of a paragraph title like "第 3 段 · 分层架构" or
 * "Paragraph 3 · Layers" (the numbered label of any book language).
 */
export function splitParagraphTitle(title: string): { toc: string; eyebrow: string; heading: string } {
  const cut = title.indexOf(" · ");
  return {
    toc: withoutParagraphLabel(title),
    eyebrow: cut >= 0 ? title.slice(0, cut) : "",
    heading: cut >= 0 ? title.slice(cut + 3) : title,
  };
}

/** The part of a bilingual topic title before " (". */
export function topicShortTitle(title: string): string {
  const cut = title.indexOf(" (");
  return cut >= 0 ? title.slice(0, cut) : title;
}

export function baseName(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}
