// Small read/write pairs for the interface preferences and recent choices. Each reader falls back
// to its default on an absent or malformed value.

import type { RecentProject } from "../../types";
import {
  CODE_DRAWER_WIDTH_KEY,
  DATA_DIR_REMINDER_DISMISSED_KEY,
  GIT_CLONE_PARENT_KEY,
  GIT_CLONE_RECENTS_KEY,
  ONBOARDING_COMPLETED_KEY,
  RECENT_PROJECTS_KEY,
  SIDEBAR_COLLAPSED_KEY,
  THEME_KEY,
} from "./keys";
import { readLocalJson, readLocalText, readStoredText, writeLocalText, writeLocalTextQuietly, writeStoredText } from "./safeStorage";

const DEFAULT_CODE_DRAWER_WIDTH = 440;
export const MIN_CODE_DRAWER_WIDTH = 280;
export const MAX_CODE_DRAWER_WIDTH = 1000;
export const MAX_RECENT_PROJECTS = 12;
const MAX_CLONE_RECENTS = 6;

export type Theme = "dark" | "light";

/** "light" only when stored exactly so; anything else, or no storage, is dark. */
export function readStoredTheme(): Theme {
  return readLocalText(THEME_KEY) === "light" ? "light" : "dark";
}

export function readSidebarCollapsed(): boolean {
  return readLocalText(SIDEBAR_COLLAPSED_KEY) === "true";
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  writeLocalTextQuietly(SIDEBAR_COLLAPSED_KEY, collapsed ? "true" : "false");
}

export function readOnboardingCompleted(): boolean {
  return readLocalText(ONBOARDING_COMPLETED_KEY) === "true";
}

export function writeOnboardingCompleted(): void {
  writeLocalTextQuietly(ONBOARDING_COMPLETED_KEY, "true");
}

export function readDataDirReminderDismissed(): boolean {
  return readStoredText("session", DATA_DIR_REMINDER_DISMISSED_KEY) === "true";
}

export function writeDataDirReminderDismissed(): void {
  writeStoredText("session", DATA_DIR_REMINDER_DISMISSED_KEY, "true");
}

export function readCodeDrawerWidth(): number {
  const text = readLocalText(CODE_DRAWER_WIDTH_KEY);
  const width = text === undefined ? Number.NaN : Number.parseInt(text, 10);
  if (!Number.isFinite(width) || width < MIN_CODE_DRAWER_WIDTH || width > MAX_CODE_DRAWER_WIDTH) {
    return DEFAULT_CODE_DRAWER_WIDTH;
  }
  return width;
}

export function writeCodeDrawerWidth(width: number): void {
  writeLocalText(CODE_DRAWER_WIDTH_KEY, String(Math.round(width)));
}

function isRecentProject(value: unknown): value is RecentProject {
  if (value === null || typeof value !== "object") return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.path === "string" && typeof entry.name === "string";
}

export function readRecentProjects(): RecentProject[] {
  const stored = readLocalJson(RECENT_PROJECTS_KEY);
  return Array.isArray(stored) ? stored.filter(isRecentProject) : [];
}

/** Puts the project first; an entry for the same path in another letter case is replaced. */
export function addRecentProject(list: RecentProject[], project: RecentProject): RecentProject[] {
  const path = project.path.toLowerCase();
  const rest = list.filter((entry) => entry.path.toLowerCase() !== path);
  return [project, ...rest].slice(0, MAX_RECENT_PROJECTS);
}

export function writeRecentProjects(list: RecentProject[]): void {
  try {
    writeLocalText(RECENT_PROJECTS_KEY, JSON.stringify(list.slice(0, MAX_RECENT_PROJECTS)));
  } catch (error) {
    console.warn("Failed to save recent projects:", error);
  }
}

export function readGitCloneParent(): string | undefined {
  const value = readLocalText(GIT_CLONE_PARENT_KEY)?.trim();
  return value ? value : undefined;
}

export function writeGitCloneParent(parent: string): void {
  writeLocalTextQuietly(GIT_CLONE_PARENT_KEY, parent.trim());
}

export function readGitCloneRecents(): string[] {
  const stored = readLocalJson(GIT_CLONE_RECENTS_KEY);
  return Array.isArray(stored) ? stored.filter((entry): entry is string => typeof entry === "string") : [];
}

export function addGitCloneRecent(list: string[], url: string): string[] {
  return [url, ...list.filter((entry) => entry !== url)].slice(0, MAX_CLONE_RECENTS);
}

export function writeGitCloneRecents(list: string[]): void {
  writeLocalTextQuietly(GIT_CLONE_RECENTS_KEY, JSON.stringify(list.slice(0, MAX_CLONE_RECENTS)));
}
