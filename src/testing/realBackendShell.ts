// Runs the page's commands through the real back end in tests: every `invokeCommand` starts the
// built dispatcher tool (`build/backend/lanternfly-invoke NAME -`, arguments on standard input)
// with a throwaway home and XDG folders, so commands read and write real files that the test can
// inspect and nothing touches the user's own data. The shell's HTTP facility is Node's fetch (model
// calls reach real local servers) and its events are delivered inside the page, as the desktop
// shell does for the window that raised them; so are the dispatcher's announcements of a write,
// after the command's answer, as the desktop shell delivers them to every window.

import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { ShellAnswer, ShellBridge } from "../lib/shell/shellBridge";
import { startPrivateKeyring } from "./privateKeyring.mjs";

const REPOSITORY_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");

/** The dispatcher tool the build writes; override with LANTERNFLY_INVOKE for another build folder. */
export const INVOKE_TOOL = process.env.LANTERNFLY_INVOKE ?? join(REPOSITORY_ROOT, "build", "backend", "lanternfly-invoke");

export const REAL_BACKEND_AVAILABLE = existsSync(INVOKE_TOOL);

export const REAL_BACKEND_SKIP_REASON =
  `skipped: the back end is not built (${INVOKE_TOOL} is missing); run scripts/build.sh first`;

export interface EmittedEvent {
  event: string;
  payload: unknown;
  /** Set for events sent to one window only. */
  label?: string;
}

export interface RealBackend {
  /** The throwaway root holding every folder below. */
  readonly root: string;
  readonly home: string;
  readonly dataHome: string;
  readonly configHome: string;
  readonly cacheHome: string;
  /** The application's data directory inside `dataHome`. */
  readonly dataDirectory: string;
  /** The environment every command runs with. */
  readonly env: NodeJS.ProcessEnv;
  /** The shell installed on window for the test. */
  readonly shell: ShellBridge;
  /** Every command sent, in order. */
  readonly calls: { command: string; args: Record<string, unknown> | undefined }[];
  /** Every event raised through the shell. */
  readonly emitted: EmittedEvent[];
  /** Runs one command directly (the same road `invokeCommand` takes). */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * Stores a keyless model configuration pointing at `baseUrl` in the throwaway settings file, as
   * the back end reads it (no keyring is involved for a provider without a key).
   */
  useModel(baseUrl: string, model?: string): Promise<void>;
  /** Writes a small source tree under the root and returns its absolute path. */
  makeSourceTree(name: string, files: Record<string, string>): Promise<string>;
  /** Removes the installed shell and every folder. */
  cleanup(): Promise<void>;
}

export interface RealBackendOptions {
  /** The window label the page believes it runs in; "main" unless given. */
  currentLabel?: string;
  /** Longest time one command may take before it is reported as failed. */
  timeoutMs?: number;
}

interface ToolReply {
  answer: ShellAnswer;
  /** The events the dispatcher announced after the command, in order. */
  announced: { event: string; payload: unknown }[];
}

/** The tool's announcement lines on standard error; other lines (diagnostics) are skipped. */
function announcementsOf(stderr: string): ToolReply["announced"] {
  const announced: ToolReply["announced"] = [];
  for (const line of stderr.split("\n")) {
    if (!line.startsWith("{")) continue;
    try {
      const parsed = JSON.parse(line) as { event?: unknown; payload?: unknown };
      if (typeof parsed.event === "string") announced.push({ event: parsed.event, payload: parsed.payload });
    } catch {
      // Not an announcement.
    }
  }
  return announced;
}

/**
 * Answers travel as the window's bridge delivers them (the tool prints the bridge's answer): the
 * command's value, or its failure text with the failure's code. Faults of the tool itself (bad
 * arguments, a crash, the time limit) reject with their description.
 */
function runTool(
  env: NodeJS.ProcessEnv,
  command: string,
  args: Record<string, unknown> | undefined,
  timeoutMs: number,
): Promise<ToolReply> {
  return new Promise((resolvePromise, reject) => {
    const child = execFile(
      INVOKE_TOOL,
      ["--bridge-answer", "--announcements", command, "-"],
      { env, timeout: timeoutMs, maxBuffer: 256 * 1024 * 1024, encoding: "utf8" },
      (error, stdout, stderr) => {
        const text = stdout.trim();
        // Exit codes 0 and 1 carry the answer on standard output.
        if (error && !(error.code === 1 && text !== "")) {
          reject(`${command}: lanternfly-invoke failed (${error.message.trim()}) ${stderr.trim()}`.trim());
          return;
        }
        let answer: ShellAnswer;
        try {
          answer = JSON.parse(text) as ShellAnswer;
        } catch {
          reject(`${command}: the back end answered text that is not JSON: ${text.slice(0, 200)}`);
          return;
        }
        if (answer.ok && answer.value === null) answer.value = undefined;
        resolvePromise({ answer, announced: announcementsOf(stderr) });
      },
    );
    child.stdin?.end(JSON.stringify(args ?? {}));
  });
}

function pageWindow(): { __LANTERNFLY__?: ShellBridge } {
  const scope = globalThis as unknown as { window?: { __LANTERNFLY__?: ShellBridge } };
  // Node-environment tests have no window; the shell lives on a bare one for the test's length.
  if (scope.window === undefined) scope.window = {};
  return scope.window;
}

