import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountState, UsageEvent } from "../../types";
import { isLocalAccountService, isWebAddress, LOCAL_DEV_API_BASE, PUBLIC_ACCOUNT_API_BASE, WEBSITE_URL } from "./addresses";
import { sendCrashReport, uncaughtExceptionReport, unhandledRejectionReport } from "./crashReports";
import { createEventQueue, type EventQueueDeps } from "./eventQueue";
import { redactLocalPaths, redactProperties } from "./pathPrivacy";
import { checkAppUpdateWith, isNewerVersion, updateDownloadAddress } from "./updateCheck";

const START = Date.UTC(2026, 0, 2, 3, 4, 5, 678);

interface Harness extends EventQueueDeps {
  statsCalls: UsageEvent[][];
  directCalls: UsageEvent[][];
}

/** Queue dependencies whose outcome each test chooses; the clock is vitest's fake one. */
function harness(outcome: { stats: "ok" | "fail"; direct: "ok" | "fail" }): Harness {
  const statsCalls: UsageEvent[][] = [];
  const directCalls: UsageEvent[][] = [];
  return {
    statsCalls,
    directCalls,
    reportStats: async (events) => {
      statsCalls.push(events);
      if (outcome.stats === "fail") throw new Error("account service unreachable");
      return { ok: true };
    },
    postDirect: async (events) => {
      directCalls.push(events);
      if (outcome.direct === "fail") throw new TypeError("Failed to fetch");
      return new Response(null, { status: 503 });
    },
    now: () => Date.now(),
  };
}

const names = (events: UsageEvent[]) => events.map((event) => event.event_name);
const numbered = (prefix: string, count: number) => Array.from({ length: count }, (_, index) => `${prefix}${index + 1}`);

describe("usage event queue", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    { queued: 9, instantLast: false, flushed: 0 },
    { queued: 10, instantLast: false, flushed: 1 },
    { queued: 1, instantLast: true, flushed: 1 },
    { queued: 3, instantLast: true, flushed: 1 },
  ])("$queued events (last instant: $instantLast) → $flushed flushes", async ({ queued, instantLast, flushed }) => {
    const deps = harness({ stats: "ok", direct: "ok" });
    const queue = createEventQueue(deps);
    for (let index = 1; index <= queued; index += 1) {
      queue.track(`e${index}`, { index }, { instant: instantLast && index === queued });
    }
    await vi.runAllTimersAsync();
    expect(deps.statsCalls).toHaveLength(flushed);
    if (flushed === 1) {
      expect(names(deps.statsCalls[0]!)).toEqual(numbered("e", queued));
      expect(queue.pending()).toEqual([]);
    } else {
      expect(queue.pending()).toHaveLength(queued);
    }
  });

  it("stamps each event with the queueing time in UTC with milliseconds", async () => {
    const queue = createEventQueue(harness({ stats: "ok", direct: "ok" }));
    queue.track("first");
    vi.advanceTimersByTime(1_234);
    queue.track("second", { bookId: "b1" });
    expect(queue.pending()).toEqual([
      { event_name: "first", properties: {}, timestamp: "2026-01-02T03:04:05.678Z" },
      { event_name: "second", properties: { bookId: "b1" }, timestamp: "2026-01-02T03:04:06.912Z" },
    ]);
  });

  it("falls back to the direct request when the command fails, and any completed request ends the batch", async () => {
    const deps = harness({ stats: "fail", direct: "ok" });
    const queue = createEventQueue(deps);
    for (const name of numbered("e", 4)) queue.track(name);
    await queue.flush();
    expect(deps.statsCalls).toHaveLength(1);
    expect(names(deps.directCalls[0]!)).toEqual(numbered("e", 4));
    expect(queue.pending()).toEqual([]);
  });

  it.each([
    { batch: 40, newer: 0, kept: [...numbered("b", 40).slice(10)] },
    { batch: 40, newer: 25, kept: [...numbered("b", 40).slice(15), ...numbered("n", 25)] },
    { batch: 5, newer: 2, kept: [...numbered("b", 5), ...numbered("n", 2)] },
  ])("a batch of $batch failing both ways with $newer newer events keeps the newest", async ({ batch, newer, kept }) => {
    const deps = harness({ stats: "fail", direct: "fail" });
    let releaseStats: () => void = () => undefined;
    // Holds the command until the newer events are queued, as a slow back end would.
    deps.reportStats = (events) => {
      deps.statsCalls.push(events);
      return new Promise((_, reject) => {
        releaseStats = () => reject(new Error("down"));
      });
    };
    // A large batch builds up only while earlier flushes are held; here the threshold is lifted so
    // the batch is exactly `batch` events long and the flush is started by hand.
    const queue = createEventQueue({ ...deps, flushThreshold: Number.POSITIVE_INFINITY });
    for (const name of numbered("b", batch)) queue.track(name);
    const flushing = queue.flush();
    for (const name of numbered("n", newer)) queue.track(name);
    releaseStats();
    await flushing;
    await vi.runAllTimersAsync();
    expect(names(queue.pending())).toEqual(kept);
    expect(queue.pending().length).toBeLessThanOrEqual(50);
  });

  it("overlapping flushes never send an event twice", async () => {
    const deps = harness({ stats: "ok", direct: "ok" });
    const queue = createEventQueue(deps);
    queue.track("a");
    queue.track("b");
    await Promise.all([queue.flush(), queue.flush(), queue.flush()]);
    expect(deps.statsCalls.map(names)).toEqual([["a", "b"]]);
  });

  it("an empty queue sends nothing", async () => {
    const deps = harness({ stats: "ok", direct: "ok" });
    await createEventQueue(deps).flush();
    expect(deps.statsCalls).toEqual([]);
    expect(deps.directCalls).toEqual([]);
  });

  it("absolute paths in properties leave as their last component", () => {
    const queue = createEventQueue(harness({ stats: "ok", direct: "ok" }));
    queue.track("project_scan_fail", { path: "/home/ana/src/lanternfly-demo", error: "cannot read /home/ana/src/demo/a.rs: denied" });
    queue.track("book_generation_success", { fullBookPath: "C:\\Users\\ana\\books\\demo\\full.md", completedChapters: 3 });
    expect(queue.pending().map((event) => event.properties)).toEqual([
      { path: "lanternfly-demo", error: "cannot read a.rs: denied" },
      { fullBookPath: "full.md", completedChapters: 3 },
    ]);
  });
});

