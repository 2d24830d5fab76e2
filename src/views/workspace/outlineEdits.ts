// The outline editor's rules. Every edit returns a new draft; the draft's metadata follows its
// outline (title and chapter count), so what is confirmed is consistent in both records.

import type { BookGlossary, BookMeta, BookOutline, OutlineChapter } from "../../types";

export interface EditableDraft {
  meta: BookMeta;
  outline: BookOutline;
  glossary: BookGlossary;
}

function renumber(chapters: OutlineChapter[]): OutlineChapter[] {
  return chapters.map((chapter, index) => (chapter.order === index + 1 ? chapter : { ...chapter, order: index + 1 }));
}

/** Keeps the metadata's title and chapter count in step with the outline. */
function withOutline<D extends EditableDraft>(draft: D, outline: BookOutline): D {
  return { ...draft, outline, meta: { ...draft.meta, title: outline.bookTitle, chapterCount: outline.chapters.length } };
}

function withChapters<D extends EditableDraft>(draft: D, chapters: OutlineChapter[]): D {
  return withOutline(draft, { ...draft.outline, chapters });
}

export function setBookTitle<D extends EditableDraft>(draft: D, title: string): D {
  return withOutline(draft, { ...draft.outline, bookTitle: title });
}

export function setBookSummary<D extends EditableDraft>(draft: D, summary: string): D {
  return withOutline(draft, { ...draft.outline, summary });
}

export function setBookLanguage<D extends EditableDraft>(draft: D, bookLanguage: string): D {
  return { ...draft, meta: { ...draft.meta, bookLanguage } };
}

export function updateChapter<D extends EditableDraft>(draft: D, chapterId: string, change: Partial<Pick<OutlineChapter, "title" | "summary">>): D {
  return withChapters(
    draft,
    draft.outline.chapters.map((chapter) => (chapter.id === chapterId ? { ...chapter, ...change } : chapter)),
  );
}

/** Swaps a chapter with its neighbour; at either end nothing changes. */
export function moveChapter<D extends EditableDraft>(draft: D, chapterId: string, direction: -1 | 1): D {
  const chapters = [...draft.outline.chapters];
  const index = chapters.findIndex((chapter) => chapter.id === chapterId);
  const target = index + direction;
  if (index < 0 || target < 0 || target >= chapters.length) return draft;
  [chapters[index], chapters[target]] = [chapters[target]!, chapters[index]!];
  return withChapters(draft, renumber(chapters));
}

/** Removes a chapter unless it is the last one left. */
export function deleteChapter<D extends EditableDraft>(draft: D, chapterId: string): D {
  if (draft.outline.chapters.length <= 1) return draft;
  const chapters = draft.outline.chapters.filter((chapter) => chapter.id !== chapterId);
  if (chapters.length === draft.outline.chapters.length) return draft;
  return withChapters(draft, renumber(chapters));
}

/** Adds a relative path to a chapter's key files; blanks and paths already listed change nothing. */
export function addKeyFile<D extends EditableDraft>(draft: D, chapterId: string, path: string): D {
  const trimmed = path.trim();
  if (trimmed === "") return draft;
  const chapter = draft.outline.chapters.find((entry) => entry.id === chapterId);
  if (!chapter || chapter.keyFiles.includes(trimmed)) return draft;
  return withChapters(
    draft,
    draft.outline.chapters.map((entry) => (entry.id === chapterId ? { ...entry, keyFiles: [...entry.keyFiles, trimmed] } : entry)),
  );
}

export function removeKeyFile<D extends EditableDraft>(draft: D, chapterId: string, path: string): D {
  return withChapters(
    draft,
    draft.outline.chapters.map((entry) => (entry.id === chapterId ? { ...entry, keyFiles: entry.keyFiles.filter((file) => file !== path) } : entry)),
  );
}

/** Appends a chapter the user writes the plan of; `orderBadge` renders the localised "chapter n". */
export function addCustomChapter<D extends EditableDraft>(draft: D, orderBadge: (order: number) => string, now: number = Date.now()): D {
  const order = draft.outline.chapters.length + 1;
  const chapter: OutlineChapter = {
    id: `ch-custom-${now.toString(36)}`,
    order,
    title: `${orderBadge(order)}: `,
    summary: "",
    keyFiles: [],
    dependsOn: [],
    estimatedInputTokens: 30000,
    estimatedOutputTokens: 5000,
    estimatedDurationMinutes: 4,
    status: "pending",
  };
  return withChapters(draft, [...draft.outline.chapters, chapter]);
}
