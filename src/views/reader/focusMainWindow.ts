import { getShell } from "../../lib/shell/shellBridge";
import { MAIN_WINDOW_LABEL } from "../../lib/windows/labels";

/** Brings the main window forward (the workspace where chapters are written and updated). */
export async function focusMainWindow(): Promise<void> {
  const shell = getShell();
  if (!shell) return;
  try {
    await shell.window.show(MAIN_WINDOW_LABEL);
    await shell.window.focus(MAIN_WINDOW_LABEL);
  } catch (error) {
    console.warn("Failed to focus main window:", error);
  }
}
