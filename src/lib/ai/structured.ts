// Structured answers: object generation in JSON mode with a repair hook, recovery from the failed
// answer's text, and one plain-text retry that asks for bare JSON. At most two model calls.

import { generateObject, generateText, type LanguageModel } from "ai";
import type { z } from "zod";
import { formatLlmError } from "./errors";
import { extractJsonText, repairModelText, repairTruncatedJson } from "./jsonRepair";
import { STRUCTURED_HEADER } from "./transport";

type ProviderOptions = Record<string, Record<string, unknown>>;

const STRUCTURED_PROVIDER_OPTIONS: ProviderOptions = { openai: { strictJsonSchema: false } };

export const STRUCTURED_JSON_SUFFIX =
  "\n\n只输出一个 JSON 对象。字符串内的换行请用 \\n 转义。不要 markdown 代码块，不要额外说明。";

const STRUCTURED_HEADERS = { [STRUCTURED_HEADER]: "true" };

interface StructuredRequest<T> {
  model: LanguageModel;
  schema: z.ZodType<T>;
  system: string;
  prompt: string;
  temperature?: number;
  maxOutputTokens?: number;
  abortSignal?: AbortSignal;
  providerOptions?: ProviderOptions;
}

/** The name of the model a request goes to, as the provider is asked for it. */
export function languageModelId(model: LanguageModel): string {
  return typeof model === "string" ? model : model.modelId;
}

/** The request's limit, else 16384 for V4 and Flash models (long JSON answers), else 8192. */
function structuredOutputTokenLimit(model: LanguageModel, maxOutputTokens?: number): number {
  if (maxOutputTokens !== undefined) return maxOutputTokens;
  const id = languageModelId(model).toLowerCase();
  return id.includes("v4") || id.includes("flash") ? 16384 : 8192;
}

function parseAnswer<T>(text: string, schema: z.ZodType<T>): T {
  return schema.parse(JSON.parse(repairTruncatedJson(extractJsonText(text))));
}

function acceptedValue<T>(error: unknown, schema: z.ZodType<T>): { value: T } | undefined {
  const candidates = [
    (error as { value?: unknown } | null)?.value,
    ((error as { cause?: unknown } | null)?.cause as { value?: unknown } | null | undefined)?.value,
  ];
  for (const candidate of candidates) {
    if (candidate && typeof candidate === "object") {
      const parsed = schema.safeParse(candidate);
      if (parsed.success) return { value: parsed.data };
    }
  }
  return undefined;
}

function rawText(error: unknown): string | undefined {
  const direct = (error as { text?: unknown } | null)?.text;
  if (typeof direct === "string") return direct;
  const response = (error as { response?: { text?: unknown } } | null)?.response;
  return typeof response?.text === "string" ? response.text : undefined;
}

/** Neither attempt gave an answer that reads as the asked-for object: the model's text, not the road to it. */
export class UnreadableAnswerError extends Error {
  override name = "UnreadableAnswerError";
}

export async function generateStructured<T>(request: StructuredRequest<T>): Promise<T> {
  const { model, schema, system, prompt, temperature, abortSignal } = request;
  const maxOutputTokens = structuredOutputTokenLimit(model, request.maxOutputTokens);

  let firstError: unknown;
  try {
    const result = await generateObject({
      model,
      schema,
      system,
      prompt,
      ...(temperature !== undefined ? { temperature } : {}),
      maxOutputTokens,
      abortSignal,
      providerOptions: (request.providerOptions ?? STRUCTURED_PROVIDER_OPTIONS) as never,
      headers: STRUCTURED_HEADERS,
      experimental_repairText: repairModelText,
    });
    return result.object as T;
  } catch (error) {
    firstError = error;
  }

  const recovered = acceptedValue(firstError, schema);
  if (recovered) return recovered.value;
  const firstText = rawText(firstError);
  if (firstText !== undefined) {
    try {
      return parseAnswer(firstText, schema);
    } catch {
      // fall through to the plain-text retry
    }
  }

  let secondError: unknown;
  try {
    const result = await generateText({
      model,
      system: system + STRUCTURED_JSON_SUFFIX,
      prompt: prompt + STRUCTURED_JSON_SUFFIX,
      temperature: temperature ?? 0.2,
      maxOutputTokens,
      abortSignal,
      headers: STRUCTURED_HEADERS,
    });
    return parseAnswer(result.text, schema);
  } catch (error) {
    secondError = error;
  }

  throw new UnreadableAnswerError(
    `结构化 JSON 解析失败。schema 模式: ${formatLlmError(firstError)}；文本回退: ${formatLlmError(secondError)}`,
  );
}
