// The main window's prerendered first frame: rendered from the page's own views in the asked
// language, claiming nothing the back end has not answered yet, and shown only in the main window.

import { afterEach, describe, expect, it } from "vitest";
import {
  DATA_DIR_REMINDER_DISMISSED_KEY,
  FIRST_FRAME_KEY,
  ONBOARDING_COMPLETED_KEY,
  RECENT_PROJECTS_KEY,
  SIDEBAR_COLLAPSED_KEY,
  THEME_KEY,
  UI_LANGUAGE_KEY,
} from "../../lib/storage/keys";
import { renderFirstFrame } from "./renderFirstFrame";
import { FIRST_FRAME_ATTRIBUTE, firstRenderInputs, firstRenderOf, rememberFirstFrame, showFirstFrame, showWindowTitle } from "./showFirstFrame";
import { windowTitleWordsIn } from "./renderFirstFrame";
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

describe("the stored values a frame stands for", () => {
  // Every stored value the first render reads either is one of the frame's inputs, or shapes
  // nothing the first render commits. A new one read at start must join one of the two lists.
  const INPUTS = [THEME_KEY, SIDEBAR_COLLAPSED_KEY, RECENT_PROJECTS_KEY, ONBOARDING_COMPLETED_KEY];
  const NOT_SHOWN_AT_FIRST_RENDER: [string, string][] = [[DATA_DIR_REMINDER_DISMISSED_KEY, "true"]];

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
    expect([...read].filter((key) => !INPUTS.includes(key) && !NOT_SHOWN_AT_FIRST_RENDER.some(([known]) => known === key))).toEqual([]);
  });

  // The dialog's element ids come from a counter that runs on from one render to the next; they
  // tie its title to it and draw nothing.
  const render = async () => (await renderFirstFrame("en-US")).replace(/"radix-[^"]*"/g, '"radix-id"');

  it("renders the same first frame whatever the other values say, and another for other inputs", { timeout: 30_000 }, async () => {
    const plain = await render();
    for (const [key, value] of NOT_SHOWN_AT_FIRST_RENDER) localStorage.setItem(key, value);
    expect(await render()).toBe(plain);
    localStorage.setItem(SIDEBAR_COLLAPSED_KEY, "true");
    expect(await render()).not.toBe(plain);
  });

  it("draws the first-start welcome into the frame until it is done", { timeout: 30_000 }, async () => {
    const holder = document.createElement("div");
    holder.innerHTML = await renderFirstFrame("en-US");
    expect(holder.querySelector('[role="dialog"].onboarding-modal')).not.toBeNull();
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, "true");
    holder.innerHTML = await renderFirstFrame("en-US");
    expect(holder.querySelector('[role="dialog"]')).toBeNull();
    expect(holder.querySelector(".home-page")).not.toBeNull();
  });
});

