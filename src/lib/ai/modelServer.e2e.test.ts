// @vitest-environment node
// The language-model client end to end: the real AI SDK providers, the request rewriter and the
// probes, over real HTTP to a stand-in model server on 127.0.0.1.

import { generateText, streamText } from "ai";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";
import { startModelServer, type ModelServer, type RecordedRequest } from "../../testing/modelServer.mjs";
import { makeTestShell } from "../../testing/testShell";
import type { LlmConfig } from "../../types/llm";
import { formatLlmError } from "./errors";
import { listProviderModels, testProviderConnection } from "./probes";
import { MODEL_PURPOSES } from "./config";
import { resolveModel } from "./resolveModel";
import { generateStructured, STRUCTURED_JSON_SUFFIX } from "./structured";

let server: ModelServer;
let closedPortUrl: string;

beforeAll(async () => {
  server = await startModelServer();
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  closedPortUrl = `http://127.0.0.1:${(probe.address() as AddressInfo).port}/v1`;
  await new Promise((resolve) => probe.close(resolve));
});
afterAll(() => server.close());
beforeEach(() => server.reset());
afterEach(() => vi.unstubAllGlobals());

function useProvider(providerId: string, fields: { apiKey?: string; model: string; basePath?: string }) {
  const config: LlmConfig = {
    activeProviderId: providerId,
    providers: {
      [providerId]: {
        providerId,
        apiKey: fields.apiKey ?? "sk-stand-in-key",
        baseUrl: `${server.origin}${fields.basePath ?? "/v1"}`,
        model: fields.model,
        customModels: [],
      },
    },
  };
  vi.stubGlobal("window", {
    __LANTERNFLY__: makeTestShell(async (command) => (command === "get_llm_config" ? config : "")),
  });
}

async function model(providerId: string, fields: { apiKey?: string; model: string; basePath?: string }) {
  useProvider(providerId, fields);
  return (await resolveModel())(MODEL_PURPOSES.analysis);
}

const Outline = z.object({ bookTitle: z.string(), chapters: z.array(z.object({ id: z.string() })) });

const messageText = (request: RecordedRequest, role: string) =>
  (request.body?.messages as { role: string; content: string }[]).find((message) => message.role === role)?.content;