describe("redactLocalPaths", () => {
  it.each([
    ["/home/ana/work/project", "project"],
    ["~/work/project/", "project"],
    ["D:\\code\\demo", "demo"],
    ["open /tmp/x/y.txt failed", "open y.txt failed"],
    ["see https://example.com/a/b for details", "see https://example.com/a/b for details"],
    ["owner/repo and src/main.rs", "owner/repo and src/main.rs"],
    ["demo-project", "demo-project"],
    ["", ""],
  ])("%j → %j", (input, expected) => {
    expect(redactLocalPaths(input)).toBe(expected);
  });

  it("walks arrays and objects and leaves numbers alone", () => {
    expect(redactProperties({ languages: ["Rust", "/x/y/z"], nested: { p: "/a/b" }, n: 4, ok: true })).toEqual({
      languages: ["Rust", "z"],
      nested: { p: "b" },
      n: 4,
      ok: true,
    });
  });
});

describe("crash reports", () => {
  const now = START;

  it.each([
    {
      name: "an Error with a stack",
      info: { error: Object.assign(new Error("boom"), { stack: "Error: boom\n at f (a.js:1:2)" }) },
      expected: { error_message: "boom", stack_trace: "Error: boom\n at f (a.js:1:2)" },
    },
    {
      name: "an event without an error object",
      info: { message: "Script error.", filename: "app.js", lineno: 12, colno: 7 },
      expected: { error_message: "Script error.", stack_trace: "app.js:12:7" },
    },
    {
      name: "nothing at all",
      info: {},
      expected: { error_message: "Unknown error", stack_trace: "unknown:0:0" },
    },
  ])("uncaught: $name", ({ info, expected }) => {
    expect(uncaughtExceptionReport(info, now)).toEqual({
      error_type: "uncaught_exception",
      created_at: "2026-01-02T03:04:05.678Z",
      ...expected,
    });
  });

  it.each([
    { name: "an Error", reason: Object.assign(new Error("nope"), { stack: "S" }), message: "nope", stack: "S" },
    { name: "a text", reason: "plain text", message: "plain text", stack: undefined },
    { name: "an empty text", reason: "", message: "Unhandled promise rejection", stack: undefined },
    { name: "undefined", reason: undefined, message: "Unhandled promise rejection", stack: undefined },
    { name: "a number", reason: 42, message: "42", stack: undefined },
  ])("rejection: $name", ({ reason, message, stack }) => {
    const report = unhandledRejectionReport(reason, now);
    expect(report.error_type).toBe("unhandled_rejection");
    expect(report.error_message).toBe(message);
    expect(report.stack_trace).toBe(stack);
    expect("stack_trace" in report).toBe(stack !== undefined);
  });

  it("a failing send is swallowed, synchronous throw or rejection alike", async () => {
    const report = unhandledRejectionReport("x", now);
    await expect(sendCrashReport(report, () => Promise.reject(new Error("down")))).resolves.toBeUndefined();
    await expect(
      sendCrashReport(report, () => {
        throw new Error("sync");
      }),
    ).resolves.toBeUndefined();
  });
});

