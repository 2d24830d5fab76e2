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

// A stand-in account service on 127.0.0.1. Sign-ins answer fixed test tokens, GET /v1/meta and
// /v1/me fixed records; every other request is answered with what the service received (path,
// body and whether a bearer token came with it), so a test sees what the back end sent.
export async function startAccountStandIn() {
  const requests = [];
  const server = createServer((request, response) => {
    let text = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => (text += chunk));
    request.on("end", () => {
      const path = new URL(request.url, "http://127.0.0.1").pathname;
      const body = text ? JSON.parse(text) : null;
      const bearer = request.headers.authorization?.replace(/^Bearer /, "") ?? null;
      requests.push({ method: request.method, path, body, bearer });
      let reply;
      if (path === "/v1/meta") reply = { dev_mode: true };
      else if (path === "/v1/me") reply = { nickname: "stand-in reader", has_password: true };
      else if (path === "/v1/auth/login-password" || path === "/v1/auth/verify-code") {
        reply = { ok: true, access_token: "stand-in-access", refresh_token: "stand-in-refresh" };
      } else if (path === "/v1/auth/captcha/challenge") reply = { challenge_id: "challenge-1", target_x: 150, notch_y: 60, bg_theme: 2 };
      else reply = { ok: true, path, received: body, signedIn: bearer !== null };
      // With its length: the back end's local transport reads a plain body, not a chunked one.
      const answer = JSON.stringify(reply);
      response.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(answer) });
      response.end(answer);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// A stand-in account service that refuses every request with the status last set (500 at first)
// and a JSON error text naming it, to show how the page words a refusing service.
export async function startRefusingAccountService() {
  let status = 500;
  const server = createServer((request, response) => {
    const body = JSON.stringify({ error: `stand-in refused with ${status}` });
    response.writeHead(status, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    setStatus: (next) => void (status = next),
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