describe("generateStructured", () => {
  it("reads a fenced answer with one request in JSON-object mode", async () => {
    server.script("chat", { kind: "text", text: 'Here you go:\n```json\n{"bookTitle": "T", "chapters": [{"id": "ch-01"}]}\n```' });
    const result = await generateStructured({ model: await model("custom", { model: "stand-in-chat" }), schema: Outline, system: "S", prompt: "P" });
    expect(result).toEqual({ bookTitle: "T", chapters: [{ id: "ch-01" }] });
    expect(server.requests).toHaveLength(1);
    const [request] = server.requests as [RecordedRequest];
    expect(request.path).toBe("/v1/chat/completions");
    expect(request.headers["x-lanternfly-structured"]).toBe("true");
    expect(request.headers.authorization).toBe("Bearer sk-stand-in-key");
    expect(request.body?.response_format).toEqual({ type: "json_object" });
    expect(request.body?.max_tokens).toBe(8192);
    expect(request.body).not.toHaveProperty("temperature");
    expect(messageText(request, "system")).toBe("S");
  });

  it("repairs a truncated answer without a second request", async () => {
    server.script("chat", { kind: "text", text: '{"bookTitle": "T", "chapters": [{"id": "ch-01"}, {"id": "ch-02"}, {"id": "ch-0' });
    const result = await generateStructured({ model: await model("custom", { model: "stand-in-chat" }), schema: Outline, system: "S", prompt: "P" });
    expect(result.chapters).toEqual([{ id: "ch-01" }, { id: "ch-02" }]);
    expect(server.requests).toHaveLength(1);
  });

  it("retries once in plain text with the suffix and temperature 0.2", async () => {
    server.script(
      "chat",
      { kind: "text", text: '{"title": "wrong shape"}' },
      { kind: "text", text: '{"bookTitle": "Second", "chapters": []}' },
    );
    const result = await generateStructured({ model: await model("custom", { model: "stand-in-chat" }), schema: Outline, system: "S", prompt: "P" });
    expect(result.bookTitle).toBe("Second");
    expect(server.requests).toHaveLength(2);
    const retry = server.requests[1]!;
    expect(messageText(retry, "system")).toBe(`S${STRUCTURED_JSON_SUFFIX}`);
    expect(messageText(retry, "user")).toBe(`P${STRUCTURED_JSON_SUFFIX}`);
    expect(retry.body?.temperature).toBe(0.2);
    expect(retry.body).not.toHaveProperty("response_format");
    expect(retry.headers["x-lanternfly-structured"]).toBe("true");
    expect(STRUCTURED_JSON_SUFFIX).toBe("\n\n只输出一个 JSON 对象。字符串内的换行请用 \\n 转义。不要 markdown 代码块，不要额外说明。");
  });

  it("fails after exactly two empty answers, naming both attempts", async () => {
    server.setDefault("chat", { kind: "text", text: "   " });
    const failure = await generateStructured({
      model: await model("custom", { model: "stand-in-chat" }),
      schema: Outline,
      system: "S",
      prompt: "P",
      temperature: 0.7,
    }).catch((error: unknown) => error as Error);
    expect(server.requests).toHaveLength(2);
    expect(server.requests.map((request) => request.body?.temperature)).toEqual([0.7, 0.7]);
    expect((failure as Error).message).toMatch(/^结构化 JSON 解析失败。schema 模式: 大模型返回正文为空.+；文本回退: 大模型返回正文为空.+$/s);
    expect(formatLlmError(failure)).toMatch(/^大模型返回正文为空：/);
  });

  it("an abort during the first attempt sends no second request", async () => {
    server.script("chat", { kind: "text", text: '{"bookTitle": "late", "chapters": []}', delayMs: 5000 });
    const controller = new AbortController();
    const pending = generateStructured({
      model: await model("custom", { model: "stand-in-chat" }),
      schema: Outline,
      system: "S",
      prompt: "P",
      abortSignal: controller.signal,
    });
    // Abort only once the request is on the server, however slowly this machine runs.
    await server.requestsReceived(1);
    controller.abort();
    await expect(pending).rejects.toThrow(/^结构化 JSON 解析失败。/);
    await server.connectionClosed(server.requests[0]!);
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0]!.abortedByClient).toBe(true);
  });

  it("sends a DeepSeek reasoner's structured request as deepseek-chat", async () => {
    server.script("chat", { kind: "text", text: '{"bookTitle": "R", "chapters": []}' });
    await generateStructured({ model: await model("custom", { model: "deepseek-reasoner" }), schema: Outline, system: "S", prompt: "P" });
    expect(server.requests[0]!.body?.model).toBe("deepseek-chat");
    expect(server.requests[0]!.body?.response_format).toEqual({ type: "json_object" });
  });

  it("asks a V4 model for 16384 tokens with thinking disabled", async () => {
    server.script("chat", { kind: "text", text: '{"bookTitle": "V", "chapters": []}' });
    await generateStructured({ model: await model("custom", { model: "deepseek-v4-pro" }), schema: Outline, system: "S", prompt: "P" });
    expect(server.requests[0]!.body).toMatchObject({ model: "deepseek-v4-pro", max_tokens: 16384, thinking: { type: "disabled" } });
  });
});

