// Shows the main window's prerendered first frame (see renderFirstFrame.tsx) while the page's
// modules load. Runs as a classic script right after the root element, before the first paint.

import { detectInterfaceLanguage } from "../../i18n/detectLanguage";
import { readRecentProjects, readSidebarCollapsed, readStoredTheme } from "../../lib/storage/preferences";
import { pickWindowView } from "../windowView";

/** Marks a root that holds the prerendered frame; the page's first render takes it off. */
export const FIRST_FRAME_ATTRIBUTE = "data-first-frame";

/**
 * Whether the stored preferences the first render reads hold the values the frames were rendered
 * with (none stored). Otherwise the first render would change what the frame showed (the sidebar's
 * width, the theme switch, the recent projects), so the window waits for it instead.
 */
export function storedStateMatchesFrames(): boolean {
  return readStoredTheme() === "dark" && !readSidebarCollapsed() && readRecentProjects().length === 0;
}

/**
 * Puts the frame of the window's language into an empty root, in the main window only (other
 * windows show other views) and only where the first render would show the same. `frames` are
 * markup the build rendered from the page's own views.
 */
export function showFirstFrame(root: HTMLElement | null, frames: Readonly<Record<string, string>>, search?: string): boolean {
  if (!root || root.childElementCount > 0 || pickWindowView(search).kind !== "main" || !storedStateMatchesFrames()) return false;
  const frame = frames[detectInterfaceLanguage()];
  if (!frame) return false;
  root.innerHTML = frame;
  root.setAttribute(FIRST_FRAME_ATTRIBUTE, "");
  return true;
}
