// The desktop shell's page interface. Inside the application window the shell injects
// `window.__LANTERNFLY__` before any page script runs; in an ordinary browser it is absent and the
// front end answers from its own fallbacks. Only modules under src/lib talk to this object.

/** Options for a new web-view window; the page URL must be one of the application's own. */
export interface ShellWindowOptions {
  url: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  center: boolean;
}

interface ShellWindows {
  /** Label of the window this page runs in ("main", "reader-…", …). */
  readonly currentLabel: string;
  /** Resolves once the window exists; rejects with the creation error (an Error, or its text). */
  create(label: string, options: ShellWindowOptions): Promise<void>;
  /** Labels of every open window. */
  list(): Promise<string[]>;
  show(label: string): Promise<void>;
  focus(label: string): Promise<void>;
  unminimize(label: string): Promise<void>;
}

interface ShellEvents {
  /** Raise an event to every window, this one included. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Raise an event to the window with this label only. */
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  /** Resolves with the function that stops listening. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

interface ShellDialogs {
  /** The folder picker; null when the user cancels. */
  openFolder(options?: { title?: string; defaultPath?: string }): Promise<string | null>;
  message(text: string): Promise<void>;
  confirm(text: string): Promise<boolean>;
}

interface ShellOpener {
  /** http, https, mailto and tel addresses, opened by the system's handler. */
  openUrl(url: string): Promise<void>;
  openPath(path: string): Promise<void>;
}

/** Key-value stores persisted as JSON files in the application's data folder, one per file name. */
interface ShellStore {
  get(file: string, key: string): Promise<unknown>;
  set(file: string, key: string, value: unknown): Promise<void>;
  delete(file: string, key: string): Promise<boolean>;
  save(file: string): Promise<void>;
}

interface ShellHttp {
  /** fetch() through the shell (no CORS limits); the body streams as it arrives; honours AbortSignal. */
  fetch(input: string | URL | Request, init?: RequestInit): Promise<Response>;
}

/** A command's answer as the shell delivers it. */
export type ShellAnswer =
  | { ok: true; value: unknown }
  | { ok: false; error: unknown; code?: string; detail?: unknown };

export interface ShellBridge {
  /**
   * Sends one application command. Resolves with its JSON answer (undefined for none); rejects
   * with the back end's error text (a string), e.g. "Command nope not found".
   */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * Sends one application command and resolves with its answer as the shell delivers it, a failure
   * with its code beside the text (no code for a failure of the shell itself, such as an unknown
   * name); rejects only when the message cannot be sent. Shells that cannot tell codes lack it.
   */
  answer?(command: string, args?: Record<string, unknown>): Promise<ShellAnswer>;
  window: ShellWindows;
  event: ShellEvents;
  dialog: ShellDialogs;
  opener: ShellOpener;
  store: ShellStore;
  http: ShellHttp;
}

declare global {
  interface Window {
    __LANTERNFLY__?: ShellBridge;
  }
}

export function getShell(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__LANTERNFLY__;
}

export function isDesktopShell(): boolean {
  return getShell() !== undefined;
}
