// A four-layer explanation end to end: the stand-in model answers over HTTP, the answer is
// validated, kept in browser storage and in the book's explanation file by the real back end, and
// the same code asked again is answered from the cache without a second model request.

import { readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { startModelServer, type ModelServer } from "../../testing/modelServer.mjs";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { loadFourLayerExplains } from "../backend";
import { explainFourLayerCached, readFourLayerCache } from "./index";

const PUBLIC = resolve(__dirname, "..", "..", "..", "public");
let server: ModelServer;
let backend: RealBackend;
let bookPath: string;

const SNIPPET = "export function schedule(queue: Task[]) {\n  const next = queue.shift();\n  return next?.run();\n}";

const answer = {
  architectureContext: "调度层的入口。",
  responsibility: "取出下一个任务并运行。",
  codeDeepDive: "`shift` 取队首。",
  designRationale: "队列为空时返回 undefined。",
  summary: "取队首运行",
  lineByLine: [
    { lineNumber: 2, sourceLine: "whatever the model says", explanation: "取出队首任务" },
    { lineNumber: 12, sourceLine: "", explanation: "运行它" },
  ],
};

beforeAll(async () => {
  server = await startModelServer();
});
afterAll(() => server.close());

describeWithRealBackend("four-layer explanation with the stand-in model", () => {
  beforeEach(async () => {
    server.reset();
    localStorage.clear();
    backend = await installRealBackend();
    const realFetch = globalThis.fetch;
    vi.stubGlobal("fetch", async (input: string | URL | Request, init?: RequestInit) => {
      const url = String(input instanceof Request ? input.url : input);
      if (url.startsWith("/prompts/v1/")) return new Response(await readFile(join(PUBLIC, url), "utf8"));
      return realFetch(input, init);
    });
    const source = await backend.makeSourceTree("sched", { "src/sched.ts": `// scheduler\n\n\n\n\n\n\n\n\n\n${SNIPPET}\n` });
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "sched-book", title: "调度", sourcePath: source },
      outline: { bookTitle: "调度", chapters: [{ id: "c1", order: 1, title: "调度", keyFiles: ["src/sched.ts"] }] },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
    await backend.invoke("set_llm_config", {
      config: {
        activeProviderId: "custom",
        providers: { custom: { providerId: "custom", apiKey: "", baseUrl: `${server.origin}/v1`, model: "stand-in-chat", customModels: [] } },
      },
    });
  });
  afterEach(async () => {
    vi.unstubAllGlobals();
    await backend.cleanup();
  });

  it("validates, caches locally and in the book, then answers the same code from the cache", async () => {
    server.script("chat", { kind: "text", text: JSON.stringify(answer) });
    const input = { projectName: "sched", filePath: "src/sched.ts", symbolName: "schedule", language: "typescript", codeSnippet: SNIPPET, snippetStartLine: 11, snippetEndLine: 14 };

    const first = await explainFourLayerCached("sched-book", input, { bookPath });
    expect(first.fromCache).toBe(false);
    expect(first.record).toMatchObject({ projectId: "sched-book", symbolName: "schedule", architectureContext: "调度层的入口。", snippetStartLine: 11, snippetEndLine: 14 });
    // Line 2 of the snippet is file line 12; the snippet's own text wins over the model's.
    expect(first.record.lineByLine).toEqual([
      { lineNumber: 12, sourceLine: "  const next = queue.shift();", explanation: "取出队首任务" },
    ]);
    const system = (server.requests[0]!.body!.messages as { role: string; content: string }[])[0]!.content;
    expect(system).toContain("L11");

    expect(readFourLayerCache().map((record) => record.id)).toEqual([first.record.id]);
    await vi.waitFor(async () => expect((await loadFourLayerExplains(bookPath)).map((record) => record.id)).toEqual([first.record.id]), { timeout: 15000 });
    const onDisk = JSON.parse(await readFile(join(bookPath, "knowledge", "four-layer-explains.json"), "utf8"));
    expect(JSON.stringify(onDisk)).toContain("调度层的入口。");

    const second = await explainFourLayerCached("sched-book", { ...input, symbolName: " Schedule " }, { bookPath });
    expect(second).toEqual({ record: first.record, fromCache: true });
    expect(server.requests).toHaveLength(1);
  });

  it("refuses an answer with an empty layer and caches nothing", async () => {
    const bad = JSON.stringify({ ...answer, designRationale: "  " });
    server.script("chat", { kind: "text", text: bad }, { kind: "text", text: bad });
    const input = { filePath: "src/sched.ts", symbolName: "schedule", codeSnippet: SNIPPET, snippetStartLine: 11, snippetEndLine: 14 };
    await expect(explainFourLayerCached("sched-book", input, { bookPath })).rejects.toThrow(/结构化 JSON 解析失败/);
    expect(readFourLayerCache()).toEqual([]);
  });
});
