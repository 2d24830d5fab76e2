// Shared by the rendering-kit checks and benchmarks: builds the kit page, serves it, and gives a
// Chromium page a shell whose commands run in the real back end (build/backend/lanternfly-invoke)
// against throwaway XDG folders and a small fixture source tree.

import { execFile, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import { serveFolder } from "../support/static-server.mjs";

export const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
export const CHROMIUM = process.env.LANTERNFLY_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
const INVOKE = process.env.LANTERNFLY_INVOKE ?? join(root, "build", "backend", "lanternfly-invoke");

/** Builds the application's page as it ships (with its first frame) and serves it on 127.0.0.1. */
export async function serveBuiltPage(prefix = "lanternfly-page-") {
  const outDir = mkdtempSync(join(tmpdir(), prefix));
  try {
    await build({ root, logLevel: "warn", build: { outDir, emptyOutDir: true } });
    execFileSync(process.execPath, [join(root, "scripts/build-first-frame.mjs"), outDir], { stdio: "inherit" });
    const server = await serveFolder(outDir);
    return {
      base: `http://127.0.0.1:${server.address().port}/`,
      close() {
        server.close();
        rmSync(outDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    rmSync(outDir, { recursive: true, force: true });
    throw error;
  }
}

/** Builds tests-e2e/browser/kit into a temporary folder and serves it on 127.0.0.1. */
export async function serveKit() {
  const outDir = mkdtempSync(join(tmpdir(), "lanternfly-kit-"));
  await build({ root: join(root, "tests-e2e", "browser", "kit"), configFile: false, plugins: [react()], base: "./", logLevel: "warn", build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 8192 } });
  const server = await serveFolder(outDir);
  return {
    base: `http://127.0.0.1:${server.address().port}/index.html`,
    close() {
      server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

export const FIXTURE_FILES = {
  "src/lib.rs": [
    "pub fn greet(name: &str) -> String {",
    '    format!("hi {name}")',
    "}",
    "",
    "/// Parses the command line.",
    "pub fn parse(args: &[String]) -> Option<&str> {",
    "    let first = args.get(1)?;",
    "    if first.is_empty() {",
    "        return None;",
    "    }",
    "    let trimmed = first.trim();",
    "    Some(trimmed)",
    "}",
    "",
  ].join("\n"),
  "src/main.rs": "fn main() {\n    println!(\"{}\", lib::greet(\"you\"));\n}\n",
  "docs/guide.md": "# Guide\n",
  "README.md": "# Kit fixture\n",
};

/**
 * Throwaway home, XDG folders and fixture tree; `dataDirectory` is the back end's data directory there,
 * `env` the environment its commands run in, `invoke` runs one command in the real back end.
 */
export function realBackend() {
  const base = mkdtempSync(join(tmpdir(), "lanternfly-kit-backend-"));
  const home = join(base, "home");
  const env = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    LANG: "C.UTF-8",
    HOME: home,
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_STATE_HOME: join(home, ".local", "state"),
    GIT_CONFIG_NOSYSTEM: "1",
  };
  for (const folder of [env.XDG_DATA_HOME, env.XDG_CONFIG_HOME, env.XDG_CACHE_HOME, env.XDG_STATE_HOME]) mkdirSync(folder, { recursive: true });
  const tree = join(base, "tree");
  for (const [path, text] of Object.entries(FIXTURE_FILES)) {
    mkdirSync(dirname(join(tree, path)), { recursive: true });
    writeFileSync(join(tree, path), text);
  }
  const calls = [];
  const invoke = (command, args) => {
    calls.push({ command, args });
    if (command.startsWith("store:")) return Promise.resolve(null);
    return new Promise((resolvePromise, reject) => {
      const child = execFile(INVOKE, [command, "-"], { env, timeout: 60_000, maxBuffer: 64 * 1024 * 1024, encoding: "utf8" }, (error, stdout) => {
        const text = stdout.trim();
        if (!error) return resolvePromise(text === "" ? null : JSON.parse(text));
        reject(error.code === 1 && text !== "" ? text : `${command}: lanternfly-invoke failed: ${error.message}`);
      });
      child.stdin?.end(JSON.stringify(args ?? {}));
    });
  };
  const dataDirectory = join(env.XDG_DATA_HOME, "Lanternfly");
  return { tree, dataDirectory, env, calls, invoke, cleanup: () => rmSync(base, { recursive: true, force: true }) };
}

/**
 * Installs window.__LANTERNFLY__ in every page of `context`: commands go to the real back end
 * (recorded in `backend.calls`), links to the system opener are recorded in `opened`.
 */
export async function installShell(context, backend, opened = []) {
  await context.exposeBinding("__kitInvoke", (_source, command, args) => backend.invoke(command, args));
  await context.exposeBinding("__kitOpen", (_source, url) => void opened.push(url));
  await context.addInitScript(() => {
    const noop = () => Promise.resolve();
    window.__LANTERNFLY__ = {
      invoke: (command, args) => window.__kitInvoke(command, args ?? {}),
      opener: { openUrl: (url) => window.__kitOpen(url), openPath: noop },
      window: { currentLabel: "main", create: noop, list: () => Promise.resolve(["main"]), show: noop, focus: noop, unminimize: noop },
      event: { emit: noop, emitTo: noop, listen: () => Promise.resolve(() => {}) },
      dialog: { openFolder: () => Promise.resolve(null), message: noop, confirm: () => Promise.resolve(false) },
      // Store writes are commands too: they reach the same call record.
      store: {
        get: () => Promise.resolve(null),
        set: (file, key) => window.__kitInvoke("store:set", { file, key }),
        delete: () => Promise.resolve(false),
        save: (file) => window.__kitInvoke("store:save", { file }),
      },
      http: { fetch: (...args) => fetch(...args) },
    };
  });
  return opened;
}
