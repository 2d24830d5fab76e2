// The window shell's dialogs and opener for views, with the ordinary browser's forms when the page
// runs outside the desktop shell.

import { getShell } from "./shellBridge";

/** The folder picker; null when cancelled or when no picker exists (plain browser). */
export async function pickFolder(title: string, defaultPath?: string): Promise<string | null> {
  const shell = getShell();
  if (!shell) return null;
  return shell.dialog.openFolder(defaultPath ? { title, defaultPath } : { title });
}

export async function confirmAction(text: string): Promise<boolean> {
  const shell = getShell();
  if (shell) return shell.dialog.confirm(text);
  return typeof window !== "undefined" && typeof window.confirm === "function" ? window.confirm(text) : false;
}

/** Opens a local folder with the system's file manager through the shell's opener. */
export async function openPathWithSystem(path: string): Promise<void> {
  const shell = getShell();
  if (!shell) throw new Error("not available outside the desktop app");
  await shell.opener.openPath(path);
}
