// A stand-in language-model server for tests, bound to 127.0.0.1 on an ephemeral port. It speaks
// just enough of the OpenAI-compatible chat-completions and model-list protocol, the Anthropic
// Messages protocol and Ollama's tag list; answers are scripted per route and every request is
// recorded with its headers and body.

import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export type ModelRoute = "chat" | "messages" | "models" | "tags";

export type ScriptedAnswer =
  /** A model answer; streamed as server-sent events when the request asks for a stream. */
  | { kind: "text"; text: string; chunks?: string[]; chunkDelayMs?: number; delayMs?: number; finishReason?: string }
  /** Any JSON body with a status (model lists, provider errors). */
  | { kind: "json"; body: unknown; status?: number; delayMs?: number }
  /** A bare status with an optional raw body. */
  | { kind: "status"; status: number; body?: string; delayMs?: number };

export interface RecordedRequest {
  route: ModelRoute | "unknown";
  method: string;
  path: string;
  headers: Record<string, string>;
  bodyText: string;
  /** The parsed body when it is JSON, else undefined. */
  body: Record<string, unknown> | undefined;
  /** Set once the client's connection closed before the answer was complete. */
  abortedByClient: boolean;
}

export interface ModelServer {
  /** e.g. "http://127.0.0.1:41234" */
  readonly origin: string;
  readonly requests: RecordedRequest[];
  /** Queues answers for a route; when the queue is empty the route's default answer is used. */
  script(route: ModelRoute, ...answers: ScriptedAnswer[]): void;
  setDefault(route: ModelRoute, answer: ScriptedAnswer): void;
  /** Forgets recorded requests, queued answers and changed defaults. */
  reset(): void;
  /** Resolves once the given request's connection has closed. */
  connectionClosed(request: RecordedRequest): Promise<void>;
  close(): Promise<void>;
}

const DEFAULT_ANSWERS: Record<ModelRoute, ScriptedAnswer> = {
  chat: { kind: "text", text: "Hello from the stand-in model." },
  messages: { kind: "text", text: "Hello from the stand-in model." },
  models: { kind: "json", body: { object: "list", data: [{ id: "stand-in-chat", object: "model" }] } },
  tags: { kind: "status", status: 404, body: "not found" },
};

function routeOf(method: string, path: string): ModelRoute | "unknown" {
  if (method === "POST" && path.endsWith("/chat/completions")) return "chat";
  if (method === "POST" && path.endsWith("/messages")) return "messages";
  if (method === "GET" && path.endsWith("/models")) return "models";
  if (method === "GET" && path.endsWith("/api/tags")) return "tags";
  return "unknown";
}

function sleep(ms: number | undefined): Promise<void> {
  return ms ? new Promise((resolve) => setTimeout(resolve, ms)) : Promise.resolve();
}

function splitText(text: string): string[] {
  if (text.length < 3) return [text];
  const third = Math.ceil(text.length / 3);
  return [text.slice(0, third), text.slice(third, 2 * third), text.slice(2 * third)];
}

function modelOf(request: RecordedRequest): string {
  return typeof request.body?.model === "string" ? request.body.model : "stand-in-chat";
}

async function writeEvents(
  response: ServerResponse,
  events: string[],
  delayMs: number | undefined,
  isOpen: () => boolean,
): Promise<void> {
  response.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache", Connection: "keep-alive" });
  for (const event of events) {
    if (!isOpen()) return;
    response.write(event);
    await sleep(delayMs);
  }
  response.end();
}

function chatCompletion(request: RecordedRequest, answer: Extract<ScriptedAnswer, { kind: "text" }>) {
  return {
    id: "chatcmpl-stand-in",
    object: "chat.completion",
    created: Math.floor(Date.now() / 1000),
    model: modelOf(request),
    choices: [
      { index: 0, message: { role: "assistant", content: answer.text }, finish_reason: answer.finishReason ?? "stop" },
    ],
    usage: { prompt_tokens: 10, completion_tokens: 10, total_tokens: 20 },
  };
}

function chatEvents(request: RecordedRequest, answer: Extract<ScriptedAnswer, { kind: "text" }>): string[] {
  const base = { id: "chatcmpl-stand-in", object: "chat.completion.chunk", created: Math.floor(Date.now() / 1000), model: modelOf(request) };
  const pieces = answer.chunks ?? splitText(answer.text);
  const events = pieces.map((piece, index) =>
    `data: ${JSON.stringify({
      ...base,
      choices: [{ index: 0, delta: index === 0 ? { role: "assistant", content: piece } : { content: piece }, finish_reason: null }],
    })}\n\n`,
  );
  events.push(
    `data: ${JSON.stringify({
      ...base,
      choices: [{ index: 0, delta: {}, finish_reason: answer.finishReason ?? "stop" }],
      usage: { prompt_tokens: 10, completion_tokens: 10, total_tokens: 20 },
    })}\n\n`,
  );
  events.push("data: [DONE]\n\n");
  return events;
}

/** The tool the request forces, as Anthropic's JSON mode does; answers then come as its input. */
function forcedTool(request: RecordedRequest): string | undefined {
  const choice = request.body?.tool_choice as { type?: unknown; name?: unknown } | undefined;
  return choice?.type === "tool" && typeof choice.name === "string" ? choice.name : undefined;
}

