// The edge polish: the model rewrites only a chapter's opening and closing paragraphs so that it
// connects to its neighbours; any unusable answer leaves the chapter exactly as it was written.

import { generateText } from "ai";
import { MODEL_PURPOSES } from "../ai/config";
import { appendPromptVersion, extractPromptSection, fillTemplate, loadPromptTemplate, PROMPT_VERSIONS } from "../ai/prompts";
import type { ModelFactory } from "../ai/resolveModel";
import { languageProfile } from "../generation/languageProfiles";
import { pipelineModel, type PipelineModelOptions } from "./model";

const POLISH_TEMPERATURE = 0.2;
export const MIN_CHAPTER_CHARS = 100;

interface ChapterEdges {
  opening: string;
  body: string;
  closing: string;
}

const PARAGRAPH_BREAK = /\n\s*\n/;
const SECOND_LEVEL_HEADING = /\n##\s/;
const REVIEW_HEADING = /\n##\s+(本章思考与自测|Chapter Review & Self-Test|Review & Self-Test|Self-Test)/i;

function paragraphs(text: string): string[] {
  return text.split(PARAGRAPH_BREAK);
}

export function splitChapterEdges(markdown: string): ChapterEdges {
  const text = markdown.trim();
  if (text === "") return { opening: "", body: "", closing: "" };
  let opening: string;
  let rest: string;
  const heading = SECOND_LEVEL_HEADING.exec(text);
  if (heading) {
    opening = text.slice(0, heading.index).trim();
    rest = text.slice(heading.index + 1);
  } else {
    const parts = paragraphs(text);
    if (parts.length <= 2) return { opening: text, body: "", closing: "" };
    opening = parts.slice(0, 2).join("\n\n");
    rest = parts.slice(2).join("\n\n");
  }
  const review = REVIEW_HEADING.exec(rest);
  if (review) {
    const at = review.index;
    const before = paragraphs(rest.slice(0, at).trim());
    const reviewPart = rest.slice(at).trim();
    if (before.length > 1) {
      const closing = before[before.length - 1]!;
      const body = [...before.slice(0, -1), reviewPart].join("\n\n");
      return { opening, body, closing };
    }
    return { opening, body: rest, closing: "" };
  }
  const restParts = paragraphs(rest);
  if (restParts.length > 2) {
    return { opening, body: restParts.slice(0, -1).join("\n\n"), closing: restParts[restParts.length - 1]! };
  }
  return { opening, body: rest, closing: "" };
}

interface PolishTexts {
  title: string;
  noOpening: string;
  noClosing: string;
}

function polishTexts(language: string): PolishTexts {
  if (language === "zh-CN") return { title: "本章核心设计与实现", noOpening: "（暂无章首过渡）", noClosing: "（暂无章末过渡）" };
  if (language === "zh-TW") return { title: "本章核心設計與實現", noOpening: "（暫無章首過渡）", noClosing: "（暫無章末過渡）" };
  return { title: "Chapter Implementation", noOpening: "(No opening section yet)", noClosing: "(No closing section yet)" };
}

/** The answer's JSON, with a fenced block's fence removed. */
export function readPolishAnswer(answer: string): { refinedOpening?: unknown; refinedClosing?: unknown } {
  let text = answer.trim();
  if (text.startsWith("```")) {
    text = text.replace(/^```(?:json)?[^\n]*\n/, "").replace(/\n?```\s*$/, "");
  }
  const parsed: unknown = JSON.parse(text);
  return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
}

function refined(value: unknown, fallback: string): string {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
}

/** The reassembled chapter, or the chapter as it came when the result is unusable. */
export function reassemblePolished(original: string, edges: ChapterEdges, opening: string, closing: string): string {
  const parts = [opening, edges.body];
  if (closing && !edges.body.includes(closing)) parts.push(closing);
  const text = parts.filter((part) => part !== "").join("\n\n");
  const trimmed = text.trim();
  if (trimmed === "" || trimmed.length < MIN_CHAPTER_CHARS || trimmed.length < original.length / 2) return original;
  return text;
}

interface PolishArgs extends PipelineModelOptions {
  chapterTitle: string;
  prevSummary: string;
  currentChapterMd: string;
  nextSummary: string;
  bookLanguage?: string;
  signal?: AbortSignal;
  provider?: ModelFactory;
}

export async function polishChapterEdges(args: PolishArgs): Promise<string> {
  const original = args.currentChapterMd;
  const edges = splitChapterEdges(original);
  if (!edges.opening && !edges.closing) return original;
  try {
    const language = args.bookLanguage ?? "zh-CN";
    const texts = polishTexts(language);
    const template = await loadPromptTemplate("adjacent-polish");
    const system = appendPromptVersion(
      fillTemplate(extractPromptSection(template, "System Prompt"), { languageDirective: languageProfile(language).languageDirective }),
      PROMPT_VERSIONS.adjacent,
    );
    const prompt = fillTemplate(extractPromptSection(template, "User Prompt"), {
      chapterTitle: args.chapterTitle || texts.title,
      prevSummary: args.prevSummary,
      currentOpening: edges.opening || texts.noOpening,
      nextSummary: args.nextSummary,
      currentClosing: edges.closing || texts.noClosing,
    });
    const provider = args.provider ?? (await pipelineModel(args));
    const answer = await generateText({
      model: provider(MODEL_PURPOSES.polish),
      system,
      prompt,
      temperature: POLISH_TEMPERATURE,
      abortSignal: args.signal,
    });
    const fields = readPolishAnswer(answer.text);
    return reassemblePolished(original, edges, refined(fields.refinedOpening, edges.opening), refined(fields.refinedClosing, edges.closing));
  } catch (error) {
    console.warn("Failed to apply adjacent polish, fallback to original chapter content:", error);
    return original;
  }
}
