// The loopback stand-in server of the end-to-end tests. It listens on 127.0.0.1 only and records
// what it saw, so tests can tell whether a request arrived and whether a connection was closed.

import { createServer } from "node:http";

export async function startLoopbackServer() {
  const events = [];
  const waiting = new Map(); // name -> resolve functions of releases not yet asked for
  const released = new Set();
  const release = (name) => {
    released.add(name);
    for (const resolve of waiting.get(name) ?? []) resolve();
    waiting.delete(name);
  };
  const whenReleased = (name) =>
    released.has(name)
      ? Promise.resolve()
      : new Promise((resolve) => waiting.set(name, [...(waiting.get(name) ?? []), resolve]));

  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const record = (kind, extra = {}) => events.push({ kind, path: url.pathname, ...extra });
    record("request", { method: request.method, headers: request.headers });
    response.on("close", () => record(response.writableFinished ? "finished" : "closed-early"));

    if (url.pathname === "/foreign") {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end("<!doctype html><html><head><title>Foreign</title></head><body><h1>foreign page</h1></body></html>");
    } else if (url.pathname === "/release") {
      release(url.searchParams.get("name"));
      response.writeHead(200, { "Content-Type": "text/plain" });
      response.end("released");
    } else if (url.pathname === "/stream") {
      // The second chunk is held back until the page asks for it, so the first one can only have
      // reached the page while the response was still open.
      response.writeHead(200, { "Content-Type": "text/plain", "X-Stand-In": "stream" });
      response.write("first chunk;");
      await whenReleased(url.searchParams.get("name"));
      response.end("second chunk");
    } else if (url.pathname === "/hang") {
      response.writeHead(200, { "Content-Type": "text/plain" });
      response.write("started;");
    } else if (url.pathname === "/echo-bytes") {
      const chunks = [];
      request.on("data", (chunk) => chunks.push(chunk));
      request.on("end", () => {
        response.writeHead(200, { "Content-Type": "application/octet-stream" });
        response.end(Buffer.concat(chunks));
      });
    } else if (url.pathname === "/echo") {
      let body = "";
      request.setEncoding("utf8");
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        response.writeHead(201, "Made", { "Content-Type": "application/json" });
        response.end(JSON.stringify({ method: request.method, body, header: request.headers["x-test"] ?? null }));
      });
    } else {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    events,
    release,
    hits: (path) => events.filter((event) => event.kind === "request" && event.path === path).length,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
