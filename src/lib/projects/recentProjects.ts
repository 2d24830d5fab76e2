// The recent-projects list: recording, removing, clearing, and seeding it once from the books.

import type { BookSummary, RecentProject } from "../../types";
import { RECENT_PROJECTS_KEY } from "../storage/keys";
import { addRecentProject, MAX_RECENT_PROJECTS, readRecentProjects, writeRecentProjects } from "../storage/preferences";
import { readLocalText } from "../storage/safeStorage";
import { formatDateTime } from "../dates";
import { liveText, type LiveText } from "../text/liveText";

/** The last component of a path, ignoring trailing slashes and backslashes; "" when none. */
function lastPathComponent(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const parts = trimmed.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/** Records an opened project first in the list; a blank path changes nothing. */
export function recordRecentProject(
  path: string,
  name?: string | null,
  kind: RecentProject["kind"] = "local",
  gitUrl?: string,
  now: Date = new Date(),
): RecentProject[] {
  const current = readRecentProjects();
  const trimmedPath = path.trim();
  if (trimmedPath === "") return current;
  const entryName = name?.trim() || lastPathComponent(trimmedPath).trim() || "未命名项目";
  const entry: RecentProject = { path: trimmedPath, name: entryName, lastOpenedAt: now.toISOString(), kind };
  if (gitUrl) entry.gitUrl = gitUrl;
  const next = addRecentProject(current, entry);
  writeRecentProjects(next);
  return next;
}

export function removeRecentProject(path: string): RecentProject[] {
  const lower = path.toLowerCase();
  const next = readRecentProjects().filter((entry) => entry.path.toLowerCase() !== lower);
  writeRecentProjects(next);
  return next;
}

export function clearRecentProjects(): RecentProject[] {
  writeRecentProjects([]);
  return [];
}

/** One entry per source path (case-insensitive), newest book first, at most 12. */
function recentProjectsFromBooks(books: readonly BookSummary[]): RecentProject[] {
  const sorted = [...books].sort((a, b) => Date.parse(b.updatedAt || "") - Date.parse(a.updatedAt || "") || 0);
  const seen = new Set<string>();
  const out: RecentProject[] = [];
  for (const book of sorted) {
    const path = (book.sourcePath ?? "").trim();
    if (path === "" || seen.has(path.toLowerCase())) continue;
    seen.add(path.toLowerCase());
    const name = book.projectName?.trim() || lastPathComponent(path) || "项目";
    out.push({ path, name, lastOpenedAt: book.updatedAt, kind: "local" });
    if (out.length >= MAX_RECENT_PROJECTS) break;
  }
  return out;
}

/**
 * The list the open-project dialog shows. It is seeded from the books only while the key has never
 * been written: once the user has cleared the history, an empty list stays empty.
 */
export async function loadRecentProjectsForDialog(listBooks: () => Promise<BookSummary[]>): Promise<RecentProject[]> {
  if (readLocalText(RECENT_PROJECTS_KEY) !== undefined) return readRecentProjects();
  let books: BookSummary[];
  try {
    books = await listBooks();
  } catch {
    return [];
  }
  const seeded = recentProjectsFromBooks(books);
  if (seeded.length > 0) writeRecentProjects(seeded);
  return seeded;
}

/**
 * How long ago, as a kept text in the catalogue's words ("刚刚", "5 分钟前" in the reference
 * language); past 30 days the short month and day as `language` writes them.
 */
export function formatRelativeTime(iso: string, language: string, now: Date = new Date()): LiveText {
  const time = Date.parse(iso);
  const seconds = Number.isFinite(time) ? (now.getTime() - time) / 1000 : 0;
  if (seconds < 60) return liveText("openProject.recentJustNow", "刚刚");
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return liveText("openProject.recentMinutesAgo", { defaultValue: "{{count}} 分钟前", count: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return liveText("openProject.recentHoursAgo", { defaultValue: "{{count}} 小时前", count: hours });
  const days = Math.floor(hours / 24);
  if (days < 30) return liveText("openProject.recentDaysAgo", { defaultValue: "{{count}} 天前", count: days });
  return formatDateTime(time, language, { month: "short", day: "numeric" });
}
