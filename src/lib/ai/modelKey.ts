// One check for a model key before any model work, and one way to say that the key is missing,
// whichever view asks. The refusal is a catalogue text, so it reads in the interface language
// wherever it is shown; the model client's own refusal (a fixed Chinese sentence thrown when the
// key is invalid) is recognised by its wording and shown through the catalogue too.

import { liveText, type CatalogueText, type LiveText } from "../text/liveText";

// Kept here, not with the model client, so a view can recognise the refusal without loading the client.
export function invalidKeyMessage(providerId: string): string {
  return `大模型 API Key 无效或未配置（当前服务商：${providerId}）。请在「系统设置 -> AI 模型配置」中填入有效的密钥。`;
}

const INVALID_KEY_PATTERN = /^大模型 API Key 无效或未配置（当前服务商：(.*)）。请在「系统设置 -> AI 模型配置」中填入有效的密钥。$/;

/** The provider a refusal for a missing key names, when `text` is that refusal; else null. */
function readInvalidKeyMessage(text: string): string | null {
  return INVALID_KEY_PATTERN.exec(text)?.[1] ?? null;
}

/** What the key is needed for: each has its own sentence. */
export type ModelKeySituation = "bookGeneration" | "fourLayer" | "chapter" | "selection" | "projectMap";

const REFUSALS: Record<ModelKeySituation, readonly [key: string, reference: string]> = {
  bookGeneration: ["app.apiKeyRequired", "请先在设置页配置 DeepSeek API Key。"],
  fourLayer: ["codeWorkspace.apiKeyRequired", "请先在设置页配置 DeepSeek API Key。"],
  chapter: ["bookWorkspace.apiKeyRequired", "请先在设置页配置 AI 模型 API Key。"],
  selection: ["bookReader.apiKeyRequired", "请先在设置页配置 AI 模型 API Key。"],
  projectMap: ["projectMap.apiKeyRequired", "请先在设置页配置 AI 模型 API Key，才能 AI 生成项目地图。"],
};

/** The refusal shown when no key is configured for `situation`. */
export function modelKeyRefusal(situation: ModelKeySituation): CatalogueText {
  const [key, reference] = REFUSALS[situation];
  return liveText(key, reference);
}

/**
 * Reads the key status afresh and answers the refusal for `situation` when no key is configured,
 * else null. A status that cannot be read counts as no key: the model call would fail anyway.
 */
export async function checkModelKey(readStatus: () => Promise<{ configured: boolean }>, situation: ModelKeySituation): Promise<CatalogueText | null> {
  const status = await readStatus().catch(() => ({ configured: false }));
  return status.configured ? null : modelKeyRefusal(situation);
}

/** Thrown where a caller's flow stops on a missing key; carries the refusal to show. */
export class ModelKeyMissingError extends Error {
  readonly refusal: CatalogueText;
  constructor(situation: ModelKeySituation) {
    super(REFUSALS[situation][1]);
    this.name = "ModelKeyMissingError";
    this.refusal = modelKeyRefusal(situation);
  }
}

// The model client's other fixed failures and the model services' input refusals (callers match
// them, so they stay Chinese), each with the catalogue entry that shows it; a hole holds the
// underlying error's own words, kept as they came.
const EXPLAIN = "([\\s\\S]*)";
const CLIENT_FAILURES: readonly { key: string; pattern: RegExp }[] = [
  {
    key: "modelError.transportInterrupted",
    pattern: /^DeepSeek API 传输中断：已与接口建立连接（HTTP 200），但在读取正文流数据时网络中断或超时。通常由 DeepSeek 官方高并发峰值抖动、大文本响应超时或网络代理长连接中断导致，建议稍后重新点击生成。$/,
  },
  {
    key: "modelError.transportInterruptedDetail",
    pattern: new RegExp(`^DeepSeek API 传输中断（底层信息：${EXPLAIN}）：已与接口建立连接（HTTP 200），但在读取正文流数据时网络中断或超时。`),
  },
  { key: "modelError.networkFailed", pattern: /^网络连接失败：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。$/ },
  { key: "modelError.networkFailedDetail", pattern: new RegExp(`^网络连接失败（${EXPLAIN}）：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。$`) },
  { key: "modelError.invalidJson", pattern: /^模型返回的内容未能解析为标准 JSON 格式（可能因内容被截断或含有未转义字符），建议重新尝试生成。$/ },
  { key: "modelError.emptyBody", pattern: /^大模型返回正文为空：模型在响应中未包含有效正文。/ },
  { key: "modelError.emptyBodyDetail", pattern: new RegExp(`^大模型返回正文为空（底层信息：${EXPLAIN}）：模型在响应中未包含有效正文。`) },
  { key: "modelError.emptyAnswer", pattern: /^模型返回为空。$/ },
  { key: "modelError.unknown", pattern: /^未知错误$/ },
  { key: "modelError.missingBaseUrl", pattern: /^请先填写 API 接口地址 \(Base URL\)$/ },
  { key: "modelError.desktopOnly", pattern: /^AI 请求需要在 Lanternfly 桌面应用中运行，浏览器页面无法直接调用模型服务。/ },
  // Code comprehension refuses a snippet too short to read before any model work.
  { key: "representation.snippetTooShort", pattern: /^请输入有效的代码片段（至少5个字符）进行透视分析。$/ },
  // The explanations refuse an empty, too short or too long selection before any model work.
  { key: "aiExplain.snippetTooShort", pattern: /^代码片段过短，请选择有效的代码或函数。$/ },
  { key: "aiExplain.codeSelectionEmpty", pattern: /^请先在源码中选中要解读的内容。$/ },
  { key: "aiExplain.codeSelectionTooLong", pattern: /^选中的代码过长，请缩小选择范围。$/ },
  { key: "aiExplain.selectionTooShort", pattern: /^选中的文字太短，请至少选择一句话或一个术语。$/ },
  { key: "aiExplain.selectionTooLong", pattern: /^选中的文字过长，请缩小选择范围（建议不超过一段）。$/ },
];

const STRUCTURED_FAILURE = /^结构化 JSON 解析失败。schema 模式: ([\s\S]*?)；文本回退: ([\s\S]*)$/;

/**
 * How a failed model call reads on the page: a missing-key refusal (ours or the model client's) and
 * the model client's other fixed failures through the catalogue, any other message as it came, and
 * `fallback` when there is no message.
 */
export function modelFailureText(failure: unknown, fallback: LiveText = liveText("representation.aiRunFailed")): LiveText {
  if (failure instanceof ModelKeyMissingError) return failure.refusal;
  const message = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  if (!message) return fallback;
  const provider = readInvalidKeyMessage(message);
  if (provider !== null) return liveText("representation.aiKeyMissing", { provider });
  // Structured generation reports both of its attempts; each is itself one of the client's texts.
  const attempts = STRUCTURED_FAILURE.exec(message);
  if (attempts) return liveText("modelError.structuredFailed", { first: modelFailureText(attempts[1]!, ""), second: modelFailureText(attempts[2]!, "") });
  for (const { key, pattern } of CLIENT_FAILURES) {
    const found = pattern.exec(message);
    if (found) return found[1] === undefined ? liveText(key) : liveText(key, { detail: found[1] });
  }
  return message;
}
