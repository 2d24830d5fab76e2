// The four explanation calls: each loads its template, fills it and asks the configured model for
// a JSON answer that the schema checks. Input checks fail before any model request.

import { z } from "zod";
import type { FileKnowledge } from "../../types";
import { MODEL_PURPOSES } from "../ai/config";
import { answerLanguage, isPromptLanguage, withLanguageDirective, type AnswerLanguage } from "../generation/answerLanguage";
import { extractPromptSection, fillTemplate, loadPromptTemplate, preparePrompt } from "../ai/prompts";
import { resolveModel } from "../ai/resolveModel";
import { generateStructured } from "../ai/structured";
import { normalizeLineExplanations } from "./lines";
import type { CodeSelectionExplanation, FourLayerExplainResult, LineRange } from "./types";

const MAX_SELECTION = 4000;

/** The input refusals, thrown before any model request; their wording is what the page recognises. */
export const EXPLAIN_ERRORS = {
  snippetTooShort: "代码片段过短，请选择有效的代码或函数。",
  codeSelectionEmpty: "请先在源码中选中要解读的内容。",
  codeSelectionTooLong: "选中的代码过长，请缩小选择范围。",
  selectionTooShort: "选中的文字太短，请至少选择一句话或一个术语。",
  selectionTooLong: "选中的文字过长，请缩小选择范围（建议不超过一段）。",
} as const;

async function chapterModel() {
  return (await resolveModel())(MODEL_PURPOSES.chapter);
}

const nonEmpty = z.string().trim().min(1);

/** The template fills that name the language the answer is written in. */
function languageValues(answer: AnswerLanguage) {
  return {
    outputLanguage: answer.name,
    // The four-layer template names no language: Simplified Chinese is its own, any other is asked for.
    outputLanguageRule: isPromptLanguage(answer) ? "" : `各字段的讲解一律使用${answer.name}撰写；引用的源码保持原文。`,
  };
}

const LINE_BY_LINE_RULE = "6. **按句解释（lineByLine）**：当前为 code_fragment，**禁止**输出 lineByLine 字段。\n\n";

/** Without line-by-line explanations the template's rule for them is replaced by a prohibition. */
export function withoutLineByLineRule(system: string): string {
  const start = system.indexOf("6. **按句解释");
  if (start < 0) return system;
  const end = system.indexOf("要求：", start);
  return system.slice(0, start) + LINE_BY_LINE_RULE + (end < 0 ? "" : system.slice(end));
}

interface FourLayerInput {
  projectName?: string;
  filePath: string;
  symbolName?: string;
  language?: string;
  codeSnippet: string;
  snippetStartLine: number;
  snippetEndLine: number;
  includeLineByLine?: boolean;
  fileContext?: string;
  /** The language the answer is written in (the interface language); Simplified Chinese when absent. */
  outputLanguage?: string;
  signal?: AbortSignal;
}

export async function explainFourLayer(input: FourLayerInput): Promise<FourLayerExplainResult> {
  const snippet = input.codeSnippet.trim();
  if (snippet.length < 5) throw new Error(EXPLAIN_ERRORS.snippetTooShort);
  const start = Math.max(1, input.snippetStartLine);
  const end = Math.max(start, input.snippetEndLine);
  const lineByLine = input.includeLineByLine ?? true;
  const answerIn = answerLanguage(input.outputLanguage);
  const template = await loadPromptTemplate("four-layer-explain");
  const sections = { system: extractPromptSection(template, "System Prompt"), user: extractPromptSection(template, "User Prompt") };
  const values = {
    projectName: input.projectName || "CodeProject",
    filePath: input.filePath,
    symbolName: input.symbolName || "选定代码块",
    explainTargetKind: lineByLine ? "function" : "code_fragment",
    snippetStartLine: String(start),
    snippetEndLine: String(end),
    language: input.language || "code",
    codeSnippet: snippet,
    fileContext: input.fileContext || "暂无额外文件上下文",
    ...languageValues(answerIn),
  };
  const system = withLanguageDirective(fillTemplate(lineByLine ? sections.system : withoutLineByLineRule(sections.system), values), answerIn);
  const prompt = fillTemplate(sections.user, values);
  const layers = {
    architectureContext: nonEmpty,
    responsibility: nonEmpty,
    codeDeepDive: nonEmpty,
    designRationale: nonEmpty,
    summary: z.string().optional(),
  };
  const lineItem = z.object({ lineNumber: z.number().int().positive(), sourceLine: z.string(), explanation: nonEmpty });
  const schema = lineByLine ? z.object({ ...layers, lineByLine: z.array(lineItem) }) : z.object(layers);
  const answer = (await generateStructured({
    model: await chapterModel(),
    schema: schema as z.ZodType<Record<string, unknown>>,
    system,
    prompt,
    temperature: 0.3,
    abortSignal: input.signal,
  })) as Record<string, unknown> & { lineByLine?: unknown[] };
  const result: FourLayerExplainResult = {
    symbolName: input.symbolName ?? "",
    filePath: input.filePath,
    architectureContext: String(answer.architectureContext),
    responsibility: String(answer.responsibility),
    codeDeepDive: String(answer.codeDeepDive),
    designRationale: String(answer.designRationale),
    ...(typeof answer.summary === "string" ? { summary: answer.summary } : {}),
  };
  if (lineByLine) {
    result.snippetStartLine = start;
    result.snippetEndLine = end;
    const lines = normalizeLineExplanations(snippet, start, end, answer.lineByLine as never);
    if (lines) result.lineByLine = lines;
  }
  return result;
}

