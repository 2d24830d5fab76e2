// Sign-in through GitHub in the system browser: the page asks the account service for a session,
// opens its authorisation page and polls the session until it completes, fails, times out or the
// user stops waiting. A cancelled wait never applies tokens, even when the answer arrives later.

import { isWebAddress } from "../reporting/addresses";

export const OAUTH_POLL_INTERVAL_MS = 1500;
export const OAUTH_TIMEOUT_MS = 5 * 60_000;

export interface GithubSignInDeps {
  apiBase: string;
  fetch(input: string, init?: RequestInit): Promise<Response>;
  /** Opens a web address in the system browser. */
  openUrl(url: string): Promise<void>;
  applyTokens(accessToken: string, refreshToken: string): Promise<void>;
  now(): number;
  sleep(ms: number): Promise<void>;
}

type GithubSignInOutcome =
  | { kind: "signedIn"; nickname: string }
  | { kind: "failed"; error: string }
  | { kind: "timedOut" }
  | { kind: "cancelled" };

export interface GithubSignInHandle {
  /** Resolves once the session was created and its page opened (or creating it failed). */
  opened: Promise<{ ok: true } | { ok: false; error: string }>;
  outcome: Promise<GithubSignInOutcome>;
  cancel(): void;
}

function trimBase(base: string): string {
  return base.trim().replace(/\/+$/, "");
}

async function readJson(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = await response.json();
    return value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

export function startGithubSignIn(deps: GithubSignInDeps): GithubSignInHandle {
  const base = trimBase(deps.apiBase);
  let cancelled = false;
  let resolveOpened: (value: { ok: true } | { ok: false; error: string }) => void = () => undefined;
  const opened = new Promise<{ ok: true } | { ok: false; error: string }>((resolve) => (resolveOpened = resolve));

  const outcome = (async (): Promise<GithubSignInOutcome> => {
    let sessionId: string;
    try {
      const response = await deps.fetch(`${base}/v1/auth/oauth/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Accept: "application/json" },
        body: JSON.stringify({ provider: "github" }),
      });
      const reply = await readJson(response);
      const id = text(reply.session_id);
      if (reply.ok !== true || id === undefined) throw new Error(text(reply.error) ?? "Failed to create OAuth session");
      if (!isWebAddress(reply.auth_url)) throw new Error("Failed to create OAuth session");
      sessionId = id;
      await deps.openUrl(String(reply.auth_url).trim());
    } catch (cause) {
      const error = cause instanceof Error && cause.message ? cause.message : String(cause);
      // The service's own sign-in page is the fallback; it is a web address built from our base.
      void deps.openUrl(`${base}/v1/auth/github`).catch(() => undefined);
      resolveOpened({ ok: false, error });
      return { kind: "failed", error };
    }
    resolveOpened({ ok: true });

    const startedAt = deps.now();
    while (!cancelled) {
      await deps.sleep(OAUTH_POLL_INTERVAL_MS);
      if (cancelled) break;
      if (deps.now() - startedAt >= OAUTH_TIMEOUT_MS) return { kind: "timedOut" };
      let reply: Record<string, unknown>;
      try {
        const response = await deps.fetch(`${base}/v1/auth/oauth/session/${encodeURIComponent(sessionId)}`, {
          method: "GET",
          headers: { Accept: "application/json" },
        });
        if (!response.ok) continue;
        reply = await readJson(response);
      } catch {
        continue;
      }
      if (cancelled) break;
      if (reply.status === "completed") {
        const access = text(reply.access_token);
        const refresh = text(reply.refresh_token);
        if (access === undefined || refresh === undefined) continue;
        await deps.applyTokens(access, refresh);
        const user = reply.user as Record<string, unknown> | undefined;
        return { kind: "signedIn", nickname: text(user?.nickname) ?? text(reply.nickname) ?? "Developer" };
      }
      if (reply.status === "error") return { kind: "failed", error: text(reply.error) ?? "GitHub 授权失败。" };
    }
    return { kind: "cancelled" };
  })();

  return {
    opened,
    outcome,
    cancel: () => {
      cancelled = true;
    },
  };
}
