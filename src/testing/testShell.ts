// Installs a stand-in for the desktop shell's page interface in tests: commands are answered by the
// given handler and the HTTP facility is a real fetch (Node's), so requests reach real servers.

import type { ShellBridge } from "../lib/shell/shellBridge";

export type CommandHandler = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

const notInTests = () => Promise.reject(new Error("not available in tests"));

export function makeTestShell(invoke: CommandHandler): ShellBridge {
  return {
    invoke,
    http: { fetch: (input, init) => globalThis.fetch(input, init) },
    window: { currentLabel: "main", create: notInTests, list: notInTests, show: notInTests, focus: notInTests, unminimize: notInTests },
    event: { emit: notInTests, emitTo: notInTests, listen: notInTests },
    dialog: { openFolder: notInTests, message: notInTests, confirm: notInTests },
    opener: { openUrl: notInTests, openPath: notInTests },
    store: { get: notInTests, set: notInTests, delete: notInTests, save: notInTests },
  };
}
