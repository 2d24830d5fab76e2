// Shows the main window's first frame while the page's modules load: the frame this window's own
// first render drew at the last start (with the answers of its start reads), or else the one the
// build prerendered (renderFirstFrame.tsx), whichever was drawn from the stored values the first
// render will read now. Runs as a classic script right after the root element, before the first
// paint; clicks and keys on the frame are held for the page (heldInput.ts).

import { detectInterfaceLanguage } from "../../i18n/detectLanguage";
import { FIRST_FRAME_KEY } from "../../lib/storage/keys";
import { readOnboardingCompleted, readRecentProjects, readSidebarCollapsed, readStoredTheme } from "../../lib/storage/preferences";
import { readLocalJson, writeLocalTextQuietly } from "../../lib/storage/safeStorage";
import { titleOfWindow, type WindowTitleWords } from "../../lib/windows/windowTitleOf";
import { pickWindowView, titledWindowOf } from "../windowView";
import { holdFirstFrameInput } from "./heldInput";

/** Marks a root that holds a first frame; the page's first render takes it off. */
export const FIRST_FRAME_ATTRIBUTE = "data-first-frame";

/** The build's frames: one per interface language, all drawn from `inputs`; and the words of the window titles per language. */
export interface BuiltFrames {
  inputs: string;
  byLanguage: Readonly<Record<string, string>>;
  titles: Readonly<Record<string, WindowTitleWords>>;
}

/**
 * Titles the window in the interface language before its first paint, whichever view it shows:
 * the page's own title is one fixed text, which a secondary window would otherwise show until its
 * view sets its own.
 */
export function showWindowTitle(built: BuiltFrames, search?: string): void {
  const words = built.titles[detectInterfaceLanguage()];
  if (words) document.title = titleOfWindow(words, titledWindowOf(pickWindowView(search)));
}

/**
 * The stored values the main window's first render reads, as one text (the theme switch, the
 * sidebar's width, the recent projects, whether the first-start guide is done). A frame drawn
 * from other values would change under the first render, so it is shown only where they are the same.
 */
export function firstRenderInputs(): string {
  return JSON.stringify([readStoredTheme(), readSidebarCollapsed(), readRecentProjects(), readOnboardingCompleted()]);
}

/** The page build: its entry module's address, which changes with every build's style classes. */
function pageBuild(): string {
  return document.querySelector<HTMLScriptElement>('script[type="module"][src]')?.src ?? "";
}

interface RememberedFrame {
  build: string;
  language: string;
  inputs: string;
  markup: string;
}

function rememberedFrame(expected: Omit<RememberedFrame, "markup">): string | undefined {
  const stored = readLocalJson(FIRST_FRAME_KEY);
  if (stored === null || typeof stored !== "object") return undefined;
  const frame = stored as Partial<Record<keyof RememberedFrame, unknown>>;
  const same = frame.build === expected.build && frame.language === expected.language && frame.inputs === expected.inputs;
  return same && typeof frame.markup === "string" ? frame.markup : undefined;
}

/** The main window's first render as the next start's first frame: its markup, and the values it was drawn from. */
export type FirstRender = Omit<RememberedFrame, "build">;

/**
 * Notes the first render now, right after it committed and before anything done on the page (a
 * click handed over from the frame) changes it or the stored values it was drawn from.
 */
export function firstRenderOf(root: HTMLElement): FirstRender {
  return { language: detectInterfaceLanguage(), inputs: firstRenderInputs(), markup: root.innerHTML };
}

/** Keeps the main window's first render for the next start's first frame. */
export function rememberFirstFrame(render: FirstRender): void {
  const frame: RememberedFrame = { build: pageBuild(), ...render };
  writeLocalTextQuietly(FIRST_FRAME_KEY, JSON.stringify(frame));
}

/**
 * Puts a first frame into an empty root, in the main window only (other windows show other
 * views) and only one drawn from the stored values the first render will read.
 */
export function showFirstFrame(root: HTMLElement | null, built: BuiltFrames, search?: string): boolean {
  if (!root || root.childElementCount > 0 || pickWindowView(search).kind !== "main") return false;
  const language = detectInterfaceLanguage();
  const inputs = firstRenderInputs();
  const frame = rememberedFrame({ build: pageBuild(), language, inputs }) ?? (inputs === built.inputs ? built.byLanguage[language] : undefined);
  if (!frame) return false;
  root.innerHTML = frame;
  root.setAttribute(FIRST_FRAME_ATTRIBUTE, "");
  // A frame with a dialog open (the first-start welcome) keeps the page behind it from scrolling,
  // as the live dialog does, so its scroll bar does not vanish as the page takes over.
  if (root.querySelector('[role="dialog"]')) document.body.style.overflow = "hidden";
  holdFirstFrameInput(root, FIRST_FRAME_ATTRIBUTE);
  return true;
}

/** Ends the first frame in `root` once the page's own render has replaced it. */
export function endFirstFrame(root: HTMLElement): void {
  if (!root.hasAttribute(FIRST_FRAME_ATTRIBUTE)) return;
  root.removeAttribute(FIRST_FRAME_ATTRIBUTE);
  document.body.style.removeProperty("overflow");
}
