// A stand-in account service on 127.0.0.1 for tests that drive the account features through the
// real back end: sign-in by code, password and GitHub session, captcha, feedback, usage batches,
// crash reports and the update record. It records every request, and tests steer its answers.

import { createServer } from "node:http";

export const STAND_IN_DEV_CODE = "135790";
export const STAND_IN_PASSWORD = "pass-word-1";

export async function startAccountService(options = {}) {
  const requests = [];
  const state = {
    devMode: options.devMode ?? true,
    user: options.user ?? { nickname: "stand-in reader", phone_masked: "138****8000", has_phone: true, has_email: false, has_password: true },
    update: null,
    failStats: false,
    failCrash: false,
    feedbackError: null,
    captchaVerifyReply: null,
    challenge: { challenge_id: "challenge-1", target_x: 150, notch_y: 60, bg_theme: 7 },
    sessions: new Map(),
    issued: 0,
  };
  let origin = "";
  const tokens = () => {
    state.issued += 1;
    return { access_token: `stand-in-access-${state.issued}`, refresh_token: `stand-in-refresh-${state.issued}` };
  };

  function route(method, path, body) {
    if (method === "GET" && path === "/v1/meta") return [200, { dev_mode: state.devMode }];
    if (method === "GET" && path === "/v1/me") return [200, state.user];
    if (method === "POST" && path === "/v1/auth/send-code") {
      return [200, state.devMode ? { ok: true, dev_code: STAND_IN_DEV_CODE } : { ok: true }];
    }
    if (method === "POST" && path === "/v1/auth/verify-code") {
      if (body?.code !== STAND_IN_DEV_CODE) return [400, { error: "验证码错误或已过期" }];
      return [200, { ok: true, ...tokens() }];
    }
    if (method === "POST" && path === "/v1/auth/login-password") {
      if (body?.password !== STAND_IN_PASSWORD) return [401, { error: "账号或密码错误" }];
      return [200, { ok: true, ...tokens() }];
    }
    if (method === "GET" && path === "/v1/auth/captcha/challenge") return [200, state.challenge];
    if (method === "POST" && path === "/v1/auth/captcha/verify") {
      if (state.captchaVerifyReply) return [200, state.captchaVerifyReply];
      const close = Math.abs(Number(body?.user_x) - state.challenge.target_x) <= 6;
      return close ? [200, { ok: true, captcha_token: "captcha-token-1" }] : [200, { ok: false, error: "未能精准吻合，请重新对齐" }];
    }
    if (method === "POST" && path === "/v1/auth/oauth/session") {
      const id = `session-${state.sessions.size + 1}`;
      state.sessions.set(id, { status: "pending" });
      return [200, { ok: true, session_id: id, auth_url: `${origin}/authorize?session=${id}` }];
    }
    if (method === "GET" && path.startsWith("/v1/auth/oauth/session/")) {
      const session = state.sessions.get(decodeURIComponent(path.slice("/v1/auth/oauth/session/".length)));
      return session ? [200, session] : [404, { error: "no such session" }];
    }
    if (method === "GET" && path === "/v1/updater/latest") return state.update ? [200, state.update] : [404, { error: "no release" }];
    if (method === "POST" && path === "/v1/stat/batch") return state.failStats ? [503, { error: "stats unavailable" }] : [200, { ok: true }];
    if (method === "POST" && path === "/v1/crash/report") return state.failCrash ? [503, { error: "crash intake unavailable" }] : [200, { ok: true }];
    if (method === "POST" && path === "/v1/feedback") return state.feedbackError ? [429, { error: state.feedbackError }] : [200, { ok: true }];
    return [200, { ok: true }];
  }

  const server = createServer((request, response) => {
    let text = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => (text += chunk));
    request.on("end", () => {
      const path = new URL(request.url, "http://127.0.0.1").pathname;
      let body = null;
      try {
        body = text ? JSON.parse(text) : null;
      } catch {
        body = text;
      }
      const bearer = request.headers.authorization?.replace(/^Bearer /, "") ?? null;
      requests.push({ method: request.method, path, body, bearer });
      const [status, reply] = route(request.method, path, body);
      const answer = JSON.stringify(reply);
      // Chunked, as a Node service answers by default when it writes before it ends.
      response.writeHead(status, { "Content-Type": "application/json" });
      response.write(answer);
      response.end();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    state,
    /** Requests to one path, oldest first. */
    to: (path) => requests.filter((entry) => entry.path === path),
    /** Completes a pending GitHub session with fresh tokens. */
    completeOAuth(sessionId, nickname = "octo") {
      state.sessions.set(sessionId, { status: "completed", ...tokens(), user: { nickname } });
    },
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
