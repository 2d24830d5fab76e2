// The one stand-in for the desktop shell's page interface in tests. `installFakeShell` puts a
// recording one on window for one test; `makeTestShell` hands over a bridge whose commands a given
// handler answers. Either way the HTTP facility is a real fetch (Node's), so requests reach real
// servers.

import type { ShellBridge } from "../lib/shell/shellBridge";

export interface RecordedCall {
  command: string;
  args: Record<string, unknown> | undefined;
}

export interface FakeShell {
  calls: RecordedCall[];
  emitted: { event: string; payload: unknown; label?: string }[];
  created: { label: string; options: unknown }[];
  shown: string[];
  focused: string[];
  unminimized: string[];
  windows: string[];
  answer: (command: string, args: Record<string, unknown> | undefined) => unknown;
  listeners: Map<string, ((payload: unknown) => void)[]>;
  bridge: ShellBridge;
}

export type CommandHandler = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

function createFakeShell(options: { windows?: string[]; currentLabel?: string } = {}): FakeShell {
  const fake: FakeShell = {
    calls: [],
    emitted: [],
    created: [],
    shown: [],
    focused: [],
    unminimized: [],
    windows: options.windows ?? ["main"],
    answer: () => undefined,
    listeners: new Map(),
    bridge: undefined as unknown as ShellBridge,
  };
  const deliver = (event: string, payload: unknown) => {
    for (const handler of fake.listeners.get(event) ?? []) handler(payload);
  };
  fake.bridge = {
    invoke: async (command, args) => {
      fake.calls.push({ command, args });
      return fake.answer(command, args);
    },
    window: {
      currentLabel: options.currentLabel ?? "main",
      create: async (label, windowOptions) => {
        fake.created.push({ label, options: windowOptions });
        fake.windows.push(label);
      },
      list: async () => [...fake.windows],
      show: async (label) => void fake.shown.push(label),
      focus: async (label) => void fake.focused.push(label),
      unminimize: async (label) => void fake.unminimized.push(label),
    },
    event: {
      emit: async (event, payload) => {
        fake.emitted.push({ event, payload });
        deliver(event, payload);
      },
      emitTo: async (label, event, payload) => {
        fake.emitted.push({ event, payload, label });
      },
      listen: async (event, handler) => {
        const list = fake.listeners.get(event) ?? [];
        list.push(handler);
        fake.listeners.set(event, list);
        return () => {
          fake.listeners.set(event, (fake.listeners.get(event) ?? []).filter((entry) => entry !== handler));
        };
      },
    },
    dialog: {
      openFolder: async () => null,
      message: async () => undefined,
      confirm: async () => true,
    },
    opener: { openUrl: async () => undefined, openPath: async () => undefined },
    store: {
      get: async () => undefined,
      set: async () => undefined,
      delete: async () => false,
      save: async () => undefined,
    },
    http: { fetch: (input, init) => globalThis.fetch(input, init) },
  };
  return fake;
}

export function installFakeShell(options: { windows?: string[]; currentLabel?: string } = {}): FakeShell {
  const fake = createFakeShell(options);
  window.__LANTERNFLY__ = fake.bridge;
  return fake;
}

/** A shell bridge, not installed, whose commands `invoke` answers. */
export function makeTestShell(invoke: CommandHandler): ShellBridge {
  return { ...createFakeShell().bridge, invoke };
}

export function removeFakeShell(): void {
  delete window.__LANTERNFLY__;
}
