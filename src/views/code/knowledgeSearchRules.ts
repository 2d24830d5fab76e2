// What the knowledge palette does with a result: its icon, where choosing it leads, and how the
// keyboard moves through the list.

import { markdownLineText, withoutCitationMarkers, type InlineTextKind } from "../../lib/plainText";
import type { UnifiedSearchItem } from "../../types";

export type SearchCategory = "all" | "symbol" | "concept" | "chapter" | "learningStep" | "fact";

export const SEARCH_CATEGORIES: readonly { id: SearchCategory; icon: string; labelKey: string }[] = [
  { id: "all", icon: "🔍", labelKey: "knowledgeSearch.all" },
  { id: "symbol", icon: "📌", labelKey: "knowledgeSearch.symbol" },
  { id: "concept", icon: "🧠", labelKey: "knowledgeSearch.concept" },
  { id: "chapter", icon: "📖", labelKey: "knowledgeSearch.chapter" },
  { id: "learningStep", icon: "🎓", labelKey: "knowledgeSearch.learningStep" },
  { id: "fact", icon: "💬", labelKey: "knowledgeSearch.fact" },
];

export function categoryIcon(category: string): string {
  return SEARCH_CATEGORIES.find((entry) => entry.id === category && entry.id !== "all")?.icon ?? "📄";
}

export interface CodeTarget {
  filePath: string;
  startLine: number;
  endLine: number;
  symbolName?: string;
  autoExplain?: boolean;
}

type SearchNavigation =
  | { kind: "code"; target: CodeTarget }
  | { kind: "chapter"; chapterId: string }
  | { kind: "learningStep"; stepId: string }
  | { kind: "none" };

export function codeTargetOf(item: UnifiedSearchItem, withSymbol: boolean): CodeTarget {
  const startLine = item.startLine ?? 1;
  return {
    filePath: item.filePath ?? "",
    startLine,
    endLine: item.endLine ?? startLine,
    ...(withSymbol ? { symbolName: item.title } : {}),
  };
}

/** Where choosing an item leads; `hasStepHandler` says whether learning steps can be opened. */
export function navigationFor(item: UnifiedSearchItem, hasStepHandler: boolean): SearchNavigation {
  const { category } = item;
  if ((category === "symbol" || category === "fact") && item.filePath) return { kind: "code", target: codeTargetOf(item, true) };
  if (category === "chapter") return item.chapterId ? { kind: "chapter", chapterId: item.chapterId } : { kind: "none" };
  if (category === "learningStep") return item.stepId && hasStepHandler ? { kind: "learningStep", stepId: item.stepId } : { kind: "none" };
  if (category === "concept") {
    if (item.chapterId) return { kind: "chapter", chapterId: item.chapterId };
    return item.filePath ? { kind: "code", target: codeTargetOf(item, false) } : { kind: "none" };
  }
  if (item.filePath) return { kind: "code", target: codeTargetOf(item, false) };
  return { kind: "none" };
}

/** The next selected index after an arrow key; the list wraps at both ends. */
export function moveSelection(index: number, count: number, key: "ArrowDown" | "ArrowUp"): number {
  if (count <= 0) return 0;
  return key === "ArrowDown" ? (index + 1) % count : (index - 1 + count) % count;
}

/**
 * How an item's title reads: a symbol's title is a name from the code (`__init__`, `$ZodArrayInternals`)
 * and shows exactly as written; other titles come from the book and show their inline code as code.
 */
export function titleKind(item: UnifiedSearchItem): InlineTextKind {
  return item.category === "symbol" ? "name" : "title";
}

/** A subtitle that is the item's place ("src/a.py:12") shows as written; any other is a line of prose. */
export function subtitleKind(item: UnifiedSearchItem): InlineTextKind {
  return item.filePath && item.subtitle?.startsWith(item.filePath) ? "name" : "prose";
}

/**
 * The answer's items as the palette lists them: an item found again (the same kind of thing at the
 * same place, reached through another index) is listed once, and a fact's paragraph shows as text,
 * not Markdown or citation markers. Titles and subtitles are kept as written (see `titleKind`).
 */
export function paletteItems(items: readonly UnifiedSearchItem[]): UnifiedSearchItem[] {
  const seen = new Set<string>();
  const out: UnifiedSearchItem[] = [];
  for (const item of items) {
    const place = [item.category, item.title, item.filePath ?? "", item.startLine ?? "", item.endLine ?? "", item.chapterId ?? "", item.stepId ?? ""].join("\u0000");
    if (seen.has(item.id) || seen.has(place)) continue;
    seen.add(item.id);
    seen.add(place);
    // A fact's context is its paragraph, where the other citations stand as markers (the back end
    // cuts it, maybe inside one); the item names its own place already.
    const snippet = item.snippet === undefined ? undefined : withoutCitationMarkers(markdownLineText(item.snippet));
    out.push(snippet === undefined ? item : { ...item, snippet });
  }
  return out;
}
