// Work that the first screen does not need runs once the page has painted and has nothing else to
// do, so it never delays what the user sees first.

const LATEST_MS = 3000;
const QUIET_MS = 200;

type IdleWindow = Window & {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number;
};

/**
 * Runs `task` after the next frame has painted, when the page is idle, and at the latest after a
 * few seconds (a hidden window paints no frames); never throws into the caller.
 */
export function whenIdle(task: () => void): void {
  let ran = false;
  const run = () => {
    if (ran) return;
    ran = true;
    try {
      task();
    } catch (error) {
      console.warn("Deferred work failed:", error);
    }
  };
  const host = typeof window === "undefined" ? undefined : (window as IdleWindow);
  setTimeout(run, LATEST_MS);
  if (!host?.requestAnimationFrame) return;
  // A frame's callbacks run before it paints; a task queued from one runs after the paint. The web
  // view has no idle callbacks, so there a short quiet spell stands in for them.
  host.requestAnimationFrame(() =>
    setTimeout(() => {
      if (host.requestIdleCallback) host.requestIdleCallback(run, { timeout: LATEST_MS });
      else setTimeout(run, QUIET_MS);
    }, 0),
  );
}