const selectionSchema = z.object({ professional: nonEmpty, plainExplanation: nonEmpty, metaphor: z.string().optional().default("") });

interface CodeSelectionInput {
  projectName?: string;
  filePath: string;
  language?: string;
  selectedText: string;
  surroundingContext?: string;
  fileContext?: string;
  /** The language the answer is written in (the interface language); Simplified Chinese when absent. */
  outputLanguage?: string;
  signal?: AbortSignal;
}

export async function explainCodeSelection(input: CodeSelectionInput): Promise<CodeSelectionExplanation> {
  const text = input.selectedText.trim();
  if (text === "") throw new Error(EXPLAIN_ERRORS.codeSelectionEmpty);
  if (text.length > MAX_SELECTION) throw new Error(EXPLAIN_ERRORS.codeSelectionTooLong);
  const answerIn = answerLanguage(input.outputLanguage);
  const { system, prompt } = await preparePrompt("code-selection-explain", {
    projectName: input.projectName || "CodeProject",
    filePath: input.filePath,
    language: input.language || "code",
    selectedText: text,
    surroundingContext: input.surroundingContext || text,
    fileContext: input.fileContext || "暂无额外文件上下文",
    ...languageValues(answerIn),
  });
  const answer = await generateStructured({
    model: await chapterModel(),
    schema: selectionSchema,
    system: withLanguageDirective(system, answerIn),
    prompt,
    temperature: 0.35,
    abortSignal: input.signal,
  });
  return { quote: text, professional: answer.professional, plainExplanation: answer.plainExplanation, metaphor: answer.metaphor ?? "" };
}

interface SelectionInput {
  bookTitle: string;
  sectionLabel: string;
  sectionTitle: string;
  selectedText: string;
  /** The language the answer is written in (the interface language); Simplified Chinese when absent. */
  outputLanguage?: string;
  signal?: AbortSignal;
}

export function checkReadingSelection(selectedText: string): string {
  const text = selectedText.trim();
  if (text.length < 8) throw new Error(EXPLAIN_ERRORS.selectionTooShort);
  if (text.length > MAX_SELECTION) throw new Error(EXPLAIN_ERRORS.selectionTooLong);
  return text;
}

export async function explainSelection(input: SelectionInput): Promise<CodeSelectionExplanation> {
  const text = checkReadingSelection(input.selectedText);
  const answerIn = answerLanguage(input.outputLanguage);
  const values = { bookTitle: input.bookTitle, sectionLabel: input.sectionLabel, sectionTitle: input.sectionTitle, selectedText: text, ...languageValues(answerIn) };
  const { system, prompt } = await preparePrompt("selection-explain", values);
  const answer = await generateStructured({
    model: await chapterModel(),
    schema: selectionSchema,
    system: withLanguageDirective(system, answerIn),
    prompt,
    temperature: 0.35,
    abortSignal: input.signal,
  });
  return { quote: text, professional: answer.professional, plainExplanation: answer.plainExplanation, metaphor: answer.metaphor ?? "" };
}

interface SelectionDeeperInput extends SelectionInput {
  professional: string;
  plainExplanation: string;
  metaphor?: string;
}

export async function explainSelectionDeeper(input: SelectionDeeperInput): Promise<string> {
  const answerIn = answerLanguage(input.outputLanguage);
  const { system, prompt } = await preparePrompt("selection-explain-deep", {
    bookTitle: input.bookTitle,
    sectionLabel: input.sectionLabel,
    sectionTitle: input.sectionTitle,
    selectedText: input.selectedText.trim(),
    professional: input.professional,
    plainExplanation: input.plainExplanation,
    metaphor: input.metaphor || "暂无",
    ...languageValues(answerIn),
  });
  const answer = await generateStructured({
    model: await chapterModel(),
    schema: z.object({ deepDive: nonEmpty }),
    system: withLanguageDirective(system, answerIn),
    prompt,
    temperature: 0.4,
    abortSignal: input.signal,
  });
  return answer.deepDive;
}

/** The file context of a code explanation: the file's size and the book's citations of it. */
export function buildFourLayerFileContext(
  filePath: string,
  totalLines: number,
  symbolCount: number,
  facts: FileKnowledge["facts"] | undefined,
  range?: LineRange,
): string {
  const lines = [`当前文件: ${filePath} (总行数: ${totalLines}, 检测符号数: ${symbolCount})`];
  const all = facts ?? [];
  const overlapping = range ? all.filter((fact) => Math.max(fact.startLine, range.startLine) <= Math.min(fact.endLine, range.endLine)) : [];
  const chosen = overlapping.length > 0 ? overlapping : all.slice(0, 2);
  if (chosen.length > 0) {
    lines.push("【配套解读书籍中的相关论述与章节背景（请保持解读口径与此一致）】:");
    for (const fact of chosen) {
      const title = fact.chapterTitle ? `《${fact.chapterTitle}》` : `章节 ${fact.chapterId}`;
      const snippet = fact.contextSnippet ? `：${fact.contextSnippet}` : "";
      lines.push(`- ${title} (关联代码行 L${fact.startLine}-L${fact.endLine})${snippet}`);
    }
  }
  return lines.join("\n");
}
