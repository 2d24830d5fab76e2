// The native dialogs the page uses: inside the desktop shell its own; in a plain browser the
// page's confirm (the folder picker has no browser form).

import { getShell } from "./shellBridge";

/** Asks and waits; true only when the user confirms. */
export async function confirmNative(text: string): Promise<boolean> {
  const shell = getShell();
  if (shell) return shell.dialog.confirm(text);
  return typeof window !== "undefined" && typeof window.confirm === "function" ? window.confirm(text) : false;
}

/** One folder, or null when cancelled or when there is no picker. */
export async function pickFolder(title: string): Promise<string | null> {
  const shell = getShell();
  if (!shell) return null;
  return shell.dialog.openFolder({ title });
}

export async function openPathWithSystem(path: string): Promise<void> {
  const shell = getShell();
  if (!shell) throw new Error("The system opener is only available in the desktop application");
  await shell.opener.openPath(path);
}
