// The settings probes' verdicts as the page shows them: the catalogue's text says in zh-CN exactly
// what the probe's fixed message says, and in English carries no Chinese.
import { afterAll, afterEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../../i18n";
import { showText } from "../text/liveText";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { listProviderModels, testProviderConnection } from "./probes";

withInterfaceLanguage("zh-CN");
afterAll(() => i18next.changeLanguage("zh-CN"));
afterEach(() => vi.unstubAllGlobals());

const DEEPSEEK = "https://api.deepseek.com/v1";
const QWEN = "https://dashscope.aliyuncs.com/compatible-mode/v1";
const TOKEN_PLAN = "https://token-plan.cn-beijing.maas.aliyuncs.com/compatible-mode/v1";

function answer(status: number, body: unknown, statusText = ""): void {
  vi.stubGlobal("fetch", async () => new Response(body === undefined ? "not json" : JSON.stringify(body), { status, statusText }));
}

const inLanguage = (language: string) => (key: string, options?: Record<string, unknown>) => i18next.t(key, { ...options, lng: language });
const HAN = /[\u4e00-\u9fff]/;

type Case = readonly [name: string, run: () => Promise<{ message?: string; text?: Parameters<typeof showText>[1] }>, english: string];

const CASES: readonly Case[] = [
  ["400 without detail", async () => (answer(400, {}), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "Invalid request or incompatible model [400]: Bad Request"],
  ["400 for a media model", async () => (answer(400, { error: { message: "bad model" } }), testProviderConnection(DEEPSEEK, "sk-x", "qwen-audio")), "Invalid request or incompatible model [400]: bad model (Hint: \"qwen-audio\" is a media"],
  ["401 with detail", async () => (answer(401, { error: { message: "invalid key" } }), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "Authentication failed [401]: the API key is invalid or not authorised; check that it was copied correctly.: invalid key"],
  ["401 on the token-plan node", async () => (answer(401, {}), testProviderConnection(TOKEN_PLAN, "sk-x", "qwen-plus")), "check that it was copied correctly. (Hint: the selected endpoint is the dedicated \"Token Plan\""],
  ["402", async () => (answer(402, {}), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "Insufficient balance [402]"],
  ["404 on the Qwen service", async () => (answer(404, { error: { message: "no such model" } }), testProviderConnection(QWEN, "sk-x", "deepseek-chat")), "Model not found [404]: this provider offers no model named \"deepseek-chat\"; check the model name.: no such model (Hint: the Qwen service offers only Qwen models"],
  ["429", async () => (answer(429, undefined), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "Rate limited [429]: too many concurrent calls or the call quota is used up."],
  ["503 with its status text", async () => (answer(503, undefined, "Service Unavailable"), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "Connection failed [HTTP 503]: Service Unavailable"],
  ["a network failure", async () => (vi.stubGlobal("fetch", async () => { throw new Error("fetch failed"); }), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "The network connection timed out or the service could not be reached: fetch failed"],
  ["an image model", () => testProviderConnection(DEEPSEEK, "sk-x", "wanx-v1"), "Wrong kind of model: \"wanx-v1\" generates images"],
  ["no model", () => testProviderConnection(DEEPSEEK, "sk-x", "  "), "Enter or choose the model to test"],
  ["a success", async () => (answer(200, {}), testProviderConnection(DEEPSEEK, "sk-x", "deepseek-chat")), "Verified! Model \"deepseek-chat\" responded normally"],
  ["a model list refused", async () => (answer(403, undefined), listProviderModels(DEEPSEEK, "sk-x")), "Fetching failed [HTTP 403]: the service does not list its models"],
  ["an empty model list", async () => (answer(200, { data: [] }), listProviderModels(DEEPSEEK, "sk-x")), "The service answered but listed no models"],
  ["a model list", async () => (answer(200, { data: [{ id: "deepseek-chat" }] }), listProviderModels(DEEPSEEK, "sk-x")), "Found 1 chat model (image"],
  ["a model list unreachable", async () => (vi.stubGlobal("fetch", async () => { throw new Error("fetch failed"); }), listProviderModels(DEEPSEEK, "sk-x")), "fetch failed"],
];

describe("probe verdicts", () => {
  it.each(CASES)("%s reads as the fixed message in zh-CN and in English otherwise", async (_name, run, english) => {
    const result = await run();
    expect(result.text).toBeDefined();
    expect(showText(inLanguage("zh-CN"), result.text)).toBe(result.message);
    const shown = showText(inLanguage("en-US"), result.text);
    expect(shown).toContain(english);
    expect(shown).not.toMatch(HAN);
  });
});