describe("showFirstFrame", () => {
  const BUILT = { inputs: JSON.stringify(["dark", false, [], false]), byLanguage: { "en-US": "<p>english</p>", "ja-JP": "<p>japanese</p>" }, titles: {} };
  const store = (entries: [string, string][]) => entries.forEach(([key, value]) => localStorage.setItem(key, value));
  const show = (search = "") => {
    const root = document.createElement("div");
    const shown = showFirstFrame(root, BUILT, search);
    expect(root.hasAttribute(FIRST_FRAME_ATTRIBUTE)).toBe(shown);
    return shown ? root.innerHTML : "";
  };
  afterEach(() => document.head.querySelectorAll("script").forEach((script) => script.remove()));

  it("draws the built frames from a first start's stored values", () => {
    expect(firstRenderInputs()).toBe(BUILT.inputs);
  });

  it.each([
    ["the main window, nothing stored, system language", "", [], "<p>english</p>"],
    ["the main window, stored language", "", [[UI_LANGUAGE_KEY, "ja-JP"]], "<p>japanese</p>"],
    ["defaults stored explicitly", "", [[THEME_KEY, "dark"], [SIDEBAR_COLLAPSED_KEY, "false"], [RECENT_PROJECTS_KEY, "[]"]], "<p>english</p>"],
    ["a language without a frame", "", [[UI_LANGUAGE_KEY, "de-DE"]], ""],
    ["the light theme", "", [[THEME_KEY, "light"]], ""],
    ["a collapsed sidebar", "", [[SIDEBAR_COLLAPSED_KEY, "true"]], ""],
    ["a recent project", "", [[RECENT_PROJECTS_KEY, JSON.stringify([{ path: "/src/a", name: "a" }])]], ""],
    ["the welcome done", "", [[ONBOARDING_COMPLETED_KEY, "true"]], ""],
    ["a reader window", "?view=reader&bookId=b1&bookPath=%2Fdata%2Fb1", [], ""],
    ["a code window", "?view=code&bookId=b1&sourcePath=%2Fsrc", [], ""],
  ] as const)("built frame: %s", (_name, search, stored, shown) => {
    store(stored as unknown as [string, string][]);
    expect(show(search)).toBe(shown);
  });

  it("leaves a root that already holds content alone", () => {
    const root = document.createElement("div");
    root.innerHTML = "<main>live</main>";
    expect(showFirstFrame(root, BUILT, "")).toBe(false);
    expect(root.innerHTML).toBe("<main>live</main>");
  });

  /** The first render "<p>mine</p>", noted under the values stored now. */
  const mine = () => {
    const root = document.createElement("div");
    root.innerHTML = "<p>mine</p>";
    return firstRenderOf(root);
  };

  const RETURNING: [string, string][] = [
    [THEME_KEY, "light"],
    [SIDEBAR_COLLAPSED_KEY, "true"],
    [RECENT_PROJECTS_KEY, JSON.stringify([{ path: "/src/a", name: "a" }])],
  ];
  const entry = (src: string, { replace = false } = {}) => {
    if (replace) document.head.querySelectorAll("script").forEach((script) => script.remove());
    const script = document.createElement("script");
    script.type = "module";
    script.src = src;
    document.head.append(script);
  };

  it.each([
    ["the same build, language and stored values", () => undefined, "<p>mine</p>"],
    ["another build", () => entry("http://localhost/assets/index-NEW.js", { replace: true }), ""],
    ["another language", () => localStorage.setItem(UI_LANGUAGE_KEY, "ja-JP"), ""],
    ["the sidebar expanded since", () => localStorage.setItem(SIDEBAR_COLLAPSED_KEY, "false"), ""],
    ["another recent project", () => localStorage.setItem(RECENT_PROJECTS_KEY, JSON.stringify([{ path: "/src/b", name: "b" }])), ""],
    ["a damaged record", () => localStorage.setItem(FIRST_FRAME_KEY, "{not json"), ""],
    ["a record of the wrong shape", () => localStorage.setItem(FIRST_FRAME_KEY, JSON.stringify({ build: 1, markup: 2 })), ""],
  ])("remembered frame, then %s", (_name, change, shown) => {
    entry("http://localhost/assets/index-OLD.js");
    store(RETURNING);
    rememberFirstFrame(mine());
    change();
    expect(show()).toBe(shown);
  });

  it("prefers the remembered frame over the built one for a first start's values", () => {
    rememberFirstFrame(mine());
    expect(show()).toBe("<p>mine</p>");
  });

  // A click handed over from the frame can close the guide between the render and the moment it is
  // remembered: the frame keeps the values it was drawn from, not those of that later moment.
  it("keeps a remembered frame with the values its render was drawn from", () => {
    const render = mine();
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, "true");
    rememberFirstFrame(render);
    expect(show()).toBe("");
    localStorage.removeItem(ONBOARDING_COMPLETED_KEY);
    expect(show()).toBe("<p>mine</p>");
  });
});

describe("showWindowTitle", () => {
  const PAGE_TITLE = "AI 帮你写代码，Lanternfly 帮你读懂代码";
  afterEach(() => (document.title = PAGE_TITLE));

  // Every window is titled in its language before its view loads; the page's own fixed title never stays.
  it.each([
    ["en-US", "", "AI writes your code, Lanternfly helps you understand it"],
    ["zh-CN", "", PAGE_TITLE],
    ["en-US", "?view=reader&bookId=b1&bookPath=%2Fdata%2Fb1", "Lanternfly"],
    ["en-US", "?view=code&bookId=b1&sourcePath=%2Fsrc&projectName=widget", "widget — Source Browser — Lanternfly"],
    ["en-US", "?view=code&bookId=b1&sourcePath=%2Fsrc", "Source Workspace — Source Browser — Lanternfly"],
    ["zh-CN", "?view=code&bookId=b1&sourcePath=%2Fsrc", "源码工作台 — 源码浏览 — Lanternfly"],
    ["en-US", "?view=project-map&bookId=b1&sourcePath=%2Fsrc", "Project Map — Lanternfly"],
    ["ja-JP", "?view=project-map&bookId=b1&sourcePath=%2Fsrc&projectName=widget", "widget — Lanternfly"],
    ["en-US", "?view=representation&tier=topics&sourcePath=%2Fsrc&projectName=widget", "Core Topics Insight · widget — Lanternfly"],
    ["zh-CN", "?view=representation&tier=paragraphs&sourcePath=%2Fsrc&projectName=widget", "3~5段透视 · widget — Lanternfly"],
  ] as const)("in %s, page %j: %s", { timeout: 30_000 }, async (language, search, title) => {
    const built = { inputs: "", byLanguage: {}, titles: { [language]: await windowTitleWordsIn(language) } };
    localStorage.setItem(UI_LANGUAGE_KEY, language);
    document.title = PAGE_TITLE;
    showWindowTitle(built, search);
    expect(document.title).toBe(title);
  });

  it("leaves the page's title where the build has no words for the language", () => {
    localStorage.setItem(UI_LANGUAGE_KEY, "de-DE");
    document.title = PAGE_TITLE;
    showWindowTitle({ inputs: "", byLanguage: {}, titles: {} }, "?view=code&bookId=b1&sourcePath=%2Fsrc");
    expect(document.title).toBe(PAGE_TITLE);
  });
});
