// What the model answers is read through these schemas: every field is first coerced from the
// shapes models actually produce (objects for lists, numbers for texts, "3." for orders), then
// checked. Keys the schemas do not list are dropped.

import { z } from "zod";

function asText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value.trim();
  if (typeof value === "number" || typeof value === "boolean") return String(value).trim();
  return "";
}

const text = z.preprocess(asText, z.string());
const requiredText = z.preprocess(asText, z.string().min(1));

function asList(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (value !== null && typeof value === "object") return Object.values(value as Record<string, unknown>);
  return [];
}

function asTextList(value: unknown): string[] {
  const items = typeof value === "string" || typeof value === "number" ? [value] : asList(value);
  return items.map(asText).filter((item) => item !== "");
}

const textList = z.preprocess(asTextList, z.array(z.string()));

function asOrder(value: unknown): number {
  if (typeof value === "number" && Number.isFinite(value)) return Math.floor(value);
  if (typeof value === "string") {
    const match = /^\s*(-?\d+)/.exec(value);
    if (match) return Number(match[1]);
  }
  return 1;
}

const chapterSchema = z.object({
  id: requiredText,
  order: z.preprocess(asOrder, z.number().int().min(1)),
  title: requiredText,
  summary: requiredText,
  keyFiles: textList,
  dependsOn: textList.optional(),
});

const termSchema = z.object({
  term: requiredText,
  definition: requiredText,
  plainExplanation: text.default(""),
  firstChapterId: text.default(""),
  aliases: textList.default([]),
});

function asTerms(value: unknown): unknown[] {
  if (value === null || value === undefined) return [];
  if (Array.isArray(value)) return value;
  if (typeof value === "object") {
    const terms = (value as { terms?: unknown }).terms;
    if (Array.isArray(terms)) return terms;
    return Object.values(value as Record<string, unknown>);
  }
  return [];
}

/** Chapter ids once each: a repeated id gets "-2", "-3"… so that no chapter is skipped forever. */
function uniqueChapterIds<C extends { id: string }>(chapters: C[]): C[] {
  const taken = new Set<string>();
  return chapters.map((chapter) => {
    let id = chapter.id;
    for (let n = 2; taken.has(id); n++) id = `${chapter.id}-${n}`;
    taken.add(id);
    return id === chapter.id ? chapter : { ...chapter, id };
  });
}

export const outlineAnswerSchema = z.object({
  bookTitle: requiredText,
  summary: requiredText,
  chapters: z.preprocess(asList, z.array(chapterSchema).min(1)).transform(uniqueChapterIds),
  glossary: z.preprocess(asTerms, z.array(termSchema)),
});

export type OutlineAnswer = z.infer<typeof outlineAnswerSchema>;

export const frontMatterSchema = z.object({
  prefaceMd: z.string(),
  prerequisitesAppendixMd: z.string(),
  readingPath: z.array(z.string()),
  glossaryAppendixMd: z.string(),
  aboutProjectMd: z.string(),
});

export type FrontMatter = z.infer<typeof frontMatterSchema>;