function anthropicContent(request: RecordedRequest, text: string): { content: unknown[]; stopReason: string } {
  const tool = forcedTool(request);
  if (tool) {
    try {
      return { content: [{ type: "tool_use", id: "toolu_stand_in", name: tool, input: JSON.parse(text) }], stopReason: "tool_use" };
    } catch {
      // an unparsable scripted answer stays text, as a misbehaving model's would
    }
  }
  return { content: [{ type: "text", text }], stopReason: "end_turn" };
}

function anthropicMessage(request: RecordedRequest, answer: Extract<ScriptedAnswer, { kind: "text" }>) {
  const { content, stopReason } = anthropicContent(request, answer.text);
  return {
    id: "msg_stand_in",
    type: "message",
    role: "assistant",
    model: modelOf(request),
    content,
    stop_reason: stopReason,
    stop_sequence: null,
    usage: { input_tokens: 10, output_tokens: 10 },
  };
}

function anthropicEvents(request: RecordedRequest, answer: Extract<ScriptedAnswer, { kind: "text" }>): string[] {
  const event = (name: string, data: unknown) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
  const pieces = answer.chunks ?? splitText(answer.text);
  return [
    event("message_start", {
      type: "message_start",
      message: { ...anthropicMessage(request, answer), content: [], stop_reason: null, usage: { input_tokens: 10, output_tokens: 0 } },
    }),
    event("content_block_start", { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }),
    ...pieces.map((piece) =>
      event("content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: piece } }),
    ),
    event("content_block_stop", { type: "content_block_stop", index: 0 }),
    event("message_delta", { type: "message_delta", delta: { stop_reason: "end_turn", stop_sequence: null }, usage: { output_tokens: 10 } }),
    event("message_stop", { type: "message_stop" }),
  ];
}

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function flatHeaders(request: IncomingMessage): Record<string, string> {
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(request.headers)) {
    if (value !== undefined) headers[name] = Array.isArray(value) ? value.join(", ") : value;
  }
  return headers;
}

export async function startModelServer(): Promise<ModelServer> {
  const queues: Record<ModelRoute, ScriptedAnswer[]> = { chat: [], messages: [], models: [], tags: [] };
  const defaults: Record<ModelRoute, ScriptedAnswer> = { ...DEFAULT_ANSWERS };
  const requests: RecordedRequest[] = [];
  const closedWaiters = new Map<RecordedRequest, Promise<void>>();

  async function answer(incoming: IncomingMessage, response: ServerResponse): Promise<void> {
    const method = incoming.method ?? "GET";
    const path = new URL(incoming.url ?? "/", "http://127.0.0.1").pathname;
    const bodyText = await readBody(incoming);
    let body: Record<string, unknown> | undefined;
    try {
      const parsed: unknown = JSON.parse(bodyText);
      body = parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : undefined;
    } catch {
      body = undefined;
    }
    const route = routeOf(method, path);
    const record: RecordedRequest = { route, method, path, headers: flatHeaders(incoming), bodyText, body, abortedByClient: false };
    requests.push(record);
    let open = true;
    closedWaiters.set(
      record,
      new Promise((resolve) =>
        response.on("close", () => {
          open = false;
          if (!response.writableFinished) record.abortedByClient = true;
          resolve();
        }),
      ),
    );

    if (route === "unknown") {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("no such route");
      return;
    }
    const scripted = queues[route].shift() ?? defaults[route];
    await sleep(scripted.delayMs);
    if (!open) return;
    if (scripted.kind === "status") {
      response.writeHead(scripted.status, { "Content-Type": "text/plain" }).end(scripted.body ?? "");
      return;
    }
    if (scripted.kind === "json") {
      response.writeHead(scripted.status ?? 200, { "Content-Type": "application/json" }).end(JSON.stringify(scripted.body));
      return;
    }
    const streamed = body?.stream === true;
    if (route === "messages") {
      if (streamed) return writeEvents(response, anthropicEvents(record, scripted), scripted.chunkDelayMs, () => open);
      response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(anthropicMessage(record, scripted)));
      return;
    }
    if (streamed) return writeEvents(response, chatEvents(record, scripted), scripted.chunkDelayMs, () => open);
    response.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(chatCompletion(record, scripted)));
  }

  const server: Server = createServer((incoming, response) => {
    answer(incoming, response).catch((error: unknown) => {
      if (!response.headersSent) response.writeHead(500, { "Content-Type": "text/plain" });
      response.end(String(error));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    script(route, ...answers) {
      queues[route].push(...answers);
    },
    setDefault(route, scripted) {
      defaults[route] = scripted;
    },
    reset() {
      requests.length = 0;
      for (const route of Object.keys(queues) as ModelRoute[]) {
        queues[route] = [];
        defaults[route] = DEFAULT_ANSWERS[route];
      }
    },
    connectionClosed(request) {
      return closedWaiters.get(request) ?? Promise.resolve();
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve, reject) => server.close((error) => (error ? reject(error) : resolve())));
    },
  };
}
