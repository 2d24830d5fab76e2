// The model's project-map answer. Models write lists as numbered objects, numbers as text and
// single values where lists belong; each value is coerced first, then checked, and keys that the
// map does not use are dropped.

import { z } from "zod";

function asText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value.trim();
  if (typeof value === "number" || typeof value === "boolean" || typeof value === "bigint") return String(value);
  try {
    return JSON.stringify(value).trim();
  } catch {
    return "";
  }
}

function asList(value: unknown): unknown {
  if (Array.isArray(value)) return value;
  if (value !== null && typeof value === "object") return Object.values(value);
  return value;
}

function asTextList(value: unknown): string[] {
  let items: unknown[];
  if (Array.isArray(value)) items = value;
  else if (value !== null && typeof value === "object") items = Object.values(value);
  else if (typeof value === "string" || typeof value === "number") items = [value];
  else items = [];
  return items
    .filter((item) => typeof item === "string" || typeof item === "number")
    .map((item) => asText(item))
    .filter((item) => item !== "");
}

/** A finite number rounded down, or the integer a text starts with; undefined otherwise. */
export function leadingInteger(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? Math.floor(value) : undefined;
  if (typeof value === "string") {
    const match = /^\s*([+-]?\d+)/.exec(value);
    return match ? Number.parseInt(match[1]!, 10) : undefined;
  }
  return undefined;
}

const text = z.preprocess(asText, z.string().min(1));
const optionalText = z.preprocess((value) => (value === undefined ? undefined : asText(value)), z.string().optional());
const textList = z.preprocess(asTextList, z.array(z.string()));
const optionalTextList = z.preprocess((value) => (value === undefined ? undefined : asTextList(value)), z.array(z.string()).optional());
const nonEmptyList = <T extends z.ZodType>(item: T) => z.preprocess(asList, z.array(item).min(1));
const optionalLine = z.preprocess(
  (value) => (value === undefined ? undefined : leadingInteger(value)),
  z.number().int().min(1).optional(),
);

const layer = z.object({ id: text, name: text, description: text, moduleIds: textList });

const mapModule = z.object({
  id: text,
  title: text,
  summary: text,
  whyExists: text,
  keyTakeaway: text,
  coreFocus: text,
  order: z.preprocess((value) => leadingInteger(value) ?? 1, z.number().int().min(1)),
  keyFiles: textList,
  dependsOn: textList,
});

const quizItem = z.object({
  question: text,
  answer: text,
  options: z.preprocess((value) => (value === undefined || value === null ? undefined : asList(value)), z.array(z.string()).optional()),
});

const step = z.object({
  id: text,
  title: text,
  kind: text,
  whyFirst: optionalText,
  afterReading: optionalText,
  skipIf: optionalText,
  chapterId: optionalText,
  reason: optionalText,
  filePath: optionalText,
  nextPreview: optionalText,
  estimatedMinutes: z.preprocess(
    (value) => (value === undefined ? undefined : leadingInteger(value)),
    z.number().int().min(1).max(180).optional(),
  ),
  startLine: optionalLine,
  endLine: optionalLine,
  codeSnippet: z.string().optional(),
  goals: optionalTextList,
  explanations: optionalTextList,
  keyConcepts: optionalTextList,
  quiz: z.preprocess((value) => (value === undefined || value === null ? undefined : asList(value)), z.array(quizItem).optional()),
});

const concept = z.object({ term: text, moduleId: text, explanation: text });
const keyFunction = z.object({ name: text, kind: text, filePath: text, significance: text });

export const PROJECT_MAP_ANSWER_SCHEMA = z.object({
  overview: z.object({ oneLiner: text, problemSolved: text, summary: optionalText }),
  layers: nonEmptyList(layer),
  modules: nonEmptyList(mapModule),
  learningPath: nonEmptyList(step),
  concepts: z.preprocess((value) => (value === undefined || value === null ? [] : asList(value)), z.array(concept)),
  keyFunctions: z.preprocess((value) => (value === undefined || value === null ? [] : asList(value)), z.array(keyFunction)),
  diagrams: z
    .object({ architectureLayers: z.string().min(1), moduleDependencies: z.string().min(1), dataFlow: z.string().min(1) })
    .optional(),
});

export type ProjectMapAnswer = z.infer<typeof PROJECT_MAP_ANSWER_SCHEMA>;
export type ProjectMapAnswerKeyFunction = ProjectMapAnswer["keyFunctions"][number];
