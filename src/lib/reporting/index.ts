// Usage statistics, crash reports and the update check for this page. One event queue per window;
// `installReporting` wires the timers and error handlers once.

import { accountGetState, accountReportCrash, accountReportStats } from "../backend";
import { getShell } from "../shell/shellBridge";
import type { UsageEvent } from "../../types";
import { PUBLIC_ACCOUNT_API_BASE } from "./addresses";
import { sendCrashReport, uncaughtExceptionReport, unhandledRejectionReport } from "./crashReports";
import { createEventQueue, type TrackOptions } from "./eventQueue";
import { checkAppUpdateWith, type AppUpdateStatus } from "./updateCheck";

export * from "./addresses";
export { createEventQueue } from "./eventQueue";
export type { EventQueueDeps, TrackOptions } from "./eventQueue";
export { uncaughtExceptionReport, unhandledRejectionReport, sendCrashReport } from "./crashReports";
export { checkAppUpdateWith, isNewerVersion, updateDownloadAddress } from "./updateCheck";
export type { AppUpdateStatus } from "./updateCheck";
export { redactLocalPaths, redactProperties } from "./pathPrivacy";

const FLUSH_INTERVAL_MS = 60_000;

declare global {
  interface Window {
    __LANTERNFLY_API_BASE__?: string;
  }
}

function directStatsAddress(): string {
  const configured = typeof window !== "undefined" ? window.__LANTERNFLY_API_BASE__ : undefined;
  const base = typeof configured === "string" && configured.trim() !== "" ? configured.trim() : PUBLIC_ACCOUNT_API_BASE;
  return `${base.replace(/\/+$/, "")}/v1/stat/batch`;
}

const pageQueue = createEventQueue({
  reportStats: (events: UsageEvent[]) => accountReportStats(events),
  postDirect: (events: UsageEvent[]) =>
    globalThis.fetch(directStatsAddress(), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ events }),
      keepalive: true,
    }),
  now: () => Date.now(),
});

/** Queues one usage event; never throws. Paths in the properties are cut to their last component. */
export function trackEvent(eventName: string, properties: Record<string, unknown> = {}, options: TrackOptions = {}): void {
  pageQueue.track(eventName, properties, options);
}

/** Sends the waiting events; never throws. */
export function flushEvents(): Promise<void> {
  return pageQueue.flush();
}

/** The waiting events of this page (oldest first); for diagnostics and tests. */
export function pendingEvents(): UsageEvent[] {
  return pageQueue.pending();
}

let installed = false;

/** Starts the periodic flush, the crash handlers and queues `app_launch`; only the first call acts. */
export function installReporting(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.setInterval(() => void flushEvents(), FLUSH_INTERVAL_MS);
  window.addEventListener("beforeunload", () => void flushEvents());
  window.addEventListener("error", (event: ErrorEvent) => {
    void sendCrashReport(
      uncaughtExceptionReport(
        { error: event.error, message: event.message, filename: event.filename, lineno: event.lineno, colno: event.colno },
        Date.now(),
      ),
      accountReportCrash,
    );
  });
  window.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    void sendCrashReport(unhandledRejectionReport(event.reason, Date.now()), accountReportCrash);
  });
  trackEvent("app_launch", {
    referrer: typeof document !== "undefined" ? document.referrer || "" : "",
    screen_width: window.innerWidth,
    screen_height: window.innerHeight,
  });
}

/** Whether a newer client exists; never throws (a failed check is "no update"). */
export function checkAppUpdate(): Promise<AppUpdateStatus> {
  const shell = getShell();
  return checkAppUpdateWith({
    getState: accountGetState,
    fetch: (input, init) => (shell ? shell.http.fetch(input, init) : globalThis.fetch(input, init)),
    pageHostname: () => (typeof window !== "undefined" ? window.location.hostname : ""),
  });
}
