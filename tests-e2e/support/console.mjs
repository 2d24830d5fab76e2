// Keeps a page's console lines and uncaught errors where a test can read them: the application's
// own output does not reach the driver, so a road that fails for a reason only the page knows
// attaches these lines to its error.

const INSTALL = `
  if (!window.__lanternflyConsole) {
    const lines = (window.__lanternflyConsole = []);
    const text = (value) => {
      if (value instanceof Error) return value.stack || String(value);
      if (typeof value === "string") return value;
      try { return JSON.stringify(value); } catch { return String(value); }
    };
    for (const level of ["log", "info", "warn", "error"]) {
      const original = console[level].bind(console);
      console[level] = (...values) => {
        lines.push(level + ": " + values.map(text).join(" "));
        original(...values);
      };
    }
    window.addEventListener("error", (event) => lines.push("uncaught: " + event.message));
    window.addEventListener("unhandledrejection", (event) => lines.push("unhandled rejection: " + text(event.reason)));
  }`;

/** Starts keeping the console of the session's current window (once per page). */
export async function recordConsole(session) {
  await session.execute(INSTALL);
}

/** The kept lines of the current window, or a note why there are none. */
export async function recordedConsole(session) {
  try {
    const lines = await session.execute("return window.__lanternflyConsole ?? null");
    return lines === null ? ["(the page was replaced since its console was recorded)"] : lines;
  } catch (error) {
    return [`(the page could not be asked: ${error.message})`];
  }
}

/** `error` with the kept console lines of the given windows appended to its message. */
export async function withWindowConsoles(session, error, handles) {
  const current = await session.windowHandle().catch(() => null);
  const parts = [];
  for (const [name, handle] of Object.entries(handles)) {
    await session.switchTo(handle).catch(() => undefined);
    parts.push(`--- ${name} window console ---`, ...(await recordedConsole(session)));
  }
  if (current) await session.switchTo(current).catch(() => undefined);
  return new Error(`${error.message}\n${parts.join("\n")}`, { cause: error });
}
