// The setup every real-run test shares: the stand-in model over HTTP, a fresh real back end per
// test configured to use it, and the page's prompt templates served from public/.

import i18next from "i18next";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import { initInterfaceLanguage } from "../i18n";
import { startModelServer, type ModelServer } from "./modelServer.mjs";
import { servePageAssets } from "./promptAssets";
import { installRealBackend, type RealBackend } from "./realBackend";

export interface ModelAndBackend {
  /** The stand-in model, started once for the file and reset before each test. */
  readonly server: ModelServer;
  /** The real back end of the running test, with its own data directory. */
  readonly backend: RealBackend;
}

export interface ModelAndBackendOptions {
  /** Interface language for the whole file. */
  language?: string;
  /** Runs after each test before anything is torn down (e.g. unmounting views that still hold the back end). */
  beforeTeardown?: () => void;
}

/** Registers the hooks where it is called; the fields are valid inside tests only. */
export function setUpModelAndBackend(options: ModelAndBackendOptions = {}): ModelAndBackend {
  let server: ModelServer | undefined;
  let backend: RealBackend | undefined;
  let restoreFetch = (): void => undefined;

  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.changeLanguage(options.language ?? "zh-CN");
    server = await startModelServer();
  });
  afterAll(() => server?.close());
  beforeEach(async () => {
    const model = running(server, "model server");
    model.reset();
    backend = await installRealBackend();
    await backend.useModel(`${model.origin}/v1`);
    restoreFetch = servePageAssets();
  });
  afterEach(async () => {
    options.beforeTeardown?.();
    restoreFetch();
    await backend?.cleanup();
    backend = undefined;
  });

  return {
    get server() {
      return running(server, "model server");
    },
    get backend() {
      return running(backend, "real back end");
    },
  };
}

function running<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`The ${what} is only available inside a test.`);
  return value;
}