describe("free text over the transport", () => {
  it("a streamed answer arrives in pieces", async () => {
    server.script("chat", { kind: "text", text: "", chunks: ["第一段，", "第二段，", "第三段。"], chunkDelayMs: 20 });
    const result = streamText({ model: await model("custom", { model: "stand-in-chat" }), prompt: "write" });
    const pieces: string[] = [];
    for await (const piece of result.textStream) pieces.push(piece);
    expect(pieces).toEqual(["第一段，", "第二段，", "第三段。"]);
    expect(server.requests[0]!.body?.stream).toBe(true);
  });

  it("an abort closes the connection", async () => {
    server.script("chat", { kind: "text", text: "", chunks: Array.from({ length: 50 }, (_, index) => `piece ${index} `), chunkDelayMs: 50 });
    const controller = new AbortController();
    const result = streamText({
      model: await model("custom", { model: "stand-in-chat" }),
      prompt: "write",
      abortSignal: controller.signal,
      onError: () => undefined,
    });
    const pieces: string[] = [];
    try {
      for await (const piece of result.textStream) {
        pieces.push(piece);
        if (pieces.length === 2) controller.abort();
      }
    } catch {
      // the stream ends with the abort
    }
    const request = server.requests[0]!;
    await server.connectionClosed(request);
    expect(request.abortedByClient).toBe(true);
    expect(pieces.length).toBeLessThan(50);
  });

  it("the Anthropic road sends x-api-key and anthropic-version", async () => {
    server.script("messages", { kind: "text", text: "Claude says hi" });
    const result = await generateText({
      model: await model("anthropic", { apiKey: "sk-ant-stand-in-1", model: "claude-3-7-sonnet-20250219" }),
      prompt: "hi",
    });
    expect(result.text).toBe("Claude says hi");
    const [request] = server.requests as [RecordedRequest];
    expect(request.path).toBe("/v1/messages");
    expect(request.headers["x-api-key"]).toBe("sk-ant-stand-in-1");
    expect(request.headers["anthropic-version"]).toBe("2023-06-01");
    expect(request.headers.authorization).toBeUndefined();
    expect(request.body?.model).toBe("claude-3-7-sonnet-20250219");
  });

  it("a structured answer over Anthropic comes back through its JSON tool", async () => {
    server.script("messages", { kind: "text", text: '{"bookTitle": "Claude", "chapters": [{"id": "ch-01"}]}' });
    const result = await generateStructured({
      model: await model("anthropic", { apiKey: "sk-ant-stand-in-1", model: "claude-3-7-sonnet-20250219" }),
      schema: Outline,
      system: "S",
      prompt: "P",
    });
    expect(result).toEqual({ bookTitle: "Claude", chapters: [{ id: "ch-01" }] });
    expect(server.requests).toHaveLength(1);
    expect(server.requests[0]!.headers["x-lanternfly-structured"]).toBe("true");
    expect(server.requests[0]!.body?.max_tokens).toBe(8192);
  });

  it.each([
    ["ollama", "Bearer ollama"],
    ["custom", "Bearer custom-no-key"],
  ])("%s with an empty key sends %s", async (providerId, authorization) => {
    await generateText({ model: await model(providerId, { apiKey: "", model: "local-model" }), prompt: "hi" });
    expect(server.requests[0]!.headers.authorization).toBe(authorization);
  });
});

