// Every language-model request leaves the page here: the body is adjusted so that structured
// answers, DeepSeek's V4 models and reasoning models behave across OpenAI-compatible services, and
// the request goes out through the shell's HTTP facility (no CORS limits, streamed bodies).

import { getShell } from "../shell/shellBridge";
import { DEEPSEEK_API_HOST } from "./providers";

type FetchFunction = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export const STRUCTURED_HEADER = "x-lanternfly-structured";

export const DESKTOP_ONLY_MESSAGE =
  "AI 请求需要在 Lanternfly 桌面应用中运行，浏览器页面无法直接调用模型服务。开发时请在项目根目录运行 `bash scripts/start.sh` 构建并启动桌面程序，再在应用窗口中操作。";

const STRUCTURED_MARKERS = ["只输出一个 JSON 对象", "architectureResponseSchema", "JSON 结构化", "严格遵循 JSON 格式"];

const V4_MIN_TOKENS = 16384;
const V4_MAX_TOKENS = 32768;

export function isDeepSeekBound(url: string, model: unknown): boolean {
  const name = typeof model === "string" ? model.toLowerCase() : "";
  return url.includes(DEEPSEEK_API_HOST) || name.startsWith("deepseek-v4") || name.startsWith("deepseek/");
}

function isReasoningModelName(model: unknown): boolean {
  const name = typeof model === "string" ? model.toLowerCase() : "";
  return ["reasoner", "deepseek-r1", "-r1", "qwq"].some((marker) => name.includes(marker));
}

function headerValue(headers: HeadersInit | undefined, name: string): string | undefined {
  if (!headers) return undefined;
  if (typeof Headers !== "undefined" && headers instanceof Headers) return headers.get(name) ?? undefined;
  if (Array.isArray(headers)) {
    const pair = headers.find(([key]) => key.toLowerCase() === name);
    return pair?.[1];
  }
  for (const [key, value] of Object.entries(headers as Record<string, string>)) {
    if (key.toLowerCase() === name) return value;
  }
  return undefined;
}

function messageTexts(messages: unknown): string[] {
  if (!Array.isArray(messages)) return [];
  const texts: string[] = [];
  for (const message of messages) {
    const content = (message as { content?: unknown } | null)?.content;
    if (typeof content === "string") texts.push(content);
    else if (Array.isArray(content)) {
      for (const part of content) {
        const text = (part as { text?: unknown } | null)?.text;
        if (typeof text === "string") texts.push(text);
      }
    }
  }
  return texts;
}

type JsonBody = Record<string, unknown>;

function isStructuredRequest(body: JsonBody, headers?: HeadersInit): boolean {
  if (body.response_format != null) return true;
  if (Array.isArray(body.tools) && body.tools.length > 0) return true;
  if (body.tool_choice != null) return true;
  const texts = messageTexts(body.messages);
  if (texts.some((text) => STRUCTURED_MARKERS.some((marker) => text.includes(marker)))) return true;
  return headerValue(headers, STRUCTURED_HEADER) === "true";
}

/**
 * The rewritten body text, or the same text when nothing had to change (or it is not JSON).
 * Rewriting never stops a request.
 */
export function rewriteLlmRequestBody(url: string, bodyText: string, headers?: HeadersInit): string {
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    return bodyText;
  }
  if (body === null || typeof body !== "object" || Array.isArray(body)) return bodyText;
  try {
    const request = body as JsonBody;
    let changed = false;
    const format = request.response_format as { type?: unknown } | undefined;
    if (format && typeof format === "object" && format.type === "json_schema") {
      request.response_format = { type: "json_object" };
      changed = true;
    }
    const model = typeof request.model === "string" ? request.model : "";
    const lowerModel = model.toLowerCase();
    if (isDeepSeekBound(url, model) && lowerModel.includes("v4")) {
      request.thinking = { type: "disabled" };
      const limit = typeof request.max_tokens === "number" ? request.max_tokens : 0;
      if (!limit) request.max_tokens = V4_MIN_TOKENS;
      else if (limit < V4_MIN_TOKENS) request.max_tokens = Math.min(limit * 2, V4_MAX_TOKENS);
      changed = true;
    } else if (
      isReasoningModelName(model) &&
      isStructuredRequest(request, headers) &&
      (isDeepSeekBound(url, model) || lowerModel.includes("deepseek-reasoner"))
    ) {
      // DeepSeek's reasoning model rejects JSON mode; its chat model answers the same prompt.
      request.model = "deepseek-chat";
      changed = true;
    }
    return changed ? JSON.stringify(request) : bodyText;
  } catch {
    return bodyText;
  }
}

function requestUrl(input: string | URL | Request): string {
  if (typeof input === "string") return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** The request function for the AI SDK's providers; refuses outside the desktop shell. */
export function createLlmFetch(): FetchFunction {
  const shell = getShell();
  if (!shell) throw new Error(DESKTOP_ONLY_MESSAGE);
  const shellFetch = shell.http.fetch.bind(shell.http);
  return async (input, init) => {
    if (!init || typeof init.body !== "string") return shellFetch(input, init);
    const body = rewriteLlmRequestBody(requestUrl(input), init.body, init.headers);
    return shellFetch(input, body === init.body ? init : { ...init, body });
  };
}

/** The shell's fetch inside the desktop shell, the page's own outside it (for the settings probes). */
export function selectHttpFetch(): FetchFunction {
  const shell = getShell();
  if (shell) return shell.http.fetch.bind(shell.http);
  return (input, init) => globalThis.fetch(input, init);
}
