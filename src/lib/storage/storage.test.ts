import { afterEach, describe, expect, it, vi } from "vitest";
import type { RecentProject } from "../../types";
import * as keys from "./keys";
import * as prefs from "./preferences";
import { readLearningProgress, readReadingPosition, readReadSections, writeLearningProgress } from "./bookProgress";
import { readRepresentationCache, writeRepresentationCache, type RepresentationCache } from "./representationCache";

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
});

describe("keys", () => {
  it.each<[string, string]>([
    [keys.readingPositionKey("b1"), "lanternfly:reading:b1"],
    [keys.readSectionsKey("b1"), "lanternfly:reading:b1:read"],
    [keys.learningProgressKey("b1"), "lanternfly-learning-progress-b1"],
    [keys.representationCacheKey("C:\\src\\app", "abc"), "lanternfly_rep_v4_C:/src/app_abc"],
    [keys.representationCacheKey("/src/app"), "lanternfly_rep_v4_/src/app_latest"],
  ])("%s", (key, expected) => {
    expect(key).toBe(expected);
  });
});

describe("preferences", () => {
  it.each<[string | undefined, number]>([
    [undefined, 440],
    ["600", 600],
    ["280", 280],
    ["1000px", 1000],
    ["1200", 440],
    ["200", 440],
    ["wide", 440],
  ])("drawer width %j reads as %d", (stored, width) => {
    if (stored !== undefined) localStorage.setItem("lanternfly-code-drawer-width", stored);
    expect(prefs.readCodeDrawerWidth()).toBe(width);
  });

  it("recent projects: one entry per path ignoring case, newest first, at most 12, malformed entries dropped", () => {
    let list: RecentProject[] = Array.from({ length: 12 }, (_, index) => ({ path: `/p/${index}`, name: `p${index}`, lastOpenedAt: "t", kind: "local" }));
    list = prefs.addRecentProject(list, { path: "/P/3", name: "p3", lastOpenedAt: "t2", kind: "local" });
    expect(list).toHaveLength(12);
    expect(list[0]!.path).toBe("/P/3");
    expect(list.filter((entry) => entry.path.toLowerCase() === "/p/3")).toHaveLength(1);
    list = prefs.addRecentProject(list, { path: "/new", name: "n", lastOpenedAt: "t3", kind: "git", gitUrl: "u" });
    expect(list).toHaveLength(12);
    expect(list.some((entry) => entry.path === "/p/11")).toBe(false);
    prefs.writeRecentProjects(list);
    localStorage.setItem("lanternfly-recent-projects", JSON.stringify([...list, { path: 3 }, null, "x"]));
    expect(prefs.readRecentProjects()).toEqual(list);
  });

  it("a failed save of recent projects is logged, not thrown", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => prefs.writeRecentProjects([])).not.toThrow();
    expect(warn).toHaveBeenCalledWith("Failed to save recent projects:", expect.anything());
  });

  it("clone choices: blank parent is absent, recents are unique and at most 6", () => {
    localStorage.setItem("lanternfly-git-clone-parent", "   ");
    expect(prefs.readGitCloneParent()).toBeUndefined();
    let recents: string[] = [];
    for (const url of ["a", "b", "c", "d", "e", "f", "g", "c"]) recents = prefs.addGitCloneRecent(recents, url);
    expect(recents).toEqual(["c", "g", "f", "e", "d", "b"]);
    localStorage.setItem("lanternfly-git-clone-recents", JSON.stringify(["x", 1, null, "y"]));
    expect(prefs.readGitCloneRecents()).toEqual(["x", "y"]);
  });

  it("flags read their defaults", () => {
    expect([prefs.readSidebarCollapsed(), prefs.readOnboardingCompleted(), prefs.readDataDirReminderDismissed()]).toEqual([false, false, false]);
    prefs.writeSidebarCollapsed(true);
    prefs.writeOnboardingCompleted();
    prefs.writeDataDirReminderDismissed();
    expect([prefs.readSidebarCollapsed(), prefs.readOnboardingCompleted(), prefs.readDataDirReminderDismissed()]).toEqual([true, true, true]);
    expect(sessionStorage.getItem("lanternfly:dismissed_data_dir_reminder")).toBe("true");
  });
});

describe("per-book state", () => {
  it("malformed learning progress reads as empty lists and index 0", () => {
    localStorage.setItem("lanternfly-learning-progress-b", JSON.stringify({ completedStepIds: "x", currentStepIndex: -2, revealedQuizIds: ["q", 3] }));
    const progress = readLearningProgress("b");
    expect(progress).toMatchObject({ bookId: "b", completedStepIds: [], currentStepIndex: 0, revealedQuizIds: ["q"] });
    writeLearningProgress({ ...progress, currentStepIndex: 2 });
    expect(readLearningProgress("b").currentStepIndex).toBe(2);
  });

  it("reading position and read sections tolerate bad values", () => {
    localStorage.setItem("lanternfly:reading:b", "{not json");
    expect(readReadingPosition("b")).toBeUndefined();
    localStorage.setItem("lanternfly:reading:b", JSON.stringify({ chapterId: "c", scrollTop: "x" }));
    expect(readReadingPosition("b")).toEqual({ chapterId: "c", scrollTop: 0 });
    localStorage.setItem("lanternfly:reading:b:read", JSON.stringify(["a", "a", 1, "b"]));
    expect(readReadSections("b")).toEqual(["a", "b"]);
  });
});

describe("representation cache", () => {
  const cache: RepresentationCache = { brief: { x: 1 }, paragraphs: [], topics: [], generatedAt: "t", isAiGenerated: true };

  it("a new entry for a source tree replaces that tree's older ones only", () => {
    writeRepresentationCache("/src/app", "hash1", cache);
    writeRepresentationCache("/src/app", null, cache);
    writeRepresentationCache("/src/app_two", "hash1", cache);
    writeRepresentationCache("/src/app", "hash2", cache);
    const stored = Object.keys(localStorage).filter((key) => key.startsWith("lanternfly_rep_v4_")).sort();
    expect(stored).toEqual(["lanternfly_rep_v4_/src/app_hash2", "lanternfly_rep_v4_/src/app_two_hash1"]);
    expect(readRepresentationCache("/src/app", "hash2")).toEqual(cache);
  });

  it.each<[string, unknown]>([
    ["no brief", { paragraphs: [], topics: [] }],
    ["paragraphs not a list", { brief: {}, paragraphs: {}, topics: [] }],
    ["topics missing", { brief: {}, paragraphs: [] }],
  ])("rejects a cached value with %s", (_name, value) => {
    localStorage.setItem(keys.representationCacheKey("/s", "h"), JSON.stringify(value));
    expect(readRepresentationCache("/s", "h")).toBeUndefined();
  });
});
