// Work that the first screen does not need runs once the page has nothing else to do, so it never
// delays what the user sees first.

const LATEST_MS = 3000;

type IdleWindow = Window & {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number;
};

/** Runs `task` when the page is idle (at the latest after a few seconds); never throws into it. */
export function whenIdle(task: () => void): void {
  const run = () => {
    try {
      task();
    } catch (error) {
      console.warn("Deferred work failed:", error);
    }
  };
  const host = typeof window === "undefined" ? undefined : (window as IdleWindow);
  if (host?.requestIdleCallback) host.requestIdleCallback(run, { timeout: LATEST_MS });
  else setTimeout(run, 200);
}
