import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  checkFeedback,
  checkIdentifier,
  clampOffset,
  cooldownFromError,
  devCodeAllowed,
  gridLines,
  identifierKindOf,
  lightSpots,
  normalizeAccountIdentifier,
  normalizeVerificationCode,
  OAUTH_POLL_INTERVAL_MS,
  OAUTH_TIMEOUT_MS,
  paletteFor,
  secondsText,
  startGithubSignIn,
  tracePiece,
  trajectoryPoint,
  userXFor,
  type GithubSignInDeps,
} from "./index";

describe("normalizeAccountIdentifier", () => {
  it.each<[string, "phone" | "email" | undefined, string]>([
    ["+86 138-0013-8000", "phone", "13800138000"],
    ["0086 13800138000", "phone", "13800138000"],
    ["８６１３８００１３８０００", "phone", "13800138000"],
    ["013800138000", "phone", "13800138000"],
    ["  13800138000  ", undefined, "13800138000"],
    [" Ana@Example.COM ", undefined, "ana@example.com"],
    ["Ana@Example.com", "email", "ana@example.com"],
    ["ANA.EXAMPLE.COM", "email", "ana.example.com"],
    ["no digits here", "phone", "no digits here"],
    ["", "phone", ""],
  ])("%j as %s → %j", (input, kind, expected) => {
    expect(normalizeAccountIdentifier(input, kind)).toBe(expected);
  });
});

describe("checkIdentifier", () => {
  it.each([
    ["", "phone", { code: "empty" }],
    ["1380013800", "phone", { code: "phoneLength", length: 10 }],
    ["138001380001", "phone", { code: "phoneLength", length: 12 }],
    ["23800138000", "phone", { code: "phonePrefix" }],
    ["13800138000", "phone", null],
    ["ana@example", "email", { code: "emailFormat" }],
    ["ana.example.com", "email", { code: "emailFormat" }],
    ["ana@example.com", "email", null],
  ] as const)("%j (%s) → %j", (identifier, kind, expected) => {
    expect(checkIdentifier(identifier, kind)).toEqual(expected);
  });

  it.each([
    ["a@b.c", "email"],
    ["13800138000", "phone"],
  ])("kind of %j is %s", (identifier, kind) => {
    expect(identifierKindOf(identifier)).toBe(kind);
  });
});

describe("normalizeVerificationCode", () => {
  it.each([
    ["１２３４５６", "123456"],
    [" 12-34 56 78", "123456"],
    ["abc", ""],
    ["12 3", "123"],
  ])("%j → %j", (input, expected) => {
    expect(normalizeVerificationCode(input)).toBe(expected);
  });
});

describe("development code", () => {
  it.each([
    [{ apiBase: "http://127.0.0.1:8787", devMode: true }, "246810", true],
    [{ apiBase: "http://localhost:8787", devMode: true }, "246810", true],
    [{ apiBase: "http://127.0.0.1:8787", devMode: false }, "246810", false],
    [{ apiBase: "https://localhost.example.com", devMode: true }, "246810", false],
    [{ apiBase: "https://account.example.com/127.0.0.1", devMode: true }, "246810", false],
    [{ apiBase: "http://127.0.0.1:8787", devMode: true }, null, false],
  ])("%j with test code %j → %s", (state, code, allowed) => {
    expect(devCodeAllowed(state, code)).toBe(allowed);
  });
});

describe("captcha geometry", () => {
  it.each([
    [-40, 0],
    [0, 0],
    [120.4, 120.4],
    [286, 286],
    [900, 286],
    [Number.NaN, 0],
  ])("offset of a drag by %d is %d", (delta, offset) => {
    expect(clampOffset(delta)).toBe(offset);
  });

  it.each([
    [900, 292],
    [0, 6],
    [100.6, 107],
  ])("an offset of %d answers userX %d", (offset, userX) => {
    expect(userXFor(offset)).toBe(userX);
  });

  it.each([
    [1, "#1e1b4b"],
    [6, "#172554"],
    [7, "#1e1b4b"],
    [8, "#0f172a"],
    [0, "#172554"],
  ])("theme %d starts its gradient with %s", (theme, first) => {
    expect(paletteFor(theme)[0]).toBe(first);
  });

  it("places the seven light spots by the theme", () => {
    const spots = lightSpots(2);
    expect(spots).toHaveLength(7);
    expect(spots[0]).toEqual({ x: 58, y: 38, radius: 24 });
    expect(spots[6]).toEqual({ x: (6 * 49 + 58) % 332, y: (6 * 37 + 38) % 160, radius: 24 + (48 % 36) });
  });

  it("draws grid lines every 32 pixels from 18", () => {
    expect(gridLines(160)).toEqual([18, 50, 82, 114, 146]);
  });

  it("trajectory points are whole numbers", () => {
    expect(trajectoryPoint(10.6, 200.2, 15.5)).toEqual({ x: 11, y: 200, t: 16 });
    expect(secondsText(1234)).toBe("1.2");
  });

  it("traces a closed piece of the right extent", () => {
    const xs: number[] = [];
    const ys: number[] = [];
    const calls: string[] = [];
    const sink = {
      moveTo: (x: number, y: number) => (calls.push("move"), xs.push(x), ys.push(y)),
      lineTo: (x: number, y: number) => (calls.push("line"), xs.push(x), ys.push(y)),
      arc: (x: number, y: number, r: number) => (calls.push("arc"), xs.push(x - r, x + r), ys.push(y - r, y + r)),
      closePath: () => calls.push("close"),
    };
    tracePiece(sink, 100, 50);
    expect(calls.filter((call) => call === "arc")).toHaveLength(3);
    expect(calls.at(-1)).toBe("close");
    expect(Math.min(...xs)).toBe(100);
    expect(Math.max(...xs)).toBe(147); // the right knob
    expect(Math.min(...ys)).toBe(43); // the top knob
  });
});

