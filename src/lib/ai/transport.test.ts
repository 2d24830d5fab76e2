import { afterEach, describe, expect, it, vi } from "vitest";
import { makeTestShell } from "../../testing/testShell";
import { createLlmFetch, DESKTOP_ONLY_MESSAGE, rewriteLlmRequestBody, selectHttpFetch } from "./transport";

const DEEPSEEK = "https://api.deepseek.com/v1/chat/completions";
const SILICONFLOW = "https://api.siliconflow.cn/v1/chat/completions";
const OPENAI = "https://api.openai.com/v1/chat/completions";

const user = (content: string) => [{ role: "user", content }];

interface RewriteCase {
  name: string;
  url: string;
  body: Record<string, unknown>;
  headers?: HeadersInit;
  expected: Record<string, unknown>;
}

const rewriteCases: RewriteCase[] = [
  {
    name: "V4 with 8192 doubles to 16384 and disables thinking",
    url: DEEPSEEK,
    body: { model: "deepseek-v4-pro", max_tokens: 8192, messages: user("hi") },
    expected: { model: "deepseek-v4-pro", max_tokens: 16384, messages: user("hi"), thinking: { type: "disabled" } },
  },
  {
    name: "V4 with 12000 doubles to 24000",
    url: DEEPSEEK,
    body: { model: "deepseek-v4-pro", max_tokens: 12000, messages: user("hi") },
    expected: { model: "deepseek-v4-pro", max_tokens: 24000, messages: user("hi"), thinking: { type: "disabled" } },
  },
  {
    name: "V4 just below 16384 still doubles",
    url: DEEPSEEK,
    body: { model: "deepseek-v4-flash", max_tokens: 16383, messages: user("hi") },
    expected: { model: "deepseek-v4-flash", max_tokens: 32766, messages: user("hi"), thinking: { type: "disabled" } },
  },
  {
    name: "V4 with 20000 keeps its limit",
    url: DEEPSEEK,
    body: { model: "deepseek-v4-pro", max_tokens: 20000, messages: user("hi") },
    expected: { model: "deepseek-v4-pro", max_tokens: 20000, messages: user("hi"), thinking: { type: "disabled" } },
  },
  {
    name: "V4 without a limit gets 16384",
    url: DEEPSEEK,
    body: { model: "deepseek-v4-pro", messages: user("hi") },
    expected: { model: "deepseek-v4-pro", messages: user("hi"), thinking: { type: "disabled" }, max_tokens: 16384 },
  },
  {
    name: "V4 by model name behind a gateway",
    url: "http://127.0.0.1:9/v1/chat/completions",
    body: { model: "deepseek-v4-pro", max_tokens: 0, messages: user("hi") },
    expected: { model: "deepseek-v4-pro", max_tokens: 16384, messages: user("hi"), thinking: { type: "disabled" } },
  },
  {
    name: "structured reasoner request on DeepSeek becomes deepseek-chat in JSON-object mode",
    url: DEEPSEEK,
    body: {
      model: "deepseek-reasoner",
      messages: user("outline"),
      response_format: { type: "json_schema", json_schema: { name: "response", strict: false, schema: {} } },
    },
    expected: { model: "deepseek-chat", messages: user("outline"), response_format: { type: "json_object" } },
  },
  {
    name: "a structured sign in the message text counts",
    url: DEEPSEEK,
    body: { model: "deepseek-reasoner", messages: user("大纲\n\n只输出一个 JSON 对象。") },
    expected: { model: "deepseek-chat", messages: user("大纲\n\n只输出一个 JSON 对象。") },
  },
  {
    name: "the structured header counts, as a plain map",
    url: DEEPSEEK,
    headers: { "X-Lanternfly-Structured": "true" },
    body: { model: "deepseek-reasoner", messages: user("outline") },
    expected: { model: "deepseek-chat", messages: user("outline") },
  },
  {
    name: "the structured header counts, as a header object",
    url: DEEPSEEK,
    headers: new Headers({ "x-lanternfly-structured": "true" }),
    body: { model: "deepseek-reasoner", messages: [{ role: "user", content: [{ type: "text", text: "x" }] }] },
    expected: { model: "deepseek-chat", messages: [{ role: "user", content: [{ type: "text", text: "x" }] }] },
  },
  {
    name: "a free-text reasoner request keeps its model",
    url: DEEPSEEK,
    body: { model: "deepseek-reasoner", messages: user("write a chapter") },
    expected: { model: "deepseek-reasoner", messages: user("write a chapter") },
  },
  {
    name: "a structured R1 request on SiliconFlow keeps its model",
    url: SILICONFLOW,
    body: { model: "deepseek-ai/DeepSeek-R1", messages: user("x"), response_format: { type: "json_object" } },
    expected: { model: "deepseek-ai/DeepSeek-R1", messages: user("x"), response_format: { type: "json_object" } },
  },
  {
    name: "a structured deepseek-reasoner request on any host is switched",
    url: "http://127.0.0.1:9/v1/chat/completions",
    body: { model: "deepseek-reasoner", messages: user("x"), tools: [{ type: "function" }] },
    expected: { model: "deepseek-chat", messages: user("x"), tools: [{ type: "function" }] },
  },
  {
    name: "JSON schema mode becomes JSON-object mode for every provider",
    url: OPENAI,
    body: { model: "gpt-4o", messages: user("x"), response_format: { type: "json_schema", json_schema: { name: "r" } } },
    expected: { model: "gpt-4o", messages: user("x"), response_format: { type: "json_object" } },
  },
];