describe("listProviderModels", () => {
  it("keeps chat models in code-unit order", async () => {
    server.script("models", {
      kind: "json",
      body: { data: [{ id: "gpt-4o" }, { id: "text-embedding-3-small" }, { id: "Zeta" }, { id: "dall-e-3" }, { id: "" }, { id: "gpt-4o-mini" }] },
    });
    const result = await listProviderModels(`${server.origin}/v1/`, "  sk-list-key ");
    expect(result).toMatchObject({
      success: true,
      models: ["Zeta", "gpt-4o", "gpt-4o-mini"],
      message: "成功拉取到 3 个可用对话模型（已自动过滤文生图、音频及历史快照）",
    });
    expect(server.requests[0]!.path).toBe("/v1/models");
    expect(server.requests[0]!.headers.authorization).toBe("Bearer sk-list-key");
  });

  it("returns a list of embedding models whole", async () => {
    server.script("models", { kind: "json", body: { models: [{ name: "bge-m3" }, { id: "nomic-embed-text" }] } });
    const result = await listProviderModels(`${server.origin}/v1`, "");
    expect(result.models).toEqual(["bge-m3", "nomic-embed-text"]);
    expect(server.requests[0]!.headers.authorization).toBeUndefined();
  });

  it("orders the Qwen service's models and drops dated snapshots", async () => {
    server.script("models", {
      kind: "json",
      body: { data: ["qwen-max-2025-01-25", "qwen-long", "qwen-max", "qwen-plus", "qwen-plus-20250101", "abc-chat", "qwen-vl-max", "qwen-plus"].map((id) => ({ id })) },
    });
    const result = await listProviderModels(`${server.origin}/dashscope/compatible-mode/v1`, "sk-qwen-key");
    expect(result.models).toEqual(["qwen-plus", "qwen-max", "qwen-long", "abc-chat", "qwen-max-2025-01-25", "qwen-vl-max"]);
  });

  it("uses Anthropic headers for an Anthropic key", async () => {
    server.script("models", { kind: "json", body: { data: [{ id: "claude-3-7-sonnet-20250219" }] } });
    await listProviderModels(`${server.origin}/v1`, "sk-ant-list");
    const headers = server.requests[0]!.headers;
    expect(headers["x-api-key"]).toBe("sk-ant-list");
    expect(headers["anthropic-version"]).toBe("2023-06-01");
    expect(headers.authorization).toBeUndefined();
  });

  it("falls back to a local Ollama's tag list", async () => {
    server.script("models", { kind: "status", status: 404 });
    server.script("tags", { kind: "json", body: { models: [{ name: "qwen2.5-coder:32b" }, { name: "" }, { name: "llama3.3:latest" }] } });
    const result = await listProviderModels(`${server.origin}/ollama/v1`, "");
    expect(result).toEqual({ success: true, models: ["qwen2.5-coder:32b", "llama3.3:latest"] });
    expect(server.requests.map((request) => request.path)).toEqual(["/ollama/v1/models", "/ollama/api/tags"]);
  });

  it.each([
    [{ kind: "status" as const, status: 500 }, "拉取失败 [HTTP 500]：Internal Server Error"],
    [{ kind: "json" as const, body: { data: [] } }, "接口返回成功但模型列表为空，请在输入框手动填入模型名"],
    [{ kind: "json" as const, body: { object: "list" } }, "接口返回成功但模型列表为空，请在输入框手动填入模型名"],
  ])("reports %o as %j", async (answer, message) => {
    server.script("models", answer);
    expect(await listProviderModels(`${server.origin}/v1`, "sk-key")).toMatchObject({ success: false, models: [], message });
  });

  it("refuses an empty address and words a network failure", async () => {
    expect(await listProviderModels("  / ", "k")).toMatchObject({ success: false, models: [], message: "请先填写 API 接口地址 (Base URL)" });
    const result = await listProviderModels(closedPortUrl, "k");
    expect(result.success).toBe(false);
    expect(result.message).toBe("网络连接异常：fetch failed。如无法直连，请检查 Base URL 或代理设置");
  });
});

