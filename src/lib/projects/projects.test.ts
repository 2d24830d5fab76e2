import { afterEach, describe, expect, it } from "vitest";
import type { BookSummary } from "../../types";
import { i18next } from "../../i18n";
import { showText } from "../text/liveText";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { readRecentProjects } from "../storage/preferences";
import {
  booksOfProject,
  clearRecentProjects,
  formatRelativeTime,
  isCloneableUrl,
  loadRecentProjectsForDialog,
  recordRecentProject,
  removeRecentProject,
  shortCloneAddress,
} from ".";

afterEach(() => localStorage.clear());

function book(id: string, sourcePath: string, updatedAt: string, projectName = ""): BookSummary {
  return {
    id,
    title: id,
    projectName,
    sourcePath,
    sourceHash: "",
    version: 1,
    status: "draft",
    chapterCount: 1,
    completedChapterCount: 0,
    updatedAt,
    bookPath: `/data/${id}`,
  };
}

withInterfaceLanguage("zh-CN");

describe("isCloneableUrl", () => {
  it.each([
    ["https://example.org/team/repo.git", true],
    ["  http://127.0.0.1:8123/repo.git  ", true],
    ["git@example.org:org/sub-group/repo.git", true],
    ["git@example.org:org/repo", true],
    ["GIT@example.org:org/REPO.GIT", true],
    ["git@host:with:colon/repo", false],
    ["ftp://example.org/repo.git", false],
    ["file:///tmp/repo", false],
    ["example.org/repo", false],
    ["", false],
    ["   ", false],
  ])("%j → %s", (address, accepted) => {
    expect(isCloneableUrl(address)).toBe(accepted);
  });

  it.each([
    ["https://example.org/team/repo.git", "example.org/team/repo.git"],
    ["git@example.org:org/repo.git", "org/repo.git"],
  ])("shows %s as %s", (address, shown) => {
    expect(shortCloneAddress(address)).toBe(shown);
  });
});

describe("recent projects", () => {
  it("names an entry after the last folder, even with a trailing slash, and falls back to a placeholder", () => {
    expect(recordRecentProject("/home/me/src/tool/", undefined)[0]!.name).toBe("tool");
    expect(recordRecentProject("C:\\work\\app\\\\", "  ")[0]!.name).toBe("app");
    expect(recordRecentProject("/", undefined)[0]!.name).toBe("未命名项目");
    expect(recordRecentProject("   ", "x")).toHaveLength(3);
  });

  it("replaces an entry whose path differs only in case and moves it first", () => {
    recordRecentProject("/src/Alpha", "alpha");
    recordRecentProject("/src/beta", "beta");
    const list = recordRecentProject("/SRC/alpha", "Alpha again", "git", "https://h/a.git");
    expect(list.map((entry) => entry.name)).toEqual(["Alpha again", "beta"]);
    expect(list[0]).toMatchObject({ path: "/SRC/alpha", kind: "git", gitUrl: "https://h/a.git" });
  });

  it("keeps twelve entries, dropping the oldest", () => {
    for (let index = 1; index <= 13; index += 1) recordRecentProject(`/p/${index}`);
    const list = readRecentProjects();
    expect(list).toHaveLength(12);
    expect(list[0]!.path).toBe("/p/13");
    expect(list.some((entry) => entry.path === "/p/1")).toBe(false);
  });

  it("removes one entry case-insensitively", () => {
    recordRecentProject("/a/One");
    recordRecentProject("/a/two");
    expect(removeRecentProject("/A/ONE").map((entry) => entry.path)).toEqual(["/a/two"]);
  });

  it("seeds from the books once, newest first and one per source, and a cleared history stays cleared", async () => {
    const books = [
      book("b1", "/src/one", "2026-01-01T00:00:00.000Z", "One"),
      book("b2", "/SRC/ONE", "2026-03-01T00:00:00.000Z", "One newer"),
      book("b3", "/src/two/", "2026-02-01T00:00:00.000Z"),
    ];
    const seeded = await loadRecentProjectsForDialog(async () => books);
    expect(seeded.map((entry) => [entry.path, entry.name])).toEqual([
      ["/SRC/ONE", "One newer"],
      ["/src/two/", "two"],
    ]);
    expect(readRecentProjects()).toHaveLength(2);

    clearRecentProjects();
    expect(await loadRecentProjectsForDialog(async () => books)).toEqual([]);
  });

  it("does not write the key when there is nothing to seed", async () => {
    expect(await loadRecentProjectsForDialog(async () => [])).toEqual([]);
    expect(localStorage.getItem("lanternfly-recent-projects")).toBeNull();
  });
});

describe("formatRelativeTime", () => {
  const now = new Date("2026-06-15T12:00:00.000Z");
  const shown = async (time: string, language: string) => {
    await i18next.loadLanguages(language);
    return showText(i18next.getFixedT(language), formatRelativeTime(time, language, now));
  };
  it.each([
    ["2026-06-15T11:59:30.000Z", "刚刚", "just now", "только что"],
    ["2026-06-15T12:05:00.000Z", "刚刚", "just now", "только что"],
    ["not a time", "刚刚", "just now", "только что"],
    ["2026-06-15T11:58:59.000Z", "1 分钟前", "1 minute ago", "1 минуту назад"],
    ["2026-06-15T11:00:01.000Z", "59 分钟前", "59 minutes ago", "59 минут назад"],
    ["2026-06-15T09:00:00.000Z", "3 小时前", "3 hours ago", "3 часа назад"],
    ["2026-06-14T11:00:00.000Z", "1 天前", "1 day ago", "1 день назад"],
    ["2026-05-17T12:00:00.000Z", "29 天前", "29 days ago", "29 дней назад"],
  ])("%s → %s, in English %s", async (time, chinese, english, russian) => {
    expect(await shown(time, "zh-CN")).toBe(chinese);
    expect(await shown(time, "en-US")).toBe(english);
    expect(await shown(time, "ru-RU")).toBe(russian);
  });

  it("gives the month and day after thirty days, as the language writes them", async () => {
    expect(await shown("2026-03-02T12:00:00.000Z", "zh-CN")).toMatch(/^3月\s*2日$/);
    expect(await shown("2026-03-02T12:00:00.000Z", "en-US")).toBe("Mar 2");
  });
});

describe("booksOfProject", () => {
  it("matches source paths after normalising slashes, trailing slash and case, newest first", () => {
    const books = [book("a", "C:\\Src\\App\\", "2026-01-01T00:00:00Z"), book("b", "c:/src/app", "2026-02-01T00:00:00Z"), book("c", "/other", "2026-03-01T00:00:00Z")];
    expect(booksOfProject(books, "C:/SRC/APP").map((entry) => entry.id)).toEqual(["b", "a"]);
  });
});