describe("request rewriting", () => {
  it.each(rewriteCases)("$name", ({ url, body, headers, expected }) => {
    const out = JSON.parse(rewriteLlmRequestBody(url, JSON.stringify(body), headers));
    expect(out).toStrictEqual(expected);
  });

  it("leaves an unchanged body byte for byte", () => {
    const text = '{ "model": "gpt-4o",  "messages": [] }';
    expect(rewriteLlmRequestBody(OPENAI, text)).toBe(text);
  });

  it.each(["not json {", "", "[1,2]", "null", "42"])("passes the non-object body %j unchanged", (text) => {
    expect(rewriteLlmRequestBody(DEEPSEEK, text)).toBe(text);
  });
});

describe("createLlmFetch", () => {
  afterEach(() => vi.unstubAllGlobals());

  function recordingShell() {
    const calls: { input: unknown; init: RequestInit | undefined }[] = [];
    const shell = makeTestShell(async () => undefined);
    shell.http.fetch = async (input, init) => {
      calls.push({ input, init });
      return new Response("{}", { status: 200 });
    };
    vi.stubGlobal("window", { __LANTERNFLY__: shell });
    return calls;
  }

  it("refuses outside the desktop shell", () => {
    vi.stubGlobal("window", {});
    expect(() => createLlmFetch()).toThrow(DESKTOP_ONLY_MESSAGE);
    expect(DESKTOP_ONLY_MESSAGE.startsWith("AI 请求需要在 Lanternfly 桌面应用中运行，")).toBe(true);
  });

  it("hands the rewritten request with its method, headers and signal to the shell", async () => {
    const calls = recordingShell();
    const controller = new AbortController();
    const headers = { Authorization: "Bearer sk-test", "Content-Type": "application/json" };
    await createLlmFetch()(DEEPSEEK, {
      method: "POST",
      headers,
      body: JSON.stringify({ model: "deepseek-v4-pro", max_tokens: 8192, messages: [] }),
      signal: controller.signal,
    });
    expect(calls).toHaveLength(1);
    const [{ input, init }] = calls as [{ input: unknown; init: RequestInit }];
    expect(input).toBe(DEEPSEEK);
    expect(init.method).toBe("POST");
    expect(init.headers).toBe(headers);
    expect(init.signal).toBe(controller.signal);
    expect(JSON.parse(init.body as string)).toStrictEqual({
      model: "deepseek-v4-pro",
      max_tokens: 16384,
      messages: [],
      thinking: { type: "disabled" },
    });
  });

  it("passes requests without a text body through untouched", async () => {
    const calls = recordingShell();
    const init = { method: "GET" };
    await createLlmFetch()("https://api.openai.com/v1/models", init);
    expect(calls[0]!.init).toBe(init);
  });

  it("selectHttpFetch uses the page's fetch outside the shell", async () => {
    vi.stubGlobal("window", {});
    const pageFetch = vi.fn(async () => new Response("ok"));
    vi.stubGlobal("fetch", pageFetch);
    await selectHttpFetch()("http://127.0.0.1:9/v1/models");
    expect(pageFetch).toHaveBeenCalledOnce();
  });
});
