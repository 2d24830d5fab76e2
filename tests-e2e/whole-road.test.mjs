// The whole road a new user takes, in one session of the real application from an empty home: the
// first-start guide, a custom model provider whose key goes to the Secret Service, a project cloned
// over HTTP from real git on 127.0.0.1, the project's model map, a general outline edited and
// confirmed, a full run against the stand-in model, the reader (citation hover and source pane, a
// note, a search, an explanation, the presentation), the code window from a citation, EPUB and
// Markdown exports, a committed source edit with the change radar and an incremental update, the
// map window, a topic book, an account sign-in at the stand-in account service, and a restart that
// finds the shelf, the reading position and the note again. Every step leaves pictures in both
// themes and in Simplified Chinese and English under test-results/whole-road/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEYRING_NEEDED, clearKeyring, keyringHas, keyringUnlocked, launchApp } from "./support/app.mjs";
import { driving, switchToLabel } from "./support/driving.mjs";
import { FIXTURE_AUTHOR, git, makeBareRepository, serveFolder } from "./support/gitFixture.mjs";
import { inPage } from "./support/page.mjs";
import { photographer, pictureOnFailure, settle } from "./support/screens.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, SELECTION_ANSWER } from "../src/testing/bookAnswers.mjs";
import { startAccountService, STAND_IN_PASSWORD } from "../src/testing/accountServer.mjs";

const EPUBCHECK = "/usr/share/java/epubcheck.jar";
// The model name typed for the custom provider: the book must record it, not a built-in name.
const CUSTOM_MODEL = "standin-model";
const KEY = "sk-whole-road-0123456789abcdef";
const FILES = {
  "src/main.rs": ["mod lib;", "", "fn main() {", "    let total = lib::VALUE_1 + lib::VALUE_2;", "    println!(\"{total}\");", "}", ""].join("\n"),
  "src/lib.rs": Array.from({ length: 12 }, (_, i) => `pub const VALUE_${i}: u32 = ${i};`).join("\n") + "\n",
  "src/util.rs": Array.from({ length: 12 }, (_, i) => `pub fn helper_${i}() -> u32 { ${i} }`).join("\n") + "\n",
};
const CITATIONS = ["src/main.rs:3-6", "src/lib.rs:2-4"];
const DIAGRAM = "flowchart TD\n  A[main] --> B{VALUE_1}\n  B --> C[println]";
const OUTLINE = {
  bookTitle: "Widget Engine 导读",
  summary: "A short guide to the fixture project.",
  chapters: [
    { id: "ch-entry", title: "入口与启动", summary: "How the program starts.", keyFiles: ["src/main.rs"], dependsOn: [] },
    { id: "ch-values", title: "常量与配置", summary: "The constants it reads.", keyFiles: ["src/lib.rs"], dependsOn: ["ch-entry"] },
  ],
  glossary: [{ term: "VALUE", definition: "A numbered constant.", plainExplanation: "A fixed number.", firstChapterId: "ch-values" }],
};
const TOPIC_OUTLINE = {
  bookTitle: "常量的来历",
  summary: "Where the constants come from.",
  chapters: [
    { id: "ch-topic-1", title: "常量表", summary: "The table of constants.", keyFiles: ["src/lib.rs"], dependsOn: [] },
    { id: "ch-topic-2", title: "常量的读者", summary: "Who reads them.", keyFiles: ["src/main.rs"], dependsOn: ["ch-topic-1"] },
  ],
  glossary: [],
};
// The model's project map: two layers of three modules, a reading order and a key function.
const MAP_ANSWER = {
  overview: { oneLiner: "A tiny engine that adds two constants.", problemSolved: "Shows how a program starts and reads its values.", summary: "Three files." },
  layers: [
    { id: "layer-entry", name: "Entry layer", description: "Where the program starts", moduleIds: ["mod-main"] },
    { id: "layer-core", name: "Core layer", description: "Values and helpers", moduleIds: ["mod-lib", "mod-util"] },
  ],
  modules: [
    { id: "mod-main", title: "Program entry", summary: "Starts the program.", whyExists: "Keeps start-up apart.", keyTakeaway: "Everything starts in main.", coreFocus: "main", order: 1, keyFiles: ["src/main.rs"], dependsOn: [] },
    { id: "mod-lib", title: "Constants", summary: "The numbered values.", whyExists: "One place for values.", keyTakeaway: "Values are fixed.", coreFocus: "VALUE_n", order: 2, keyFiles: ["src/lib.rs"], dependsOn: ["mod-main"] },
    { id: "mod-util", title: "Helpers", summary: "Small helper functions.", whyExists: "Shared helpers.", keyTakeaway: "Helpers answer numbers.", coreFocus: "helper_n", order: 3, keyFiles: ["src/util.rs"], dependsOn: ["mod-main"] },
  ],
  learningPath: [{ id: "step-1", title: "Start at main", kind: "entry", reason: "Everything starts here.", filePath: "src/main.rs", startLine: 3, endLine: 6 }],
  concepts: [],
  keyFunctions: [{ name: "main", kind: "function", filePath: "src/main.rs", significance: "The entry point." }],
};

