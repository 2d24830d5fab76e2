// The language-model client in the real application window: the configuration comes from the back
// end's settings commands, and every request leaves through the shell's HTTP facility to the
// stand-in model server on 127.0.0.1.

import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { KEYRING_NEEDED, keyringUnlocked, launchApp } from "./support/app.mjs";
import { inPage } from "./support/page.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";

const OUTLINE_SCHEMA = `window.__model.z.object({ bookTitle: window.__model.z.string(),
  chapters: window.__model.z.array(window.__model.z.object({ id: window.__model.z.string() })) })`;

// Bounds a wait on the stand-in, so a connection that never closes fails the test instead of hanging it.
const within = (promise, ms, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);

describe("language-model client through the shell's HTTP facility", { timeout: 120_000 }, () => {
  let app;
  let server;

  const messageText = (request, role) => request.body.messages.find((message) => message.role === role)?.content;

  // Stores the provider configuration with the back end's own command, as the settings page does.
  async function useProvider(providerId, apiKey, model) {
    const config = {
      activeProviderId: providerId,
      providers: { [providerId]: { providerId, apiKey, baseUrl: `${server.origin}/v1`, model, customModels: [] } },
    };
    assert.deepEqual(await inPage(app.session, "(config) => window.__model.setLlmConfig(config)", config), { value: null });
  }

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    server = await startModelServer();
    app = await launchApp();
    await app.session.execute(
      await bundleForPage(
        `import { generateText, streamText } from "ai";
         import { z } from "zod";
         import { setLlmConfig } from ${sourceModule("src/lib/backendClient.ts")};
         import { MODEL_PURPOSES } from ${sourceModule("src/lib/ai/config.ts")};
         import { resolveModel } from ${sourceModule("src/lib/ai/resolveModel.ts")};
         import { generateStructured, STRUCTURED_JSON_SUFFIX } from ${sourceModule("src/lib/ai/structured.ts")};
         window.__model = { generateText, streamText, z, setLlmConfig, generateStructured, STRUCTURED_JSON_SUFFIX,
                            analysisModel: async () => (await resolveModel())(MODEL_PURPOSES.analysis) };`,
      ),
    );
  });

  after(async () => {
    await app?.stop();
    await server?.close();
  });

  beforeEach(() => server.reset());

  test("generateStructured retries once in plain text with the suffix", async () => {
    await useProvider("custom", "sk-stand-in-key", "stand-in-chat");
    server.script(
      "chat",
      { kind: "text", text: '{"title": "wrong shape"}' },
      { kind: "text", text: '{"bookTitle": "Second", "chapters": [{"id": "ch-01"}]}' },
    );
    const result = await inPage(
      app.session,
      `async () => window.__model.generateStructured({ model: await window.__model.analysisModel(),
         schema: ${OUTLINE_SCHEMA}, system: "S", prompt: "P" })`,
    );
    assert.deepEqual(result, { value: { bookTitle: "Second", chapters: [{ id: "ch-01" }] } });
    assert.equal(server.requests.length, 2);
    const [first, retry] = server.requests;
    assert.equal(first.path, "/v1/chat/completions");
    assert.equal(first.headers.authorization, "Bearer sk-stand-in-key");
    assert.deepEqual(first.body.response_format, { type: "json_object" });
    assert.equal(messageText(first, "system"), "S");
    const suffix = await app.session.execute("return window.__model.STRUCTURED_JSON_SUFFIX");
    assert.equal(suffix, "\n\n只输出一个 JSON 对象。字符串内的换行请用 \\n 转义。不要 markdown 代码块，不要额外说明。");
    assert.equal(messageText(retry, "system"), `S${suffix}`);
    assert.equal(messageText(retry, "user"), `P${suffix}`);
    assert.equal(retry.body.temperature, 0.2);
    assert.equal(retry.body.response_format, undefined);
    assert.equal(retry.headers["x-lanternfly-structured"], "true");
  });

  test("generateStructured gives up after two requests", async () => {
    await useProvider("custom", "sk-stand-in-key", "stand-in-chat");
    server.setDefault("chat", { kind: "text", text: "no JSON here" });
    const result = await inPage(
      app.session,
      `async () => window.__model.generateStructured({ model: await window.__model.analysisModel(),
         schema: ${OUTLINE_SCHEMA}, system: "S", prompt: "P" })`,
    );
    assert.match(result.error, /^UnreadableAnswerError: 结构化 JSON 解析失败。schema 模式: .+；文本回退: .+$/s);
    assert.equal(server.requests.length, 2);
  });

  test("a streamed answer arrives in pieces, while the response is still open", async () => {
    await useProvider("custom", "sk-stand-in-key", "stand-in-chat");
    server.script("chat", { kind: "text", text: "", chunks: ["第一段，", "第二段，", "第三段。"], chunkDelayMs: 400 });
    const result = await inPage(
      app.session,
      `async () => {
         const run = window.__model.streamText({ model: await window.__model.analysisModel(), prompt: "write" });
         const pieces = [];
         for await (const text of run.textStream) pieces.push({ text, at: performance.now() });
         return pieces;
       }`,
    );
    const pieces = result.value;
    assert.deepEqual(pieces.map((piece) => piece.text), ["第一段，", "第二段，", "第三段。"]);
    // 400 ms between chunks at the stand-in: a body handed over only at its end would bring all at once.
    assert.ok(pieces[2].at - pieces[0].at > 600, JSON.stringify(pieces));
    assert.equal(server.requests[0].body.stream, true);
  });

  test("an abort closes the connection", async () => {
    await useProvider("custom", "sk-stand-in-key", "stand-in-chat");
    const chunks = Array.from({ length: 50 }, (_, index) => `piece ${index} `);
    server.script("chat", { kind: "text", text: "", chunks, chunkDelayMs: 100 });
    const result = await inPage(
      app.session,
      `async () => {
         const controller = new AbortController();
         const run = window.__model.streamText({ model: await window.__model.analysisModel(), prompt: "write",
                                                 abortSignal: controller.signal, onError: () => undefined });
         const pieces = [];
         try {
           for await (const text of run.textStream) {
             pieces.push(text);
             if (pieces.length === 2) controller.abort();
           }
         } catch {
           // the stream ends with the abort
         }
         return pieces.length;
       }`,
    );
    assert.ok(result.value >= 2 && result.value < 50, JSON.stringify(result));
    const [request] = server.requests;
    await within(server.connectionClosed(request), 10_000, "the stand-in to see the connection close");
    assert.equal(request.abortedByClient, true);
  });

  test("the Anthropic road sends x-api-key and anthropic-version", async () => {
    await useProvider("anthropic", "sk-ant-stand-in-1", "claude-3-7-sonnet-20250219");
    server.script("messages", { kind: "text", text: "Claude says hi" });
    const result = await inPage(
      app.session,
      `async () => (await window.__model.generateText({ model: await window.__model.analysisModel(), prompt: "hi" })).text`,
    );
    assert.deepEqual(result, { value: "Claude says hi" });
    const [request] = server.requests;
    assert.equal(request.path, "/v1/messages");
    assert.equal(request.headers["x-api-key"], "sk-ant-stand-in-1");
    assert.equal(request.headers["anthropic-version"], "2023-06-01");
    assert.equal(request.headers.authorization, undefined);
    assert.equal(request.body.model, "claude-3-7-sonnet-20250219");
  });
});
