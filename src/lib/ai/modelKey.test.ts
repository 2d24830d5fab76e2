import { afterAll, describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { showText } from "../../i18n/liveText";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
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
