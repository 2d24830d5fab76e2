// Starts the built application under WebKitWebDriver in automation mode, with a fresh home and
// XDG folders and a recording stand-in for xdg-open first on PATH, and stops all of it again.

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readlinkSync, realpathSync, existsSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Session, waitFor } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const appBinary = process.env.LANTERNFLY_APP ?? join(repoRoot, "build/backend/lanternfly");

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// True once the page's own first render is in the window. The main window shows a frame of its
// home page first (prerendered at build time, or kept from the last start) whose controls do
// nothing until that render replaces it; a road acts on the page after.
export const PAGE_RENDERED =
  "(() => { const root = document.getElementById('root'); return document.readyState === 'complete' && !!root && root.childElementCount > 0 && !root.hasAttribute('data-first-frame'); })()";

export function waitForPageRendered(session, what = "the page's first render") {
  return waitFor(() => session.execute(`return ${PAGE_RENDERED}`), { timeoutMs: 30_000, what });
}

// `home` reuses the folders of an earlier launch (kept with `keepHome`), to see what persists.
// `binary` and `args` start another WebKitGTK program the same way (the benches' bare window).
export async function launchApp({ home = undefined, keepHome = false, binary = appBinary, args = ["--automation"], browserName = "lanternfly" } = {}) {
  if (!existsSync(binary)) throw new Error(`the application is not built: ${binary}`);
  home ??= mkdtempSync(join(tmpdir(), "lanternfly-e2e-"));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_STATE_HOME: join(home, "state"),
    PATH: `${join(here, "../stand-ins")}:${process.env.PATH}`,
    LANTERNFLY_OPENER_LOG: join(home, "opened.log"),
    // Under Xvfb the only OpenGL is Mesa's software rasteriser, and WebKit's GPU painting threads
    // on it crashed the web process once mid-road on a loaded two-processor run (a fault in
    // swrast_dri.so). The windows under test paint with WebKit's own CPU painter instead, which is
    // what such a machine can do well.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: "1",
  };
  for (const folder of ["data", "config", "cache", "state"]) mkdirSync(join(home, folder), { recursive: true });

  const port = await freePort();
  // Its own process group, so the driver and the application it starts are stopped together.
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  driver.stdout.on("data", (chunk) => (log += chunk));
  driver.stderr.on("data", (chunk) => (log += chunk));
  const base = `http://127.0.0.1:${port}`;
  // Processes of the driver's group other than the driver: the application and WebKit's helpers.
  const others = () => {
    try {
      return execFileSync("pgrep", ["-g", String(driver.pid)], { encoding: "utf8", timeout: 2000 })
        .split("\n")
        .filter((pid) => pid && Number(pid) !== driver.pid);
    } catch {
      return [];
    }
  };
  // The application's own process among them (not WebKit's helpers), by its executable.
  const applicationPid = () =>
    others().find((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === realpathSync(binary);
      } catch {
        return false;
      }
    });
  const stop = async (session) => {
    if (session) {
      await session.close().catch(() => undefined);
      // Ending the session closes the window; the application then ends by itself and WebKit
      // writes out its storage. Only what is still running after a while is killed.
      await waitFor(() => others().length === 0, { timeoutMs: 5000, what: "the application to end" }).catch(
        () => undefined,
      );
    }
    try {
      process.kill(-driver.pid, "SIGTERM");
    } catch {}
    await Promise.race([
      new Promise((done) => (driver.exitCode !== null ? done() : driver.once("exit", done))),
      new Promise((done) => setTimeout(done, 3000)),
    ]);
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {}
    if (!keepHome) rmSync(home, { recursive: true, force: true });
  };

  try {
    await waitFor(() => fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) }).then((r) => r.ok), {
      timeoutMs: 10_000,
      what: "WebKitWebDriver to listen",
    });
    const session = await Session.create(base, {
      alwaysMatch: {
        browserName,
        "webkitgtk:browserOptions": { binary, args },
      },
    });
    if (browserName === "lanternfly") {
      await waitForPageRendered(session);
      // A road that navigates to one of the application's pages acts on it once it has rendered.
      const navigate = session.navigate.bind(session);
      session.navigate = async (url) => {
        await navigate(url);
        if (url.startsWith("lanternfly://app/")) await waitForPageRendered(session);
      };
    }
    return {
      session,
      home,
      env,
      driverLog: () => log,
      // The program's process and WebKit's helper processes (web, network), by process id.
      processes: () => others().map(Number),
      applicationPid: () => Number(applicationPid()),
      openedUrls: () => {
        const file = env.LANTERNFLY_OPENER_LOG;
        return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
      },
      stop: () => stop(session),
      // SIGKILL to the application alone, as a crash or a power cut would end it: nothing of its
      // own runs after it. Then the driver and what is left of the window go.
      kill: async () => {
        const pid = applicationPid();
        if (!pid) throw new Error("the application process was not found");
        process.kill(Number(pid), "SIGKILL");
        await waitFor(() => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.startsWith("Z"), {
          what: "the killed application to be gone",
        });
        await stop();
      },
    };
  } catch (error) {
    await stop();
    throw new Error(`${error.message}\n--- driver log ---\n${log}`);
  }
}

// Whether the session's Secret Service has an unlocked default collection. Commands that store a
// key wait on an unlock prompt otherwise, which nobody answers under Xvfb; scripts/test-suites.sh
// unlocks a keyring first.
export function keyringUnlocked() {
  try {
    const answer = execFileSync(
      "gdbus",
      ["call", "--session", "--timeout", "3", "--dest", "org.freedesktop.secrets",
       "--object-path", "/org/freedesktop/secrets/aliases/default",
       "--method", "org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection", "Locked"],
      { encoding: "utf8", timeout: 5000, stdio: ["ignore", "pipe", "ignore"] },
    );
    return answer.includes("<false>");
  } catch {
    return false;
  }
}

// Whether the application's entries in the Secret Service hold `secret`, as secret-tool lists them.
export function keyringHas(secret) {
  try {
    const out = execFileSync("secret-tool", ["search", "--all", "service", "com.lanternfly.app"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    return out.includes(secret);
  } catch (error) {
    return `${error.stdout ?? ""}${error.stderr ?? ""}`.includes(secret);
  }
}

/**
 * Removes every entry the application keeps in the session's Secret Service (keys, account
 * tokens). The window roads share one keyring, so a road that starts as a new user clears what an
 * earlier road stored, such as a signed-in session.
 */
export function clearKeyring() {
  try {
    execFileSync("secret-tool", ["clear", "service", "com.lanternfly.app"], { stdio: "ignore", timeout: 10_000 });
  } catch {
    // It exits 1 when there was nothing to clear; the search below tells.
  }
  if (execFileSync("secret-tool", ["search", "--all", "service", "com.lanternfly.app"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"], timeout: 10_000 }).trim() !== "") {
    throw new Error("the keyring still holds the application's entries");
  }
}

export const KEYRING_NEEDED =
  "these tests store keys and need an unlocked Secret Service; run them through scripts/test-suites.sh";
