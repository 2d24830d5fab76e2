// A stand-in language-model server for tests, bound to 127.0.0.1 on an ephemeral port. It speaks
// just enough of the OpenAI-compatible chat-completions and model-list protocol, the Anthropic
// Messages protocol and Ollama's tag list; answers are scripted per route and every request is
// recorded with its headers and body. Plain JavaScript (types in modelServer.d.mts) so that both
// Vitest and the node:test window harness can load it.

import { createServer } from "node:http";

const DEFAULT_ANSWERS = {
  chat: { kind: "text", text: "Hello from the stand-in model." },
  messages: { kind: "text", text: "Hello from the stand-in model." },
  models: { kind: "json", body: { object: "list", data: [{ id: "stand-in-chat", object: "model" }] } },
  tags: { kind: "status", status: 404, body: "not found" },
};

function routeOf(method, path) {
  if (method === "POST" && path.endsWith("/chat/completions")) return "chat";
  if (method === "POST" && path.endsWith("/messages")) return "messages";
  if (method === "GET" && path.endsWith("/models")) return "models";
  if (method === "GET" && path.endsWith("/api/tags")) return "tags";
  return "unknown";
}

function sleep(ms) {
  return ms ? new Promise((resolve) => setTimeout(resolve, ms)) : Promise.resolve();
}

function splitText(text) {
  if (text.length < 3) return [text];
  const third = Math.ceil(text.length / 3);
  return [text.slice(0, third), text.slice(third, 2 * third), text.slice(2 * third)];
}

function modelOf(request) {
  return typeof request.body?.model === "string" ? request.body.model : "stand-in-chat";
}

async function writeEvents(response, events, delayMs, isOpen) {
  response.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-cache", Connection: "keep-alive" });
  for (const event of events) {
    if (!isOpen()) return;
    response.write(event);
    await sleep(delayMs);
  }
  response.end();
}

function chatCompletion(request, answer) {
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

function chatEvents(request, answer) {
  const base = { id: "chatcmpl-stand-in", object: "chat.completion.chunk", created: Math.floor(Date.now() / 1000), model: modelOf(request) };
  const pieces = answer.chunks ?? splitText(answer.text);
  const events = pieces.map(
    (piece, index) =>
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
function forcedTool(request) {
  const choice = request.body?.tool_choice;
  return choice?.type === "tool" && typeof choice.name === "string" ? choice.name : undefined;
}

function anthropicContent(request, text) {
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

function anthropicMessage(request, answer) {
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

function anthropicEvents(request, answer) {
  const event = (name, data) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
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

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function flatHeaders(request) {
  const headers = {};
  for (const [name, value] of Object.entries(request.headers)) {
    if (value !== undefined) headers[name] = Array.isArray(value) ? value.join(", ") : value;
  }
  return headers;
}

function parseJsonObject(text) {
  try {
    const parsed = JSON.parse(text);
    return parsed && typeof parsed === "object" ? parsed : undefined;
  } catch {
    return undefined;
  }
}

/** Starts the server; see modelServer.d.mts for the interface. */
export async function startModelServer() {
  const queues = { chat: [], messages: [], models: [], tags: [] };
  const defaults = { ...DEFAULT_ANSWERS };
  // Per-route functions that choose an answer from the request itself, consulted when the route's
  // queue is empty (a whole pipeline run asks for several kinds of answers in one sequence).
  const responders = {};
  const requests = [];
  const closedWaiters = new Map();
  // Callers waiting for a number of recorded requests: [count, resolve] pairs.
  let requestWaiters = [];
  const wakeRequestWaiters = () => {
    requestWaiters = requestWaiters.filter(([count, resolve]) => {
      if (requests.length < count) return true;
      resolve();
      return false;
    });
  };

  async function answer(incoming, response) {
    const method = incoming.method ?? "GET";
    const path = new URL(incoming.url ?? "/", "http://127.0.0.1").pathname;
    const bodyText = await readBody(incoming);
    const body = parseJsonObject(bodyText);
    const route = routeOf(method, path);
    const record = { route, method, path, headers: flatHeaders(incoming), bodyText, body, abortedByClient: false };
    requests.push(record);
    wakeRequestWaiters();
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
    const scripted = queues[route].shift() ?? responders[route]?.(record) ?? defaults[route];
    // An answer may wait for the test to let it go (`until`, a promise), then for its delay.
    await scripted.until;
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

  const server = createServer((incoming, response) => {
    answer(incoming, response).catch((error) => {
      if (!response.headersSent) response.writeHead(500, { "Content-Type": "text/plain" });
      response.end(String(error));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();

  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    script(route, ...answers) {
      queues[route].push(...answers);
    },
    setDefault(route, scripted) {
      defaults[route] = scripted;
    },
    respond(route, responder) {
      if (responder) responders[route] = responder;
      else delete responders[route];
    },
    reset() {
      requests.length = 0;
      for (const route of Object.keys(queues)) {
        queues[route] = [];
        defaults[route] = DEFAULT_ANSWERS[route];
        delete responders[route];
      }
    },
    requestsReceived(count, timeoutMs = 10000) {
      if (requests.length >= count) return Promise.resolve();
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`stand-in model server: ${requests.length} of ${count} requests after ${timeoutMs} ms`)), timeoutMs);
        requestWaiters.push([count, () => { clearTimeout(timer); resolve(); }]);
      });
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