describe("the whole road from a fresh home", { timeout: 900_000 }, () => {
  let app;
  let home;
  let model;
  let account;
  let gitServer;
  let fixtureRoot;
  let clonedPath;
  let book;
  let topicBook;
  let mainHandle;
  let readerHandle;
  const started = Date.now();
  let releaseModelViews;
  const modelViewsHeld = new Promise((resolve) => (releaseModelViews = resolve));

  const s = () => app.session;
  const { exec, text, texts, exists, click, clickText, waitEnabled, type, waitText, waitGone } = driving(s);
  const { photograph } = photographer(s, "whole-road");
  const call = async (body, ...args) => {
    const answer = await inPage(s(), body, ...args);
    assert.ok(!("error" in answer), answer.error);
    return answer.value;
  };
  const responder = (extra = () => undefined) => {
    const answers = bookResponder({ citations: CITATIONS, diagram: DIAGRAM, projectMap: MAP_ANSWER });
    return (request) => extra(request) ?? answers(request);
  };
  const shownSection = () => exec("return document.querySelector('article[data-section-id]')?.getAttribute('data-section-id') ?? null");
  const listBooks = () => call("() => shell.invoke('list_books_command', {})");

  async function startApp() {
    app = await launchApp({ home, keepHome: true });
    [mainHandle] = await s().windowHandles();
  }

  async function openReader() {
    await s().switchTo(mainHandle);
    await clickText("新窗口阅读");
    readerHandle = await switchToLabel(s(), `reader-${book.id}`);
    await waitFor(shownSection, { what: "a section in the reader", timeoutMs: 30_000 });
  }
  // A reader window started again is ready once it shows the section last read.
  const readerAt = (id) => `article[data-section-id="${id}"] p`;
  // Repeats `action` until `check` holds: right after a window starts, its first render may still
  // be replaced.
  const until = (action, check, what) =>
    waitFor(async () => {
      await action();
      return waitFor(check, { what, timeoutMs: 3000 }).catch(() => false);
    }, { what, timeoutMs: 30_000 });
  const chooseSection = async (id) => {
    await click(`.reader-toc [data-section-id="${id}"]`);
    await waitFor(async () => (await shownSection()) === id, { what: `section ${id}` });
  };
  // A resting pointer over the first citation; retried while the chapter is still being laid out.
  const hoverCitation = () =>
    waitFor(async () => {
      const link = await s().find("article .fact-link");
      await s().command("POST", "/actions", {
        actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
          { type: "pointerMove", origin: "viewport", x: 1, y: 1 },
          { type: "pointerMove", origin: { "element-6066-11e4-a52e-4f735466cecf": link }, x: 0, y: 0, duration: 50 },
        ] }],
      });
      await waitText(".fact-hover-popover .fact-hover-pre", /VALUE_1|fn main/, "the cited lines in the hover window", 3000);
      return true;
    }, { what: "the citation's hover window", timeoutMs: 20_000 });

  // The notes panel's second tab lists the notes of the whole book.
  const showBookNotes = () =>
    waitFor(() => exec("const tab = document.querySelectorAll('[data-testid=notes-panel] [role=tab]')[1]; if (!tab) return false; tab.click(); return true;"), {
      what: "the book's notes tab",
    });

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    // A new user's machine: nothing of an earlier road's keys or sign-in in the shared keyring.
    clearKeyring();
    fixtureRoot = mkdtempSync(join(tmpdir(), "lanternfly-whole-road-"));
    home = join(fixtureRoot, "home");
    mkdirSync(home);
    gitServer = await serveFolder(makeBareRepository(fixtureRoot, FILES, "widget-engine"));
    model = await startModelServer();
    account = await startAccountService();
    mkdirSync(join(fixtureRoot, "clones"));
    // The folder the open-project dialog's folder picker answers: the clone goes below it.
    writeFileSync(join(fixtureRoot, "picked-folder"), join(fixtureRoot, "clones") + "\n");
    process.env.LANTERNFLY_AUTOMATION_PICK_FILE = join(fixtureRoot, "picked-folder");
    await startApp();
  });

  after(async () => {
    releaseModelViews();
    await app?.stop();
    await model?.close();
    await account?.stop();
    gitServer?.close();
    delete process.env.LANTERNFLY_AUTOMATION_PICK_FILE;
    if (fixtureRoot) rmSync(fixtureRoot, { recursive: true, force: true });
    console.log(`whole road: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  });

  afterEach(pictureOnFailure(s, join("test-results", "whole-road")));

  test("the first start shows the guide, which leads to the model settings", async () => {
    await waitFor(() => exists(".onboarding-modal"), { what: "the first-start guide", timeoutMs: 30_000 });
    assert.equal(await exec("return localStorage.getItem('lnf_onboarding_completed_v1')"), null);
    await photograph("onboarding");
    // The first step's button goes to the settings.
    await exec("document.querySelectorAll('.onboarding-modal button.secondary-button')[0].click()");
    await waitGone(".onboarding-modal", "the guide to close");
    await waitFor(() => exists("[data-testid=model-config-panel]"), { what: "the model settings" });
    await waitEnabled("[data-testid=model-config-panel]");
    assert.equal(await exec("return localStorage.getItem('lnf_onboarding_completed_v1')"), "true");
  });

  test("a custom provider at the stand-in model: the key goes to the Secret Service only", async () => {
    await click("[data-provider=custom]");
    await type("[data-testid=model-api-key]", KEY);
    await type("[data-testid=model-base-url]", `${model.origin}/v1`);
    await type("[data-testid=model-typed]", CUSTOM_MODEL);
    await click("[data-testid=model-test]");
    await waitFor(() => exists("[data-testid=model-test-result]"), { what: "the connection test", timeoutMs: 30_000 });
    assert.ok(model.requests.length > 0, "the connection test reached the stand-in model");
    await click("[data-testid=model-save]");
    await waitText("[data-testid=model-message]", /已成功保存并启用/, "the saved provider", 30_000);
    assert.equal(keyringHas(KEY), true, "secret-tool finds the key");
    const settingsFile = join(home, "config", "com.lanternfly.app", "settings.json");
    const settings = readFileSync(settingsFile, "utf8");
    assert.ok(!settings.includes(KEY), "settings.json holds no key");
    assert.match(settings, new RegExp(model.origin.replace(/[.:/]/g, "\\$&")));
    // The key never appears on the page once saved.
    assert.ok(!(await exec("return document.body.innerText")).includes(KEY));
    await photograph("settings-model");
  });

  test("a project cloned over HTTP opens on the local project views", async () => {
    model.reset();
    // The model's project views wait until the local ones have been looked at.
    const views = ["brief", "paragraphs", "topics"];
    model.respond("chat", responder((request) => (views.includes(bookStepOf(request)) ? { ...bookResponder()(request), until: modelViewsHeld } : undefined)));
    await clickText("首页", ".nav-item");
    await click("[data-testid=home-open-clone]");
    await waitFor(() => exists(".open-project-dialog"), { what: "the open-project dialog" });
    await click("[data-testid=dialog-tab-git]");
    await click("[data-testid=dialog-choose-parent]");
    const url = `http://127.0.0.1:${gitServer.address().port}/widget-engine.git`;
    await waitFor(() => exists("[data-testid=clone-url]"), { what: "the address field" });
    await type("[data-testid=clone-url]", url);
    clonedPath = (await waitText("[data-testid=clone-destination]", /widget-engine/, "the destination preview")).trim();
    assert.equal(clonedPath, join(fixtureRoot, "clones", "widget-engine"));
    await photograph("open-project-dialog");
    // git's dumb HTTP transport cannot serve a shallow clone: the full history is asked for.
    await click("[data-testid=clone-advanced]");
    await click("[data-testid=clone-shallow]");
    await click("[data-testid=clone-start]");
    await waitFor(() => exists("[data-testid=workbench]"), { what: "the project workbench", timeoutMs: 60_000 });
    assert.equal(git(clonedPath, "log", "--format=%s").trim(), "fixture");
    // The local analyzers' brief, while the model's three calls are still unanswered.
    await waitFor(() => model.requests.filter((request) => views.includes(bookStepOf(request))).length === 3, { what: "the three view requests", timeoutMs: 30_000 });
    assert.match(await text("[data-testid=ai-badge]"), /💡/);
    assert.match(await text("[data-testid=brief-title]"), /widget-engine/);
    assert.doesNotMatch(await text("[data-testid=brief-title]"), /模型概览/);
    await photograph("workbench-local-brief");
    await click("[data-testid=workbench-tab-paragraphs]");
    await waitFor(() => exists("[data-testid=paragraphs-tier] [data-testid=para-heading]"), { what: "the local paragraphs" });
    await photograph("workbench-local-paragraphs");
  });

  test("the model's project views replace the local ones", async () => {
    releaseModelViews();
    await waitText("[data-testid=ai-badge]", /✨/, "the model's views", 30_000);
    await waitText("[data-testid=para-heading]", /模型透视/, "the model's paragraphs");
    await photograph("workbench-model-paragraphs");
    await click("[data-testid=workbench-tab-brief]");
    await waitText("[data-testid=brief-title]", /widget-engine · 模型概览/, "the model's brief");
    await photograph("workbench-model-brief");
    await click("[data-testid=workbench-tab-topics]");
    await waitText("[data-testid=topics-tier]", /模型主题 1/, "the model's topics");
    await photograph("workbench-model-topics");
  });

  test("the model draws the project's map", async () => {
    // With a model configured, the map after the scan is the model's.
    await waitFor(() => model.requests.some((request) => bookStepOf(request) === "projectMap"), { what: "the map request", timeoutMs: 30_000 });
    const map = await waitFor(
      async () => {
        const stored = await call("(path) => shell.invoke('load_project_map_for_source_command', { sourcePath: path })", clonedPath);
        return stored?.mapSource === "ai" ? stored : false;
      },
      { what: "the model's map stored for the project", timeoutMs: 30_000 },
    );
    assert.deepEqual(map.modules.map((module) => module.id), ["mod-main", "mod-lib", "mod-util"]);
    assert.deepEqual(map.layers.map((layer) => layer.name), ["Entry layer", "Core layer"]);
    await waitText(".success-banner", /项目地图已就绪/, "the map notice");
    // The notice invites browsing the map before planning, and its button opens that map.
    await photograph("workbench-map-notice", { check: () => waitFor(() => exists(".success-banner [data-testid=notice-open-map]"), { what: "the notice's map button" }) });
    const before = await call("() => shell.window.list()");
    await click("[data-testid=notice-open-map]");
    const label = await waitFor(async () => (await call("() => shell.window.list()")).find((name) => !before.includes(name) && name.startsWith("project-map-project-")), {
      what: "the project's map window",
    });
    await switchToLabel(s(), label);
    await waitFor(() => exists("[data-testid=project-map-view]"), { what: "the map view", timeoutMs: 20_000 });
    assert.deepEqual(await texts(".pm-band > header > span:first-child"), ["Entry layer", "Core layer"]);
    assert.equal(await exists("[data-testid=project-map-read-book]"), false, "no book to read yet");
    await s().command("DELETE", "/window");
    await s().switchTo(mainHandle);
  });

  test("a general outline is generated, edited and confirmed", async () => {
    model.reset();
    model.respond("chat", responder((request) => (bookStepOf(request) === "outline" ? { kind: "text", text: JSON.stringify(OUTLINE) } : undefined)));
    await click("[data-testid=workbench-tab-book]");
    await click("[data-testid=subtab-generate]");
    await photograph("workbench-book-tab");
    await click("[data-testid=generate-outline]");
    await waitFor(() => exists("[data-testid=outline-editor]"), { what: "the outline editor", timeoutMs: 30_000 });
    await type("[data-testid=outline-book-title]", "Widget Engine 精读");
    await click("[data-testid=outline-add-chapter]");
    assert.equal(await exec("return document.querySelectorAll('.outline-chapter').length"), 3);
    await type(".outline-chapter:last-child input", "工具函数");
    await photograph("outline-editor");
    await click("[data-testid=outline-confirm]");
    await waitText("[data-testid=workspace-title]", /Widget Engine 精读/, "the book workspace", 20_000);
    const bookPath = (await text("[data-testid=book-workspace] code")).trim();
    const meta = JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8"));
    assert.equal(meta.title, "Widget Engine 精读");
    assert.equal(meta.chapterCount, 3);
    assert.equal(meta.modelId, CUSTOM_MODEL);
    assert.equal(meta.cacheKeyPrefix.split(":")[1], CUSTOM_MODEL);
    assert.ok(model.requests.some((request) => request.body?.model === CUSTOM_MODEL), "the outline was asked of the custom model");
    book = { id: meta.id, bookPath };
    const outline = JSON.parse(readFileSync(join(bookPath, "outline.json"), "utf8"));
    assert.deepEqual(outline.chapters.map((chapter) => chapter.title), ["入口与启动", "常量与配置", "工具函数"]);
  });

  test("a full run writes every chapter", async () => {
    model.reset();
    model.respond("chat", responder());
    await click("[data-testid=run-full]");
    await waitFor(async () => (await exists(".status-done")) && !(await exists("[data-testid=run-full]")), {
      what: "the finished book",
      timeoutMs: 120_000,
      intervalMs: 300,
    });
    assert.match(await text("[data-testid=chapter-progress-count]"), /3 \/ 3/);
    assert.equal(readdirSync(join(book.bookPath, "chapters")).length, 3);
    const merged = readFileSync(join(book.bookPath, "full-book.md"), "utf8");
    assert.match(merged, /```mermaid/);
    assert.equal(model.requests.filter((request) => bookStepOf(request) === "chapter").length, 3);
    await photograph("book-workspace");
  });

  test("the reader: a citation's hover window, then its lines in the source pane", async () => {
    await openReader();
    assert.equal(await text("[data-testid=reader-title]"), "Widget Engine 精读");
    await chooseSection("ch-entry");
    await hoverCitation();
    assert.match(await text(".fact-hover-popover .fact-hover-path"), /^src\/main\.rs:3-6$/);
    await photograph("reader-citation-hover", { ready: readerAt("ch-entry"), prepare: hoverCitation });
    await s().command("DELETE", "/actions");
    await exec("document.querySelector('article .fact-link').click()");
    await waitText("[data-testid=source-label]", /^src\/main\.rs:3-6$/, "the source pane at the citation");
    await waitText("[data-testid=source-pane]", /lib::VALUE_1 \+ lib::VALUE_2/, "the cited source text");
    await photograph("reader-source-pane", {
      ready: readerAt("ch-entry"),
      prepare: () =>
        until(
          () => exec("document.querySelector('article .fact-link').click()"),
          async () => /VALUE_1/.test((await text("[data-testid=source-pane]")) ?? ""),
          "the cited source text",
        ),
    });
  });

  test("the reader: a note on a selected passage, saved with the book", async () => {
    const selectFirstParagraph = () =>
      exec(`const paragraph = document.querySelector('article p');
            const range = document.createRange(); range.selectNodeContents(paragraph);
            const selection = getSelection(); selection.removeAllRanges(); selection.addRange(range);
            return selection.toString().trim();`);
    const quote = await selectFirstParagraph();
    assert.ok(quote.length > 20, quote);
    await waitFor(() => exec("return !document.querySelector('[data-testid=ai-explain]').disabled"), { what: "the selection to count" });
    await exec("document.querySelector('[data-testid=notes-button]').click()");
    // With a passage selected, the notes panel opens on a new note that quotes it.
    await waitFor(() => exists("[data-testid=note-editor] textarea"), { what: "the new note" });
    const box = await s().find("[data-testid=note-editor] textarea");
    await s().command("POST", `/element/${box}/value`, { text: "入口只做一件事：把两个常量相加。" });
    await clickText("保存笔记", "[data-testid=note-editor] button");
    await waitText("[data-testid=notes-panel] [data-note-id]", /把两个常量相加/, "the saved note");
    const stored = JSON.parse(readFileSync(join(book.bookPath, "notes", "notes.json"), "utf8"));
    assert.deepEqual(stored.map((note) => [note.chapterId, note.comment]), [["ch-entry", "入口只做一件事：把两个常量相加。"]]);
    assert.equal(stored[0].quote.trim(), quote.trim());
    await photograph("reader-notes", {
      ready: readerAt("ch-entry"),
      prepare: async () => {
        await exec("document.querySelector('[data-testid=notes-button]').click()");
        await waitText("[data-testid=notes-panel] [data-note-id]", /把两个常量相加/, "the note after the window started again");
      },
    });
  });

  test("the reader: the notes go out as a Markdown file", async () => {
    await exec("document.querySelector('[data-testid=notes-button]').click()");
    await waitFor(() => exists("[data-testid=notes-panel] [data-note-id]"), { what: "the notes panel" });
    await clickText("导出笔记", "[data-testid=notes-panel] button");
    const notice = await waitText("[data-testid=notes-notice]", /\.md/, "the exported notes file");
    const path = notice.slice(notice.indexOf("/")).trim();
    assert.ok(path.endsWith("_读书笔记.md"), path);
    const markdown = readFileSync(path, "utf8");
    assert.match(markdown, /^# 《Widget Engine 精读》/);
    assert.match(markdown, /把两个常量相加/);
    assert.match(markdown, /入口与启动/);
  });

  test("the reader: a search lists the chapters that hold the words", async () => {
    await clickText("⌕", ".reader-toolbar-compact button");
    await waitFor(() => exists("input[type=search]"), { what: "the search field" });
    await type("input[type=search]", "edge cases");
    await exec("document.querySelector('input[type=search]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");
    const hits = await waitFor(async () => {
      const found = await texts("[data-testid=reader-side-panel] button strong");
      return found.length >= 3 ? found : false;
    }, { what: "the search hits", timeoutMs: 20_000 });
    assert.ok(hits.some((hit) => hit.includes("第 1 章")), hits.join(" | "));
    await photograph("reader-search", {
      ready: readerAt("ch-entry"),
      prepare: async () => {
        await clickText("⌕", ".reader-toolbar-compact button");
        await waitFor(() => exists("input[type=search]"), { what: "the search field" });
        await type("input[type=search]", "edge cases");
        await exec("document.querySelector('input[type=search]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");
        await waitFor(async () => (await texts("[data-testid=reader-side-panel] button strong")).length >= 3, { what: "the search hits" });
      },
    });
  });

  test("the reader: a selected passage is explained by the model", async () => {
    const explain = async () => {
      await chooseSection("ch-values");
      await exec(`const paragraph = document.querySelectorAll('article p')[1];
                  const range = document.createRange(); range.selectNodeContents(paragraph);
                  const selection = getSelection(); selection.removeAllRanges(); selection.addRange(range);`);
      await waitFor(() => exec("return !document.querySelector('[data-testid=ai-explain]').disabled"), { what: "the explain button" });
      await click("[data-testid=ai-explain]");
      await waitText("[data-testid=reader-side-panel]", /Put simply: the program begins/, "the explanation", 30_000);
    };
    const before = model.requests.length;
    await explain();
    const asked = model.requests.slice(before).filter((request) => bookStepOf(request) === "selection");
    assert.equal(asked.length, 1);
    assert.match(JSON.stringify(asked[0].body), /second paragraph of/);
    assert.match(await text("[data-testid=reader-side-panel]"), new RegExp(SELECTION_ANSWER.metaphor.slice(0, 30)));
    await photograph("reader-explanation", { ready: readerAt("ch-values"), prepare: explain });
  });

  test("the reader: the presentation walks through the chapter", async () => {
    const present = async () => {
      await exec("document.querySelector('[data-testid=presentation-button]').click()");
      await waitFor(() => exists("[data-testid=presentation-mode]"), { what: "the presentation" });
    };
    await present();
    assert.match(await text("[data-testid=presentation-mode]"), /第 1 \/ \d+ 幕/);
    await photograph("reader-presentation", { ready: readerAt("ch-values"), prepare: present });
    await exec("document.querySelector('[data-testid=presentation-mode]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))");
    await waitGone("[data-testid=presentation-mode]", "the presentation to close");
  });

  test("a citation opens the code window at its lines", async () => {
    await s().switchTo(readerHandle);
    await chooseSection("ch-entry");
    await s().clickWith(await s().find("article .fact-link"), "\uE009");
    await switchToLabel(s(), `code-${book.id}`);
    await waitFor(async () => JSON.stringify(await exec("return [...document.querySelectorAll('.source-line.highlighted')].map((row) => Number(row.getAttribute('data-line')))")) === "[3,4,5,6]", {
      what: "lines 3-6 highlighted in the code window",
      timeoutMs: 30_000,
    });
    assert.match(await text("[data-testid=code-breadcrumb]"), /src\/main\.rs/);
    await photograph("code-window", {
      ready: "[data-testid=code-window] .source-line",
      prepare: () => waitFor(() => exists(".source-line.highlighted"), { what: "the highlighted lines", timeoutMs: 20_000 }),
    });
    await s().command("DELETE", "/window");
    await s().switchTo(readerHandle);
  });

  test("the EPUB export holds the diagrams as PNG and passes epubcheck", async () => {
    await click("[data-testid=export-epub]");
    await waitText("[data-testid=export-folder]", /exports/, "the export dialog");
    await photograph("reader-export-dialog", {
      ready: readerAt("ch-entry"),
      prepare: async () => {
        await exec("document.querySelector('[data-testid=export-epub]').click()");
        await waitText("[data-testid=export-folder]", /exports/, "the export dialog");
      },
    });
    await exec("document.querySelector('[data-testid=export-epub]').click()");
    await click("[data-testid=export-now]");
    const path = (await waitText("[data-testid=exported-path]", /\.epub$/, "the exported EPUB", 60_000)).trim();
    const listing = execFileSync("unzip", ["-Z1", path], { encoding: "utf8" }).split("\n").filter(Boolean);
    const pictures = listing.filter((name) => name.endsWith(".png"));
    assert.equal(pictures.length, 3, listing.join("\n"));
    for (const name of pictures) assert.equal(execFileSync("unzip", ["-p", path, name]).subarray(1, 4).toString(), "PNG");
    const check = spawnSync("java", ["-jar", EPUBCHECK, path], { encoding: "utf8", timeout: 120_000 });
    const report = `${check.stdout}\n${check.stderr}`;
    assert.equal(check.status, 0, report);
    assert.doesNotMatch(report, /^(ERROR|WARNING|FATAL)/m, report);
    await clickText("完成", "[data-testid=export-dialog] button");
    await waitGone("[data-testid=export-dialog]", "the dialog to close");
  });

  test("the reading position is taken to chapter 2, scrolled", async () => {
    await chooseSection("ch-values");
    // The diagram makes the chapter taller than the pane once it is drawn.
    await waitFor(() => exec("const pane = document.querySelector('[data-testid=reading-pane]'); return pane.scrollHeight - pane.clientHeight > 200;"), {
      what: "a chapter taller than the pane",
    });
    await exec("const pane = document.querySelector('[data-testid=reading-pane]'); pane.scrollTop = 120; pane.dispatchEvent(new Event('scroll'));");
    assert.deepEqual(JSON.parse(await exec("return localStorage.getItem(arguments[0])", `lanternfly:reading:${book.id}`)), { chapterId: "ch-values", scrollTop: 120 });
    await waitFor(() => {
      const file = join(book.bookPath, "reading-state.json");
      return existsSync(file) && JSON.parse(readFileSync(file, "utf8")).currentSectionId === "ch-values";
    }, { what: "the stored reading position" });
  });

  test("a committed source edit shows in the change radar and the incremental update rewrites its chapter", async () => {
    writeFileSync(join(clonedPath, "src", "main.rs"), FILES["src/main.rs"].replace("VALUE_1 + lib::VALUE_2", "VALUE_1 * lib::VALUE_2"));
    git(clonedPath, ...FIXTURE_AUTHOR, "commit", "-q", "-am", "multiply the values");
    await s().switchTo(mainHandle);
    await clickText("返回项目");
    // The project's book row follows the change check: the committed edit shows as a change.
    await click("[data-testid=subtab-books]");
    await waitFor(async () => (await exec(`return document.querySelector('[data-book-id="${book.id}"]')?.getAttribute('data-source-changed')`)) === "true", {
      what: "the book row's source change",
      timeoutMs: 30_000,
    });
    assert.match(await text(`[data-book-id="${book.id}"] [data-testid=book-row-state]`), /源码已变更/);
    await click("[data-testid=subtab-topic]");
    // The topic names the book, so the radar also checks the book's citations.
    await type("[data-testid=topic-input]", "Widget");
    await click("[data-testid=topic-radar]");
    await waitFor(() => exists("[data-testid=radar-files]"), { what: "the radar report", timeoutMs: 20_000 });
    assert.equal(await text("[data-testid=radar-files]"), "1 个");
    assert.match(await text("[data-testid=radar-diff]"), /VALUE_1 \* lib::VALUE_2/);
    // The first chapter cites lines 3-6 of main.rs, and line 4 changed.
    assert.match(await text("[data-testid=radar-facts]"), /^[1-9]\d* 处$/);
    assert.match(await text("[data-testid=radar-hunk]"), /VALUE_1 \* lib::VALUE_2/);
    await photograph("change-radar");
    await clickText("完成查看");

    model.reset();
    model.respond("chat", responder((request) => {
      if (bookStepOf(request) !== "chapter") return undefined;
      const answer = bookResponder({ citations: CITATIONS, diagram: DIAGRAM })(request);
      return { ...answer, text: `${answer.text}\n\nRewritten after the values are multiplied.` };
    }));
    await click("[data-testid=subtab-workspace]");
    await click("[data-testid=incremental-check]");
    await waitFor(() => exists("[data-testid=incremental-dialog]"), { what: "the incremental dialog", timeoutMs: 20_000 });
    const labels = await exec("return [...document.querySelectorAll('[data-testid=incremental-dialog] input[type=checkbox]')].map((box) => box.parentElement.textContent)");
    assert.ok(labels.some((label) => label.includes("入口与启动")), labels.join(" | "));
    await photograph("incremental-dialog");
    await click("[data-testid=incremental-run]");
    await waitText("[data-testid=workspace-success]", /增量更新/, "the incremental update", 120_000);
    const rewritten = readdirSync(join(book.bookPath, "chapters"))
      .map((name) => readFileSync(join(book.bookPath, "chapters", name), "utf8"))
      .filter((content) => content.includes("Rewritten after the values are multiplied"));
    assert.equal(rewritten.length, labels.length);
    assert.equal(model.requests.filter((request) => bookStepOf(request) === "chapter").length, labels.length);
  });

  test("after the update the book names the custom model, and the row and Detect Changes both see no change", async () => {
    const meta = JSON.parse(readFileSync(join(book.bookPath, "meta.json"), "utf8"));
    assert.equal(meta.modelId, CUSTOM_MODEL);
    assert.ok(meta.lastIncrementalAt, "the update recorded its time");
    const report = await call("(bookPath, sourcePath) => shell.invoke('detect_incremental_changes_command', { bookPath, sourcePath })", book.bookPath, clonedPath);
    assert.deepEqual([report.changedFiles, report.affectedChapterIds, report.sourceChanged], [[], [], false]);
    assert.equal(report.oldSourceHash, meta.sourceHash);
    assert.equal(report.newSourceHash, meta.sourceHash);

    await click("[data-testid=incremental-check]");
    await waitFor(() => exists("[data-testid=incremental-dialog]"), { what: "the incremental dialog", timeoutMs: 20_000 });
    assert.match(await text("[data-testid=incremental-ratio]"), /^0 \/ 3/);
    assert.match(await text("[data-testid=incremental-recommendation]"), /当前源码与书籍版本完全一致，无需更新。/);
    await s().command("POST", "/actions", { actions: [{ type: "key", id: "keys", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] });
    await waitGone("[data-testid=incremental-dialog]", "the closed dialog");

    // The project's book row: the stored hash is the change check's, not the scan's, and the row says
    // what the check says.
    await click("[data-testid=subtab-books]");
    const row = `[data-book-id="${book.id}"]`;
    await waitFor(async () => (await exec(`return document.querySelector('${row}')?.getAttribute('data-source-changed')`)) === "false", {
      what: "the book row's settled source state",
      timeoutMs: 30_000,
    });
    assert.doesNotMatch(await text(`${row} [data-testid=book-row-state]`), /源码已变更/);
    assert.equal(await exec(`return document.querySelector('${row}').textContent.includes('源码已变更')`), false);
    await photograph("project-book-row-after-update");
    await click("[data-testid=subtab-workspace]");
  });

  test("the map window shows the model's map of the project", async () => {
    await clickText("新窗口项目地图");
    await switchToLabel(s(), `project-map-${book.id}`);
    await waitFor(() => exists("[data-testid=project-map-view]"), { what: "the map view", timeoutMs: 20_000 });
    assert.deepEqual(await texts(".pm-band > header > span:first-child"), ["Entry layer", "Core layer"]);
    assert.match(await text("[data-testid=project-map-source]"), /AI/);
    await photograph("map-window", { ready: "[data-testid=project-map-view]" });
    await s().command("DELETE", "/window");
    await s().switchTo(mainHandle);
  });

  test("a topic book is planned and written at once", async () => {
    model.reset();
    model.respond("chat", responder((request) => (bookStepOf(request) === "topicOutline" ? { kind: "text", text: JSON.stringify(TOPIC_OUTLINE) } : undefined)));
    await clickText("返回项目");
    await click("[data-testid=subtab-topic]");
    await type("[data-testid=topic-input]", "常量");
    await photograph("topic-panel");
    await click("[data-testid=topic-full]");
    topicBook = await waitFor(async () => {
      const found = (await listBooks()).find((entry) => entry.topic === "常量");
      return found?.status === "completed" ? found : false;
    }, { what: "the finished topic book", timeoutMs: 120_000, intervalMs: 500 });
    assert.match(topicBook.title, /常量的来历/);
    assert.equal(readdirSync(join(topicBook.bookPath, "chapters")).length, 2);
    await waitText("[data-testid=workspace-title]", /常量的来历/, "the topic book's workspace");
    // The workspace follows the run it did not start itself to its end.
    await waitText("[data-testid=chapter-progress-count]", /2 \/ 2/, "the topic book's chapters in its workspace");
    assert.equal(await exec("return [...document.querySelectorAll('[data-testid=book-workspace] button')].find((b) => b.textContent.includes('新窗口阅读')).disabled"), false);
    await photograph("topic-book-workspace");
  });

  test("signing in at the stand-in account service", async () => {
    assert.deepEqual(await inPage(s(), "(base) => shell.invoke('account_set_api_base', { apiBase: base })", account.origin), { value: null });
    await clickText("设置", ".nav-item");
    await click("[data-testid=settings-tab-account]");
    await click("[data-testid=account-mode-password]");
    await type("[data-testid=account-password-identifier]", "13800138000");
    await type("[data-testid=account-password]", STAND_IN_PASSWORD);
    await click("[data-testid=account-password-login]");
    await waitFor(() => exists("[data-testid=account-panel][data-signed-in=true]"), { what: "signed in", timeoutMs: 30_000 });
    assert.equal(account.to("/v1/auth/login-password").length, 1);
    assert.match(await text("[data-testid=account-user]"), /138\*\*\*\*8000/);
    assert.ok(!readFileSync(join(home, "config", "com.lanternfly.app", "settings.json"), "utf8").includes("stand-in-access"), "no token in the settings");
    await photograph("account-signed-in");
  });

  test("after a restart the shelf, the reading position and the note are still there", async () => {
    await app.stop();
    await startApp();
    await waitFor(() => exists("[data-testid=book-list]"), { what: "the shelf", timeoutMs: 30_000 });
    assert.equal(await exists(".onboarding-modal"), false);
    const titles = await texts("[data-testid=book-list] .book-card:not(.sample-card) .book-card-title");
    assert.equal(titles.length, 2, titles.join(" | "));
    assert.ok(titles.some((title) => title.includes("Widget Engine 精读")) && titles.some((title) => title.includes("常量的来历")), titles.join(" | "));
    await photograph("shelf-after-restart");
    await click(`[data-book-id="${book.id}"] .book-read-button`);
    await waitText("[data-testid=workspace-title]", /Widget Engine 精读/, "the book workspace");
    await openReader();
    assert.equal(await shownSection(), "ch-values");
    const offset = await waitFor(() => exec("const top = document.querySelector('[data-testid=reading-pane]').scrollTop; return top > 0 ? top : null;"), { what: "the scroll offset" });
    assert.ok(Math.abs(offset - 120) <= 2, `scrolled to ${offset}`);
    await exec("document.querySelector('[data-testid=notes-button]').click()");
    await showBookNotes();
    await waitText("[data-testid=notes-panel] [data-note-id]", /把两个常量相加/, "the note after the restart");
    await settle(s());
    await photograph("reader-after-restart", {
      ready: readerAt("ch-values"),
      prepare: async () => {
        await exec("document.querySelector('[data-testid=notes-button]').click()");
        await showBookNotes();
        await waitFor(() => exists("[data-testid=notes-panel] [data-note-id]"), { what: "the note" });
      },
    });
  });
});