/**
 * Creates the throwaway folders and installs a shell whose commands run in the real back end.
 * Call `cleanup()` when the test ends (afterEach/afterAll).
 */
export async function installRealBackend(options: RealBackendOptions = {}): Promise<RealBackend> {
  if (!REAL_BACKEND_AVAILABLE) throw new Error(REAL_BACKEND_SKIP_REASON);
  const root = await mkdtemp(join(tmpdir(), "lanternfly-backend-"));
  const home = join(root, "home");
  const dataHome = join(home, ".local", "share");
  const configHome = join(home, ".config");
  const cacheHome = join(home, ".cache");
  const stateHome = join(home, ".local", "state");
  await Promise.all([dataHome, configHome, cacheHome, stateHome].map((folder) => mkdir(folder, { recursive: true })));

  // Only what the tool needs from the outside: the program path and the language. Everything else
  // points into the throwaway root, the Secret Service included (a private bus and keyring).
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    LANG: process.env.LANG ?? "C.UTF-8",
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: cacheHome,
    XDG_STATE_HOME: stateHome,
    GIT_CONFIG_NOSYSTEM: "1",
  };
  const keyring = await startPrivateKeyring(root);
  if (keyring) env.DBUS_SESSION_BUS_ADDRESS = keyring.address;

  const timeoutMs = options.timeoutMs ?? 60_000;
  const calls: RealBackend["calls"] = [];
  const emitted: EmittedEvent[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const store = new Map<string, Map<string, unknown>>();
  const deliver = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  const currentLabel = options.currentLabel ?? "main";
  // Commands still running when the test ends (a run's index rebuild is not awaited) are waited
  // for before the folders go, so that no late write lands in a folder being removed.
  const running = new Set<Promise<ShellAnswer>>();
  const answer = (command: string, args?: Record<string, unknown>) => {
    calls.push({ command, args });
    const reply = runTool(env, command, args, timeoutMs).then(({ answer: answered, announced }) => {
      // The shell hands the answer over first and the announcement in a later turn.
      if (announced.length > 0) {
        setTimeout(() => {
          for (const { event, payload } of announced) deliver(event, payload);
        }, 0);
      }
      return answered;
    });
    running.add(reply);
    const done = () => running.delete(reply);
    reply.then(done, done);
    return reply;
  };
  // Failures as the bridge's invoke gives them: the back end's own text.
  const invoke = (command: string, args?: Record<string, unknown>) =>
    answer(command, args).then((reply) => {
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  const unavailable = () => Promise.reject(new Error("not available with the test back end"));

  const shell: ShellBridge = {
    invoke,
    answer,
    http: { fetch: (input, init) => globalThis.fetch(input, init) },
    window: {
      currentLabel,
      create: unavailable,
      list: async () => [currentLabel],
      show: async () => undefined,
      focus: async () => undefined,
      unminimize: async () => undefined,
    },
    event: {
      emit: async (event, payload) => {
        emitted.push({ event, payload });
        deliver(event, payload);
      },
      emitTo: async (label, event, payload) => {
        emitted.push({ event, payload, label });
        if (label === currentLabel) deliver(event, payload);
      },
      listen: async (event, handler) => {
        const set = listeners.get(event) ?? new Set();
        set.add(handler);
        listeners.set(event, set);
        return () => void set.delete(handler);
      },
    },
    dialog: { openFolder: async () => null, message: async () => undefined, confirm: async () => false },
    opener: { openUrl: unavailable, openPath: unavailable },
    store: {
      get: async (file, key) => store.get(file)?.get(key),
      set: async (file, key, value) => {
        const entries = store.get(file) ?? new Map<string, unknown>();
        entries.set(key, value);
        store.set(file, entries);
      },
      delete: async (file, key) => store.get(file)?.delete(key) ?? false,
      save: async () => undefined,
    },
  };

  const page = pageWindow();
  const previous = page.__LANTERNFLY__;
  page.__LANTERNFLY__ = shell;

  return {
    root,
    home,
    dataHome,
    configHome,
    cacheHome,
    dataDirectory: join(dataHome, "Lanternfly"),
    env,
    shell,
    calls,
    emitted,
    invoke,
    async useModel(baseUrl, model = "stand-in-chat") {
      const folder = join(configHome, "com.lanternfly.app");
      await mkdir(folder, { recursive: true });
      const provider = { apiKey: "", baseUrl, customModels: [], model, providerId: "custom" };
      const settings = { llm_config: { activeProviderId: "custom", providers: { custom: provider } } };
      await writeFile(join(folder, "settings.json"), JSON.stringify(settings, null, 2));
    },
    async makeSourceTree(name, files) {
      const tree = join(root, "sources", name);
      for (const [relative, text] of Object.entries(files)) {
        const target = join(tree, relative);
        await mkdir(dirname(target), { recursive: true });
        await writeFile(target, text);
      }
      await mkdir(tree, { recursive: true });
      return tree;
    },
    async cleanup() {
      if (page.__LANTERNFLY__ === shell) page.__LANTERNFLY__ = previous;
      listeners.clear();
      await Promise.allSettled([...running]);
      keyring?.stop();
      await rm(root, { recursive: true, force: true });
    },
  };
}