describe("feedback rules", () => {
  it.each([
    ["abc", "long enough details", "titleTooShort"],
    ["    abc", "long enough details", "titleTooShort"],
    ["abcd", "too short", "bodyTooShort"],
    ["abcd", "  123456789  ", "bodyTooShort"],
    ["abcd", "1234567890", null],
  ])("title %j, details %j → %s", (title, body, problem) => {
    expect(checkFeedback(title, body)).toBe(problem);
  });

  it.each([
    ["反馈过于频繁，请等待 30 秒后再试", 30],
    ["Too many requests, please wait 45s", 45],
    ["please WAIT 12 s", 12],
    ["请等待30秒", 30],
    ["server error 500", null],
    ["wait a moment", null],
  ])("%j asks for %s seconds", (text, seconds) => {
    expect(cooldownFromError(text)).toBe(seconds);
  });
});

describe("GitHub sign-in", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  interface Scripted extends GithubSignInDeps {
    opened: string[];
    applied: string[][];
    polls: number;
  }

  function deps(sessionReply: unknown, pollReplies: (() => unknown)[]): Scripted {
    const scripted: Scripted = {
      apiBase: "http://127.0.0.1:1/",
      opened: [],
      applied: [],
      polls: 0,
      fetch: async (input) => {
        if (input.endsWith("/v1/auth/oauth/session")) return new Response(JSON.stringify(sessionReply), { status: 200 });
        const next = pollReplies[Math.min(scripted.polls, pollReplies.length - 1)]!;
        scripted.polls += 1;
        const reply = next();
        if (reply instanceof Response) return reply;
        return new Response(JSON.stringify(reply), { status: 200 });
      },
      openUrl: async (url) => void scripted.opened.push(url),
      applyTokens: async (access, refresh) => void scripted.applied.push([access, refresh]),
      now: () => Date.now(),
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    };
    return scripted;
  }

  const session = { ok: true, session_id: "s1", auth_url: "https://github.example/authorize?s=1" };

  it("polls until completion and applies the tokens once", async () => {
    const d = deps(session, [
      () => ({ status: "pending" }),
      () => new Response("busy", { status: 503 }),
      () => ({ status: "completed", access_token: "A", refresh_token: "R", user: { nickname: "octo" } }),
    ]);
    const handle = startGithubSignIn(d);
    await expect(handle.opened).resolves.toEqual({ ok: true });
    expect(d.opened).toEqual(["https://github.example/authorize?s=1"]);
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_INTERVAL_MS * 3);
    await expect(handle.outcome).resolves.toEqual({ kind: "signedIn", nickname: "octo" });
    expect(d.applied).toEqual([["A", "R"]]);
    expect(d.polls).toBe(3);
  });

  it("a cancelled wait applies nothing even when completion arrives later", async () => {
    const d = deps(session, [() => ({ status: "pending" }), () => ({ status: "completed", access_token: "A", refresh_token: "R" })]);
    const handle = startGithubSignIn(d);
    await handle.opened;
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_INTERVAL_MS);
    handle.cancel();
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_INTERVAL_MS * 5);
    await expect(handle.outcome).resolves.toEqual({ kind: "cancelled" });
    expect(d.applied).toEqual([]);
    expect(d.polls).toBe(1);
  });

  it("stops with the service's error", async () => {
    const handle = startGithubSignIn(deps(session, [() => ({ status: "error", error: "denied by user" })]));
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_INTERVAL_MS);
    await expect(handle.outcome).resolves.toEqual({ kind: "failed", error: "denied by user" });
  });

  it("times out after five minutes of pending answers", async () => {
    const d = deps(session, [() => ({ status: "pending" })]);
    const handle = startGithubSignIn(d);
    await vi.advanceTimersByTimeAsync(OAUTH_TIMEOUT_MS + OAUTH_POLL_INTERVAL_MS);
    await expect(handle.outcome).resolves.toEqual({ kind: "timedOut" });
    expect(d.polls).toBe(Math.floor(OAUTH_TIMEOUT_MS / OAUTH_POLL_INTERVAL_MS) - 1);
  });

  it.each([
    [{ ok: false, error: "provider disabled" }, "provider disabled"],
    [{ ok: true }, "Failed to create OAuth session"],
    [{ ok: true, session_id: "s", auth_url: "javascript:alert(1)" }, "Failed to create OAuth session"],
  ])("a session reply %j fails with %j and opens the service's own page", async (reply, error) => {
    const d = deps(reply, [() => ({ status: "pending" })]);
    const handle = startGithubSignIn(d);
    await expect(handle.opened).resolves.toEqual({ ok: false, error });
    await expect(handle.outcome).resolves.toEqual({ kind: "failed", error });
    expect(d.opened).toEqual(["http://127.0.0.1:1/v1/auth/github"]);
    expect(d.polls).toBe(0);
  });
});
