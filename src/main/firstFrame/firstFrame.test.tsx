// The main window's prerendered first frame: rendered from the page's own views in the asked
// language, claiming nothing the back end has not answered yet, and shown only in the main window.

import { afterEach, describe, expect, it } from "vitest";
import {
  DATA_DIR_REMINDER_DISMISSED_KEY,
  ONBOARDING_COMPLETED_KEY,
  RECENT_PROJECTS_KEY,
  SIDEBAR_COLLAPSED_KEY,
  THEME_KEY,
  UI_LANGUAGE_KEY,
} from "../../lib/storage/keys";
import { renderFirstFrame } from "./renderFirstFrame";
import { FIRST_FRAME_ATTRIBUTE, showFirstFrame, storedStateMatchesFrames } from "./showFirstFrame";
import { enUS } from "../../i18n/locales/en-US";
import { jaJP } from "../../i18n/locales/ja-JP";

afterEach(() => localStorage.clear());

describe("renderFirstFrame", () => {
  it.each([
    ["en-US", enUS],
    ["ja-JP", jaJP],
  ] as const)("renders the home page in %s, with the shelf still being read", { timeout: 30_000 }, async (language, table) => {
    const holder = document.createElement("div");
    holder.innerHTML = await renderFirstFrame(language);
    expect(holder.querySelector(".app-shell .home-page h1")?.textContent).toBe(`${table["home.heroTitlePrefix"] ?? ""}${table["home.heroTitleGradient"] ?? ""}`);
    expect(holder.querySelector("[data-testid=book-list-pending]")).not.toBeNull();
    expect(holder.textContent).not.toContain(table["bookShelf.emptyShelfTitle"]);
    // Nothing of the frame stays mounted in the document it was rendered in.
    expect(document.body.innerHTML).toBe("");
  });
});

describe("the stored state a frame stands for", () => {
  // Every stored value the first render reads either is checked before a frame is shown, or shapes
  // nothing the first render commits. A new one read at start must join one of the two lists.
  const CHECKED = [THEME_KEY, SIDEBAR_COLLAPSED_KEY, RECENT_PROJECTS_KEY];
  const NOT_SHOWN_AT_FIRST_RENDER: [string, string][] = [
    [ONBOARDING_COMPLETED_KEY, "true"],
    [DATA_DIR_REMINDER_DISMISSED_KEY, "true"],
  ];

  it("covers every stored value the first render reads", { timeout: 30_000 }, async () => {
    const read = new Set<string>();
    const getItem = Storage.prototype.getItem;
    Storage.prototype.getItem = function (this: Storage, key: string) {
      read.add(key);
      return getItem.call(this, key);
    };
    try {
      await renderFirstFrame("en-US");
    } finally {
      Storage.prototype.getItem = getItem;
    }
    expect([...read].filter((key) => !CHECKED.includes(key) && !NOT_SHOWN_AT_FIRST_RENDER.some(([known]) => known === key))).toEqual([]);
  });

  it("renders the same first frame whatever the unchecked values say", { timeout: 30_000 }, async () => {
    const plain = await renderFirstFrame("en-US");
    for (const [key, value] of NOT_SHOWN_AT_FIRST_RENDER) localStorage.setItem(key, value);
    expect(await renderFirstFrame("en-US")).toBe(plain);
  });

  it.each([
    ["nothing stored", [], true],
    ["the dark theme and an expanded sidebar stored", [[THEME_KEY, "dark"], [SIDEBAR_COLLAPSED_KEY, "false"], [RECENT_PROJECTS_KEY, "[]"]], true],
    ["the light theme", [[THEME_KEY, "light"]], false],
    ["a collapsed sidebar", [[SIDEBAR_COLLAPSED_KEY, "true"]], false],
    ["a recent project", [[RECENT_PROJECTS_KEY, JSON.stringify([{ path: "/src/a", name: "a" }])]], false],
  ])("%s", (_name, stored, matches) => {
    for (const [key, value] of stored as [string, string][]) localStorage.setItem(key, value);
    expect(storedStateMatchesFrames()).toBe(matches);
    const root = document.createElement("div");
    expect(showFirstFrame(root, { "en-US": "<p>english</p>" }, "")).toBe(matches);
  });
});

describe("showFirstFrame", () => {
  const FRAMES = { "en-US": "<p>english</p>", "ja-JP": "<p>japanese</p>" };
  it.each([
    ["the main window, stored language", "", "ja-JP", "<p>japanese</p>"],
    ["the main window, system language", "", null, "<p>english</p>"],
    ["the main window, a language without a frame", "", "de-DE", ""],
    ["a reader window", "?view=reader&bookId=b1&bookPath=%2Fdata%2Fb1", "en-US", ""],
    ["a code window", "?view=code&bookId=b1&sourcePath=%2Fsrc", "en-US", ""],
  ])("%s", (_name, search, stored, shown) => {
    if (stored) localStorage.setItem(UI_LANGUAGE_KEY, stored);
    const root = document.createElement("div");
    expect(showFirstFrame(root, FRAMES, search)).toBe(shown !== "");
    expect(root.innerHTML).toBe(shown);
    expect(root.hasAttribute(FIRST_FRAME_ATTRIBUTE)).toBe(shown !== "");
  });

  it("leaves a root that already holds content alone", () => {
    const root = document.createElement("div");
    root.innerHTML = "<main>live</main>";
    expect(showFirstFrame(root, FRAMES, "")).toBe(false);
    expect(root.innerHTML).toBe("<main>live</main>");
  });
});
