// The native dialogs, through the shell inside the application window and through the browser's
// own prompts outside it (development in a browser, where no folder can be picked).

import { getShell } from "./shellBridge";

/** The folder picker for one directory; null when cancelled or when no picker exists here. */
export async function pickFolder(title: string, defaultPath?: string): Promise<string | null> {
  const shell = getShell();
  if (!shell) return null;
  const chosen = await shell.dialog.openFolder(defaultPath ? { title, defaultPath } : { title });
  return typeof chosen === "string" && chosen.trim() !== "" ? chosen : null;
}

/** Asks a yes-or-no question; destructive actions go ahead only on yes. */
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
