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
import { startPrivateKeyring } from "../../src/testing/privateKeyring.mjs";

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
 * `env` the environment its commands run in, `invoke` runs one command in the real back end and
 * `answer` runs one as the window's bridge answers the page ({ok, value} or {ok, error, code, detail}).
 * Without `startKeyring()` the back end reaches no Secret Service: keys and sign-in tokens need it.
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
  const answer = (command, args) =>
    new Promise((resolvePromise, reject) => {
      if (command.startsWith("store:")) return resolvePromise({ ok: true, value: null });
      const child = execFile(INVOKE, ["--bridge-answer", command, "-"], { env, timeout: 60_000, encoding: "utf8" }, (error, stdout) => {
        try {
          resolvePromise(JSON.parse(stdout.trim()));
        } catch {
          reject(`${command}: ${error?.message ?? "no answer"}`);
        }
      });
      child.stdin?.end(JSON.stringify(args ?? {}));
    });
  let keyring;
  const dataDirectory = join(env.XDG_DATA_HOME, "Lanternfly");
  return {
    tree,
    dataDirectory,
    env,
    calls,
    invoke,
    answer,
    /** Gives the back end a private bus with an unlocked keyring of its own; throws when none comes up. */
    async startKeyring() {
      keyring = await startPrivateKeyring(base);
      if (!keyring) throw new Error("no private keyring: dbus-daemon and gnome-keyring-daemon are needed");
      env.DBUS_SESSION_BUS_ADDRESS = keyring.address;
    },
    cleanup: () => {
      keyring?.stop();
      rmSync(base, { recursive: true, force: true });
    },
  };
}

/**
 * Installs window.__LANTERNFLY__ in every page of `context` with the window's bridge answers from the
 * real back end (a failure keeps its code and facts), and opens the page in `language` and `theme`
 * with the first-start guide already seen.
 */
export async function installAnsweringShell(context, backend, language, theme) {
  await context.exposeBinding("__backendAnswer", (_source, command, args) => backend.answer(command, args));
  await context.addInitScript(
    ([chosenLanguage, chosenTheme]) => {
      localStorage.setItem("lnf_ui_language", chosenLanguage);
      localStorage.setItem("lnf_onboarding_completed_v1", "true");
      localStorage.setItem("lanternfly-theme", chosenTheme);
      const noop = () => Promise.resolve();
      const answer = (command, args) => window.__backendAnswer(command, args ?? {});
      window.__LANTERNFLY__ = {
        answer,
        invoke: (command, args) => answer(command, args).then((reply) => (reply.ok ? reply.value ?? undefined : Promise.reject(reply.error))),
        opener: { openUrl: noop, openPath: noop },
        window: { currentLabel: "main", create: noop, list: () => Promise.resolve(["main"]), show: noop, focus: noop, unminimize: noop },
        event: { emit: noop, emitTo: noop, listen: () => Promise.resolve(() => {}) },
        dialog: { openFolder: () => Promise.resolve(null), message: noop, confirm: () => Promise.resolve(false) },
        store: { get: () => Promise.resolve(null), set: noop, delete: () => Promise.resolve(false), save: noop },
        http: { fetch: (...args) => fetch(...args) },
      };
    },
    [language, theme],
  );
}

/** Points the back end's account client at `apiBase` (a stand-in service, or an address that fails). */
export async function useAccountService(backend, apiBase) {
  const reply = await backend.answer("account_set_api_base", { apiBase });
  if (!reply.ok) throw new Error(`account_set_api_base: ${reply.error}`);
}

/** Opens the built page at `base` and goes to one of the settings' tabs. */
export async function openSettingsTab(page, base, tab) {
  await page.goto(base);
  await page.locator(".nav-item").nth(2).click({ timeout: 20_000 });
  await page.getByTestId(`settings-tab-${tab}`).click({ timeout: 20_000 });
}

/** PASS/FAIL lines as checks run, and how many failed, for the checks that exit non-zero then. */
export function checkList() {
  let failed = 0;
  return {
    check(name, ok, detail = "") {
      if (!ok) failed++;
      console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ` — ${detail}` : ""}`);
    },
    get failed() {
      return failed;
    },
  };
}

/**
 * Photographs `page` as test-results/browser/<prefix>-<name>-<language>-<theme>.png; in English it
 * first checks that the screen shows no Chinese character outside text in a language of its own.
 */
export function screenLooker(page, check, { prefix, language, theme }) {
  const folder = join(root, "test-results", "browser");
  mkdirSync(folder, { recursive: true });
  return async (name) => {
    if (language === "en-US") {
      const found = await page.evaluate(hanOnScreen);
      check(`${language} ${theme}: ${name} shows no Chinese`, found.length === 0, found.slice(0, 5).join(" | "));
    }
    await page.screenshot({ path: join(folder, `${prefix}-${name}-${language}-${theme}.png`), fullPage: true });
  };
}

// Runs in the page: every text a user can see (and every title, label and placeholder) holding a
// Han character, outside text in a language of its own (the language menu's names).
export const hanOnScreen = () => {
  const han = /\p{Script=Han}/u;
  const own = (element) => element.closest("[lang]:not(html)") !== null;
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (element && han.test(node.data) && !own(element) && shown(element)) found.push(node.data.trim().slice(0, 120));
  }
  for (const element of document.querySelectorAll("[title], [aria-label], [placeholder]")) {
    for (const name of ["title", "aria-label", "placeholder"]) {
      const value = element.getAttribute(name);
      if (value && han.test(value) && !own(element) && shown(element)) found.push(`@${name}: ${value.slice(0, 120)}`);
    }
  }
  if (han.test(document.title)) found.push(`title: ${document.title}`);
  return found;
};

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
