// The four-layer explanation flow the code workspace runs, end to end: the stand-in model answers
// over HTTP, the answer is validated, kept in browser storage and in the book's explanation file by
// the real back end, and the same code asked again is answered from the cache.

import { readFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { startModelServer, type ModelServer } from "../../testing/modelServer.mjs";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { loadFourLayerExplains } from "../backend";
import { explainFourLayerCached, readFourLayerCache, type FourLayerFile, type FourLayerRequest } from "./index";

const PUBLIC = resolve(__dirname, "..", "..", "..", "public");
let server: ModelServer;
let backend: RealBackend;
let bookPath: string;

const SNIPPET = "export function schedule(queue: Task[]) {\n  const next = queue.shift();\n  return next?.run();\n}";
const FILE: FourLayerFile = { path: "src/sched.ts", totalLines: 15, language: "typescript", symbolCount: 1, facts: [] };
const SYMBOL: FourLayerRequest = { label: "schedule", snippet: SNIPPET, range: { startLine: 11, endLine: 14 } };

const layers = {
  architectureContext: "调度层的入口。",
  responsibility: "取出下一个任务并运行。",
  codeDeepDive: "`shift` 取队首。",
  designRationale: "队列为空时返回 undefined。",
  summary: "取队首运行",
};
const answer = {
  ...layers,
  lineByLine: [
    { lineNumber: 2, sourceLine: "whatever the model says", explanation: "取出队首任务" },
    { lineNumber: 12, sourceLine: "", explanation: "运行它" },
  ],
};
const text = (body: unknown) => ({ kind: "text" as const, text: JSON.stringify(body) });
const chats = () => server.requests.filter((request) => request.route === "chat").length;

beforeAll(async () => {
  server = await startModelServer();
});
afterAll(() => server.close());

describeWithRealBackend("four-layer explanation with the stand-in model", () => {
  const owner = () => ({ projectId: "sched-book", projectName: "sched", bookPath });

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
    await backend.useModel(`${server.origin}/v1`);
  });
  afterEach(async () => {
    vi.unstubAllGlobals();
    await backend.cleanup();
  });

  it("asks the model on a miss, keeps the answer locally and in the book, then answers from the cache", async () => {
    server.script("chat", text(answer));
    const beforeModel = vi.fn();

    const first = await explainFourLayerCached(owner(), FILE, SYMBOL, { beforeModel });
    expect(first.fromCache).toBe(false);
    expect(beforeModel).toHaveBeenCalledTimes(1);
    expect(first.result).toMatchObject({ symbolName: "schedule", filePath: "src/sched.ts", ...layers, snippetStartLine: 11, snippetEndLine: 14 });
    // Line 2 of the snippet is file line 12, the snippet's own text wins over the model's, and the
    // second item naming line 12 again is dropped.
    expect(first.result.lineByLine).toEqual([{ lineNumber: 12, sourceLine: "  const next = queue.shift();", explanation: "取出队首任务" }]);
    const system = (server.requests[0]!.body!.messages as { role: string; content: string }[])[0]!.content;
    expect(system).toContain("L11");

    const [stored] = readFourLayerCache();
    expect(readFourLayerCache()).toHaveLength(1);
    expect(stored).toMatchObject({ projectId: "sched-book", symbolName: "schedule", ...layers });
    await vi.waitFor(async () => expect((await loadFourLayerExplains(bookPath)).map((record) => record.id)).toEqual([stored!.id]), { timeout: 15000 });

    // The same symbol in another case and with spaces: from the cache, without progress or a request.
    const second = await explainFourLayerCached(owner(), FILE, { ...SYMBOL, label: " Schedule " }, { beforeModel });
    expect(second).toEqual({ result: first.result, fromCache: true });
    expect(beforeModel).toHaveBeenCalledTimes(1);
    expect(chats()).toBe(1);

    // Another owner misses; a forced request goes past the cache.
    server.setDefault("chat", text(answer));
    expect((await explainFourLayerCached({ projectId: "other" }, FILE, SYMBOL)).fromCache).toBe(false);
    expect((await explainFourLayerCached(owner(), FILE, { ...SYMBOL, forced: true })).fromCache).toBe(false);
    expect(chats()).toBe(3);
  });

  it("a cached range without line-by-line items answers a range, not a symbol that wants them", async () => {
    server.setDefault("chat", text(layers));
    const range: FourLayerRequest = { label: "L11-14", snippet: SNIPPET, range: { startLine: 11, endLine: 14 } };
    const first = await explainFourLayerCached(owner(), FILE, range);
    expect(first.result.lineByLine).toBeUndefined();
    expect((await explainFourLayerCached(owner(), FILE, range)).fromCache).toBe(true);
    expect(chats()).toBe(1);

    server.setDefault("chat", text(answer));
    const withLines = await explainFourLayerCached(owner(), FILE, { ...range, withLineByLine: true });
    expect(withLines.fromCache).toBe(false);
    expect(withLines.result.lineByLine).toHaveLength(1);
    expect(chats()).toBe(2);
  });

  it.each([
    ["an answer that is not JSON", { kind: "text" as const, text: "Here is my explanation, in prose." }, /结构化 JSON 解析失败/],
    ["an answer with an empty layer", text({ ...answer, designRationale: "  " }), /结构化 JSON 解析失败/],
    ["a model that refuses the request", { kind: "status" as const, status: 400, body: "no such model" }, /Bad Request/],
  ])("refuses %s and caches nothing", async (_name, scripted, message) => {
    server.setDefault("chat", scripted);
    await expect(explainFourLayerCached(owner(), FILE, SYMBOL)).rejects.toThrow(message);
    expect(readFourLayerCache()).toEqual([]);
    expect(await loadFourLayerExplains(bookPath)).toEqual([]);
  });

  it("a refusal before the model sends nothing; an aborted request closes its connection and caches nothing", async () => {
    const refusal = new Error("no key");
    await expect(explainFourLayerCached(owner(), FILE, SYMBOL, { beforeModel: () => Promise.reject(refusal) })).rejects.toBe(refusal);
    await expect(explainFourLayerCached(owner(), FILE, SYMBOL, { beforeModel: () => { throw refusal; } })).rejects.toBe(refusal);
    expect(chats()).toBe(0);

    let release!: () => void;
    server.script("chat", { ...text(answer), until: new Promise<void>((done) => (release = done)) });
    const controller = new AbortController();
    const pending = explainFourLayerCached(owner(), FILE, SYMBOL, { signal: controller.signal });
    await server.requestsReceived(1);
    controller.abort();
    await expect(pending).rejects.toThrow();
    await server.connectionClosed(server.requests[0]!);
    expect(server.requests[0]!.abortedByClient).toBe(true);
    release();
    expect(readFourLayerCache()).toEqual([]);
  });
});