describe("isNewerVersion", () => {
  it.each([
    ["v1.0.1", "1.0.0", true],
    ["1.0", "1.0.0", false],
    ["1.0.0", "1.0", false],
    ["1.10.0", "1.9.9", true],
    ["1.9.9", "1.10.0", false],
    ["2", "1.99.99", true],
    ["1.0.0", "1.0.0", false],
    ["v1.2.0-beta", "1.1.9", true],
    ["1.0.0.1", "1.0.0", true],
    ["1.x.3", "1.0.2", true],
    ["", "1.0.0", false],
  ])("%j against %j → %s", (candidate, current, expected) => {
    expect(isNewerVersion(candidate, current)).toBe(expected);
  });
});

describe("checkAppUpdateWith", () => {
  const state = (apiBase: string): AccountState => ({
    loggedIn: false,
    apiBase,
    user: null,
    officialBuild: true,
    devMode: false,
    reachable: true,
    connectError: null,
    connectFailure: null,
  });

  function fetchAnswering(status: number, body: unknown, seen: string[] = []) {
    return async (input: string, init?: RequestInit) => {
      seen.push(`${init?.method} ${input} ${new Headers(init?.headers).get("accept")}`);
      return new Response(JSON.stringify(body), { status });
    };
  }

  it.each([
    { name: "newer forced", status: 200, body: { version: "1.2.0", is_force: true, notes: "fixes", download_url: "https://d/x", pub_date: "2026-01-01", min_version: "1.1.0" },
      expected: { hasUpdate: true, isForce: true, version: "1.2.0", releaseNotes: "fixes", downloadUrl: "https://d/x", pubDate: "2026-01-01", minVersion: "1.1.0" } },
    { name: "same version forced", status: 200, body: { version: "1.0.0", is_force: true }, expected: { hasUpdate: false, isForce: true, version: "1.0.0" } },
    { name: "newer optional", status: 200, body: { version: "v1.0.1" }, expected: { hasUpdate: true, isForce: false, version: "v1.0.1" } },
    { name: "no version", status: 200, body: { is_force: true }, expected: { hasUpdate: false, isForce: false } },
    { name: "server error", status: 500, body: { version: "9.9.9", is_force: true }, expected: { hasUpdate: false, isForce: false } },
  ])("$name", async ({ status, body, expected }) => {
    const seen: string[] = [];
    const result = await checkAppUpdateWith({
      getState: async () => state("http://127.0.0.1:9999/"),
      fetch: fetchAnswering(status, body, seen),
      pageHostname: () => "app",
    });
    expect(result).toEqual(expect.objectContaining(expected));
    expect(result.hasUpdate).toBe(expected.hasUpdate);
    expect(seen).toEqual(["GET http://127.0.0.1:9999/v1/updater/latest application/json"]);
  });

  it.each([
    { host: "localhost", base: LOCAL_DEV_API_BASE },
    { host: "app.local", base: PUBLIC_ACCOUNT_API_BASE },
  ])("without an account state the page host $host picks $base", async ({ host, base }) => {
    const seen: string[] = [];
    await checkAppUpdateWith({
      getState: () => Promise.reject(new Error("no back end")),
      fetch: fetchAnswering(200, { version: "1.0.0" }, seen),
      pageHostname: () => host,
    });
    expect(seen[0]).toBe(`GET ${base}/v1/updater/latest application/json`);
  });

  it("a network failure or unreadable answer is no update", async () => {
    for (const fetch of [
      () => Promise.reject(new TypeError("Failed to fetch")),
      async () => new Response("<html>", { status: 200 }),
    ]) {
      await expect(
        checkAppUpdateWith({ getState: async () => state("http://x"), fetch, pageHostname: () => "" }),
      ).resolves.toEqual({ hasUpdate: false, isForce: false });
    }
  });

  it.each([
    [{ downloadUrl: "https://example.com/get" }, "https://example.com/get"],
    [{ downloadUrl: "javascript:alert(1)" }, `${WEBSITE_URL}/downloads/`],
    [{ downloadUrl: "file:///etc/passwd" }, `${WEBSITE_URL}/downloads/`],
    [{}, `${WEBSITE_URL}/downloads/`],
  ])("download address for %j is %s", (status, expected) => {
    expect(updateDownloadAddress(status)).toBe(expected);
  });
});

describe("addresses", () => {
  it.each([
    ["http://127.0.0.1:8787", true],
    ["http://localhost:3000/", true],
    ["http://[::1]:8787", true],
    ["https://LOCALHOST", true],
    ["https://localhost.evil.example", false],
    ["https://evil.example/127.0.0.1", false],
    ["https://127.0.0.1.evil.example", false],
    ["http://127.0.0.2", false],
    ["ftp://127.0.0.1", false],
    ["not a url", false],
    ["", false],
  ])("isLocalAccountService(%j) → %s", (address, expected) => {
    expect(isLocalAccountService(address)).toBe(expected);
  });

  it.each([
    ["https://github.com/login", true],
    ["http://127.0.0.1:1/x", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["lanternfly://app/index.html", false],
    [42, false],
  ])("isWebAddress(%j) → %s", (address, expected) => {
    expect(isWebAddress(address)).toBe(expected);
  });
});
