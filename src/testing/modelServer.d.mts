// Types of the stand-in language-model server (modelServer.mjs).

export type ModelRoute = "chat" | "messages" | "models" | "tags";

/** Every answer may also name `until`, a promise the server waits for before it answers. */
export type ScriptedAnswer = { until?: Promise<unknown> } & (
  /** A model answer; streamed as server-sent events when the request asks for a stream. */
  | { kind: "text"; text: string; chunks?: string[]; chunkDelayMs?: number; delayMs?: number; finishReason?: string }
  /** Any JSON body with a status (model lists, provider errors). */
  | { kind: "json"; body: unknown; status?: number; delayMs?: number }
  /** A bare status with an optional raw body. */
  | { kind: "status"; status: number; body?: string; delayMs?: number });

export interface RecordedRequest {
  route: ModelRoute | "unknown";
  method: string;
  path: string;
  /** Lower-case header names. */
  headers: Record<string, string>;
  bodyText: string;
  /** The parsed body when it is a JSON object, else undefined. */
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
  /**
   * Chooses answers from the request when the route's queue is empty; undefined falls back to the
   * route's default. Passing no function removes it.
   */
  respond(route: ModelRoute, responder?: (request: RecordedRequest) => ScriptedAnswer | undefined): void;
  /** Forgets recorded requests, queued answers, responders and changed defaults. */
  reset(): void;
  /** Resolves once at least `count` requests have been recorded; rejects after `timeoutMs` (10 s). */
  requestsReceived(count: number, timeoutMs?: number): Promise<void>;
  /** Resolves once the given request's connection has closed. */
  connectionClosed(request: RecordedRequest): Promise<void>;
  close(): Promise<void>;
}

export function startModelServer(): Promise<ModelServer>;