describe("testProviderConnection", () => {
  it("reports success with the latency", async () => {
    const result = await testProviderConnection(`${server.origin}/v1/chat/completions`, "sk-test", " gpt-4o ");
    expect(result.success).toBe(true);
    expect(result.message).toBe(`验证成功！模型「gpt-4o」响应正常 (延迟 ${result.latencyMs}ms)，API 密钥与额度有效。`);
    expect(server.requests[0]!.body).toEqual({ model: "gpt-4o", messages: [{ role: "user", content: "Hi" }], max_tokens: 16 });
  });

  it.each([
    ["claude-3-5-haiku", "sk-test", "/v1/messages", { max_tokens: 16 }],
    ["gpt-4o", "sk-ant-key", "/v1/messages", { max_tokens: 16 }],
    ["deepseek-v4-pro", "sk-test", "/v1/chat/completions", { max_tokens: 32, thinking: { type: "disabled" } }],
    ["deepseek-reasoner", "sk-test", "/v1/chat/completions", { max_tokens: 32 }],
    ["o3-mini", "sk-test", "/v1/chat/completions", { max_tokens: 32 }],
    ["qwen-plus", "sk-test", "/v1/chat/completions", { max_tokens: 16 }],
  ])("classifies %s (key %s) to %s", async (modelName, key, path, fields) => {
    server.setDefault("messages", { kind: "text", text: "ok" });
    await testProviderConnection(`${server.origin}/v1`, key, modelName);
    const request = server.requests[0]!;
    expect(request.path).toBe(path);
    expect(request.body).toMatchObject({ model: modelName, ...fields });
    if (path.endsWith("/messages")) {
      expect(request.headers["x-api-key"]).toBe(key);
      expect(request.headers["anthropic-version"]).toBe("2023-06-01");
      expect(request.headers.authorization).toBeUndefined();
    } else {
      expect(request.headers.authorization).toBe(`Bearer ${key}`);
    }
  });

  it.each([
    ["/v1", "gpt-4o", { kind: "json" as const, status: 402, body: { error: { message: "Insufficient Balance" } } },
      "账户余额不足 [402]：API 额度已用尽或账户欠费，请前往服务商控制台充值。：Insufficient Balance"],
    ["/v1", "gpt-4o", { kind: "status" as const, status: 400 }, "请求参数无效或模型不兼容 [400]：Bad Request"],
    ["/v1", "qwen-audio-turbo", { kind: "json" as const, status: 400, body: { error: { message: "unsupported" } } },
      "请求参数无效或模型不兼容 [400]：unsupported（提示：「qwen-audio-turbo」为多媒体/图像生成模型，不支持标准文本对话与代码分析接口。请更换为「qwen-plus」或「qwen2.5-coder-32b-instruct」等文本大模型）。"],
    ["/token-plan/v1", "qwen-plus", { kind: "status" as const, status: 401 },
      "认证失败 [401]：API Key 无效或未授权，请检查密钥是否正确复制。（提示：当前选中的是「Token Plan 订阅」专用节点。若您的 API Key 是在控制台「按量付费」标签下创建的，请切换为上方第一个【按量付费 (dashscope.aliyuncs.com)】节点即可正常验证）。"],
    ["/dashscope/v1", "gpt-4o", { kind: "status" as const, status: 404 },
      "模型不存在 [404]：该服务商未提供名为「gpt-4o」的模型，请核对模型名称是否准确。（提示：阿里通义千问接口仅支持通义千问系列模型，未提供「gpt-4o」这类第三方模型。请在模型列表中选择「qwen-plus」或输入「qwen2.5-coder-32b-instruct」、「qwen-max」等千问官方模型）。"],
    ["/v1", "gpt-4o", { kind: "json" as const, status: 429, body: { error: { message: "slow down" } } },
      "调用受限 [429]：并发超过限额或调用配额耗尽。：slow down"],
    ["/v1", "gpt-4o", { kind: "status" as const, status: 503, body: "<html>busy</html>" }, "连接失败 [HTTP 503]：Service Unavailable"],
  ])("words an answer at %s for %s", async (path, modelName, answer, message) => {
    server.script("chat", answer);
    const result = await testProviderConnection(`${server.origin}${path}`, "sk-test", modelName);
    expect(result.success).toBe(false);
    expect(result.message).toBe(message);
  });

  it.each([
    ["", "gpt-4o", "请填写 API 接口地址 (Base URL)"],
    ["BASE", "  ", "请填写或选择需要测试的模型名称"],
    [
      "BASE",
      " wanx-v1 ",
      "模型类型不匹配：「wanx-v1」为图像生成（文生图）模型，不支持文本与代码对话接口（/chat/completions）。Lanternfly 需要用于代码阅读与分析的语言大模型，请在模型列表中选择「qwen-plus」或输入「qwen2.5-coder-32b-instruct」。",
    ],
  ])("refuses (%j, %j) before any request", async (base, modelName, message) => {
    const result = await testProviderConnection(base === "BASE" ? `${server.origin}/v1` : base, "sk-test", modelName);
    expect(result).toMatchObject({ success: false, message });
    expect(server.requests).toHaveLength(0);
  });

  it("words a network failure with the elapsed time", async () => {
    const result = await testProviderConnection(closedPortUrl, "sk-test", "gpt-4o");
    expect(result.success).toBe(false);
    expect(result.message).toBe("网络连接超时或无法触达：fetch failed");
    expect(result.latencyMs).toBeTypeOf("number");
  });
});
