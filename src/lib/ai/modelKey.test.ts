import { afterAll, describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { showText } from "../text/liveText";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { formatLlmError } from "./errors";
import { EMPTY_ANSWER_MESSAGE } from "./jsonRepair";
import { MISSING_BASE_URL_MESSAGE } from "./resolveModel";
import { DESKTOP_ONLY_MESSAGE } from "./transport";
import { SNIPPET_TOO_SHORT } from "../representations/streaming";
import { EXPLAIN_ERRORS } from "../explanations/explain";
import { checkModelKey, invalidKeyMessage, ModelKeyMissingError, modelFailureText, modelKeyRefusal, type ModelKeySituation } from "./modelKey";

withInterfaceLanguage("zh-CN");
afterAll(() => i18next.changeLanguage("zh-CN"));

const inLanguage = (language: string) => (key: string, options?: Record<string, unknown>) => i18next.t(key, { ...options, lng: language });
const HAN = /[\u4e00-\u9fff]/;

const SITUATIONS: readonly (readonly [ModelKeySituation, string, string])[] = [
  ["bookGeneration", "请先在设置页配置 DeepSeek API Key。", "DeepSeek API key"],
  ["fourLayer", "请先在设置页配置 DeepSeek API Key。", "DeepSeek API key"],
  ["chapter", "请先在设置页配置 AI 模型 API Key。", "AI model API key"],
  ["selection", "请先在设置页配置 AI 模型 API Key。", "AI model API key"],
  ["projectMap", "请先在设置页配置 AI 模型 API Key，才能 AI 生成项目地图。", "project map"],
];

describe("model key refusal", () => {
  it.each(SITUATIONS)("%s reads as the reference sentence in zh-CN and in English otherwise", (situation, chinese, english) => {
    const refusal = modelKeyRefusal(situation);
    expect(showText(inLanguage("zh-CN"), refusal)).toBe(chinese);
    const shown = showText(inLanguage("en-US"), refusal);
    expect(shown).toContain(english);
    expect(shown).not.toMatch(HAN);
    // Thrown, it keeps the reference sentence for callers that read the message.
    expect(new ModelKeyMissingError(situation).message).toBe(chinese);
  });

  it.each([
    ["a configured key", async () => ({ configured: true }), null],
    ["no key", async () => ({ configured: false }), "projectMap.apiKeyRequired"],
    ["a status that cannot be read", async () => Promise.reject(new Error("backend gone")), "projectMap.apiKeyRequired"],
  ] as const)("checks afresh: %s", async (_name, read, key) => {
    const refusal = await checkModelKey(read, "projectMap");
    expect(refusal?.catalogueKey ?? null).toBe(key);
  });
});

describe("model failure text", () => {
  const english = (failure: unknown) => showText(inLanguage("en-US"), modelFailureText(failure, "fallback"));
  it.each([
    ["the model client's refusal", new Error(invalidKeyMessage("zhipu")), "The model API key is missing or invalid (current provider: zhipu). Enter a valid key in Settings › AI Model."],
    ["our own refusal", new ModelKeyMissingError("fourLayer"), "Please configure the DeepSeek API key in Settings first."],
    ["a provider's message, as it came", new Error("rate limit exceeded"), "rate limit exceeded"],
    ["no message", new Error(""), "fallback"],
  ])("%s", (_name, failure, shown) => {
    expect(english(failure)).toBe(shown);
  });

  it("shows the model client's refusal word for word in zh-CN", () => {
    expect(showText(inLanguage("zh-CN"), modelFailureText(new Error(invalidKeyMessage("deepseek"))))).toBe(invalidKeyMessage("deepseek"));
  });
});

describe("the model client's fixed failures", () => {
  const withCause = (message: string, cause: string) => new Error(message, { cause: new Error(cause) });
  // Each as the client throws it: the formatted transport failures and its fixed messages.
  const CASES: readonly (readonly [string, string, string])[] = [
    [
      "transport interrupted",
      formatLlmError(new Error("Failed to process successful response")),
      "DeepSeek API transfer interrupted: the connection was made (HTTP 200), but the network dropped or timed out while the response body was being read. This usually comes from load peaks at DeepSeek, a long response timing out or a proxy dropping the long connection; try generating again in a moment.",
    ],
    [
      "transport interrupted, with the underlying error",
      formatLlmError(withCause("Failed to process successful response", "socket hang up")),
      "DeepSeek API transfer interrupted (underlying error: socket hang up): the connection was made (HTTP 200), but the network dropped or timed out while the response body was being read. This usually comes from load peaks at DeepSeek, a long response timing out or a proxy dropping the long connection; try generating again in a moment.",
    ],
    ["network failed", formatLlmError(new Error("fetch failed")), "Network connection failed: the DeepSeek API cannot be reached. Check the network connection, the system proxy or your VPN settings."],
    [
      "network failed, with the underlying error",
      formatLlmError(withCause("Failed to fetch", "ECONNREFUSED 127.0.0.1:443")),
      "Network connection failed (ECONNREFUSED 127.0.0.1:443): the DeepSeek API cannot be reached. Check the network connection, the system proxy or your VPN settings.",
    ],
    [
      "an answer that is not JSON",
      formatLlmError(new Error("Invalid JSON response")),
      "The model's answer could not be read as standard JSON (it may have been cut off or contain unescaped characters); try generating again.",
    ],
    [
      "an empty body",
      formatLlmError(new Error("No object generated")),
      "The model returned an empty body: the response held no usable text. Usual causes: 1. a reasoning model spent too many tokens thinking; 2. the network proxy or connection dropped; 3. the provider is rate-limiting. Thinking is already switched off automatically for V4-Pro; if the error persists, switch to deepseek-chat and retry.",
    ],
    [
      "an empty body, with the underlying error",
      formatLlmError(withCause("No object generated", "finish_reason: length")),
      "The model returned an empty body (underlying error: finish_reason: length): the response held no usable text. Usual causes: 1. a reasoning model spent too many tokens thinking; 2. the network proxy or connection dropped; 3. the provider is rate-limiting. Thinking is already switched off automatically for V4-Pro; if the error persists, switch to deepseek-chat and retry.",
    ],
    ["an empty answer", EMPTY_ANSWER_MESSAGE, "The model returned nothing."],
    ["an unknown error", formatLlmError(undefined), "Unknown error"],
    ["no base URL", MISSING_BASE_URL_MESSAGE, "Enter the API base URL first (Base URL)"],
    [
      "outside the desktop application",
      DESKTOP_ONLY_MESSAGE,
      "AI requests run in the Lanternfly desktop application; a browser page cannot call the model service. During development, run `bash scripts/start.sh` in the project root to build and start the desktop program, then work in its window.",
    ],
    ["a code snippet too short to comprehend", SNIPPET_TOO_SHORT, "Enter a valid code snippet (at least 5 characters) to analyze."],
    ["a code snippet too short to explain", EXPLAIN_ERRORS.snippetTooShort, "The code snippet is too short. Select valid code or a function."],
    ["no code selected to explain", EXPLAIN_ERRORS.codeSelectionEmpty, "First select the code you want explained in the source."],
    ["selected code too long to explain", EXPLAIN_ERRORS.codeSelectionTooLong, "The selected code is too long. Select a smaller range."],
    ["selected text too short to explain", EXPLAIN_ERRORS.selectionTooShort, "The selected text is too short. Select at least a sentence or a term."],
    ["selected text too long to explain", EXPLAIN_ERRORS.selectionTooLong, "The selected text is too long. Select a smaller range (at most one paragraph is best)."],
  ];

  it.each(CASES)("%s reads in English and word for word in zh-CN", (_name, thrown, english) => {
    const text = modelFailureText(new Error(thrown), "fallback");
    expect(typeof text).not.toBe("string");
    expect(showText(inLanguage("en-US"), text)).toBe(english);
    expect(showText(inLanguage("zh-CN"), text)).toBe(thrown);
  });

  it("reads both attempts of a failed structured answer through the catalogue", () => {
    const first = formatLlmError(new Error("No object generated"));
    const second = formatLlmError(withCause("fetch failed", "ETIMEDOUT"));
    const thrown = `结构化 JSON 解析失败。schema 模式: ${first}；文本回退: ${second}`;
    const text = modelFailureText(new Error(thrown), "fallback");
    expect(showText(inLanguage("zh-CN"), text)).toBe(thrown);
    expect(showText(inLanguage("en-US"), text)).toBe(
      `The structured JSON answer could not be read. Schema mode: ${CASES[5]![2]}; text fallback: Network connection failed (ETIMEDOUT): the DeepSeek API cannot be reached. Check the network connection, the system proxy or your VPN settings.`,
    );
  });

  it("leaves a message that only mentions a fixed failure as it came", () => {
    const message = `proxy said: ${formatLlmError(new Error("fetch failed"))}`;
    expect(modelFailureText(new Error(message), "fallback")).toBe(message);
  });
});
