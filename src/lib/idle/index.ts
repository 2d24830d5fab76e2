// Work that the first screen does not need runs once the page has painted and has nothing else to
// do, so it never delays what the user sees first.

const LATEST_MS = 3000;
const QUIET_MS = 200;

type IdleWindow = Window & {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number;
};

/** Runs `task` once, keeping a failure to itself; later calls of the returned function do nothing. */
function once(task: () => void): () => void {
  let ran = false;
  return () => {
    if (ran) return;
    ran = true;
    try {
      task();
    } catch (error) {
      console.warn("Deferred work failed:", error);
    }
  };
}

const windowHost = (): IdleWindow | undefined => (typeof window === "undefined" ? undefined : (window as IdleWindow));

/**
 * Calls `then` right after the next frame has painted: a frame's callbacks run before it paints, a
 * task queued from one runs after the paint. A hidden window paints no frames, so callers also set
 * a latest time.
 */
function onNextPaintedFrame(then: () => void): void {
  windowHost()?.requestAnimationFrame?.(() => setTimeout(then, 0));
}

/** Runs `task` once the next frame has painted, so what the first screen shows comes first. */
export function afterPaint(task: () => void): void {
  const run = once(task);
  setTimeout(run, LATEST_MS);
  onNextPaintedFrame(run);
}

/**
 * Runs `task` after the next frame has painted, when the page is idle, and at the latest after a
 * few seconds; never throws into the caller. The web view has no idle callbacks, so there a short
 * quiet spell stands in for them.
 */
export function whenIdle(task: () => void): void {
  const run = once(task);
  setTimeout(run, LATEST_MS);
  onNextPaintedFrame(() => {
    const host = windowHost();
    if (host?.requestIdleCallback) host.requestIdleCallback(run, { timeout: LATEST_MS });
    else setTimeout(run, QUIET_MS);
  });
}
