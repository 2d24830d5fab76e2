// The road of a user who reads the interface in English, in one session of the real application
// from an empty home: the first-start guide, the model settings with a connection test, a project
// cloned over HTTP and its project views, a book planned, chapter 1 written alone and the rest in
// one run, the book's code browser and search palette, the change check after a committed edit,
// and the reader, code and map windows, then a language switch that the open reader and code
// windows follow. At every step the page's visible text, tooltips, labels and
// placeholders must hold no Chinese character. The user's own content here (the project's files,
// the book's titles and text, the model's answers) is English, so what is Chinese is the
// interface's; text marked with a `lang` of its own, such as the language menu's names of
// languages, is written in that language on purpose and left out. Every Chinese text found is
// reported with where it was. Each step leaves pictures in both themes under
// test-results/english-road/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEYRING_NEEDED, clearKeyring, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { driving, switchToLabel, useTheme } from "./support/driving.mjs";
import { FIXTURE_AUTHOR, git, makeBareRepository, serveFolder } from "./support/gitFixture.mjs";
import { chooseLanguageInMainWindow, pictureOnFailure, savePicture } from "./support/screens.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf } from "../src/testing/bookAnswers.mjs";

const SHOTS = join(repoRoot, "test-results", "english-road");
const ENGLISH = { code: "en-US", nativeName: "English" };
const FILES = {
  "src/main.rs": ["mod lib;", "", "fn main() {", "    let total = lib::VALUE_1 + lib::VALUE_2;", "    println!(\"{total}\");", "}", ""].join("\n"),
  "src/lib.rs": Array.from({ length: 12 }, (_, i) => `pub const VALUE_${i}: u32 = ${i};`).join("\n") + "\n",
  "src/engine.rs": ["pub struct Engine {", "    ticks: u32,", "}", "", "impl Engine {", "    pub fn run(&mut self) -> u32 {", "        self.ticks += 1;", "        self.ticks", "    }", "}", ""].join("\n"),
};
const CITATIONS = ["src/main.rs:3-6", "src/lib.rs:2-4"];
const DIAGRAM = "flowchart TD\n  A[main] --> B{VALUE_1}\n  B --> C[println]";
const OUTLINE = {
  bookTitle: "Widget Engine Guide",
  summary: "A short guide to the fixture project.",
  chapters: [
    { id: "ch-entry", title: "Entry and start-up", summary: "How the program starts.", keyFiles: ["src/main.rs"], dependsOn: [] },
    { id: "ch-values", title: "Constants", summary: "The constants it reads.", keyFiles: ["src/lib.rs"], dependsOn: ["ch-entry"] },
    { id: "ch-engine", title: "The engine", summary: "The engine's tick.", keyFiles: ["src/engine.rs"], dependsOn: ["ch-values"] },
  ],
  glossary: [{ term: "VALUE", definition: "A numbered constant.", plainExplanation: "A fixed number.", firstChapterId: "ch-values" }],
};
const MAP_ANSWER = {
  overview: { oneLiner: "A tiny engine that adds two constants.", problemSolved: "Shows how a program starts and reads its values.", summary: "Three files." },
  layers: [
    { id: "layer-entry", name: "Entry layer", description: "Where the program starts", moduleIds: ["mod-main"] },
    { id: "layer-core", name: "Core layer", description: "Values and the engine", moduleIds: ["mod-lib", "mod-engine"] },
  ],
  modules: [
    { id: "mod-main", title: "Program entry", summary: "Starts the program.", whyExists: "Keeps start-up apart.", keyTakeaway: "Everything starts in main.", coreFocus: "main", order: 1, keyFiles: ["src/main.rs"], dependsOn: [] },
    { id: "mod-lib", title: "Constants", summary: "The numbered values.", whyExists: "One place for values.", keyTakeaway: "Values are fixed.", coreFocus: "VALUE_n", order: 2, keyFiles: ["src/lib.rs"], dependsOn: ["mod-main"] },
    { id: "mod-engine", title: "Engine", summary: "Counts ticks.", whyExists: "Holds the loop.", keyTakeaway: "One tick per run.", coreFocus: "run", order: 3, keyFiles: ["src/engine.rs"], dependsOn: ["mod-main"] },
  ],
  learningPath: [{ id: "step-1", title: "Start at main", kind: "entry", reason: "Everything starts here.", filePath: "src/main.rs", startLine: 3, endLine: 6 }],
  concepts: [],
  keyFunctions: [{ name: "main", kind: "function", filePath: "src/main.rs", significance: "The entry point." }],
};

const FOUR_LAYERS = {
  architectureContext: "The engine sits at the core layer and is driven by main.",
  responsibility: "It counts ticks.",
  codeDeepDive: "`run` adds one to `ticks` and returns it.",
  designRationale: "A plain counter keeps the loop easy to test.",
  summary: "A tick counter.",
  lineByLine: [{ lineNumber: 1, sourceLine: "pub struct Engine {", explanation: "Declares the engine." }],
};

// The model writes the project views in the reader's language: the stand-in's Chinese words become
// "model text", while topic tags keep their fixed vocabulary, which the interface names itself.
const PROJECT_VIEWS = ["brief", "paragraphs", "topics"];
const CHINESE_RUN = /[\p{Script=Han}\u3000-\u303f\uff00-\uffef]+/gu;
function inEnglish(value, key = "") {
  if (typeof value === "string") return key === "tag" ? value : value.replace(CHINESE_RUN, " model text ").replace(/ {2,}/g, " ").trim();
  if (Array.isArray(value)) return value.map((item) => inEnglish(item));
  if (value && typeof value === "object") return Object.fromEntries(Object.entries(value).map(([name, item]) => [name, inEnglish(item, name)]));
  return value;
}

// Runs in the page: every Chinese text a user can see or hear, outside text in a language of its own,
// with where it was (the nearest test id, else the element's tag and classes).
const CHINESE_ON_SCREEN = `
  const han = /\\p{Script=Han}/u;
  const own = (element) => element.closest("[lang]:not(html)") !== null;
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  const where = (element) => {
    const path = [];
    for (let at = element; at && at !== document.body && path.length < 4; at = at.parentElement) {
      const id = at.getAttribute("data-testid");
      path.unshift(id ? "[data-testid=" + id + "]" : at.tagName.toLowerCase() + [...at.classList].slice(0, 2).map((name) => "." + name).join(""));
      if (id) break;
    }
    return path.join(" > ");
  };
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (!han.test(node.data) || !element || element.closest("script, style, template") || own(element) || !shown(element)) continue;
    found.push({ where: where(element), text: node.data.trim().slice(0, 160) });
  }
  for (const element of document.querySelectorAll("[title], [aria-label], [placeholder], [alt]")) {
    if (own(element) || !shown(element)) continue;
    for (const name of ["title", "aria-label", "placeholder", "alt"]) {
      const value = element.getAttribute(name);
      if (value && han.test(value)) found.push({ where: where(element) + " @" + name, text: value.slice(0, 160) });
    }
  }
  return found;`;

describe("the road in English", { timeout: 900_000 }, () => {
  let app;
  let home;
  let model;
  let gitServer;
  let fixtureRoot;
  let clonedPath;
  let book;
  let mainHandle;
  let readerHandle;
  // Every Chinese text found on the road, by step.
  const findings = [];

  const s = () => app.session;
  const { exec, text, exists, click, clickText, waitEnabled, type, waitText, waitGone } = driving(s);
  const responder = (extra = () => undefined) => {
    const answers = bookResponder({ citations: CITATIONS, diagram: DIAGRAM, projectMap: MAP_ANSWER });
    return (request) => {
      const answer = extra(request) ?? answers(request);
      return PROJECT_VIEWS.includes(bookStepOf(request)) ? { ...answer, text: JSON.stringify(inEnglish(JSON.parse(answer.text))) } : answer;
    };
  };

  // Reads the screen for Chinese text, then leaves a picture of it in each theme.
  async function look(step) {
    for (const finding of await exec(CHINESE_ON_SCREEN)) findings.push({ step, ...finding });
    for (const theme of ["dark", "light"]) {
      await useTheme(s(), theme);
      await savePicture(s(), join(SHOTS, `${step}-${theme}.png`));
    }
    await useTheme(s(), "dark");
  }

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    clearKeyring();
    mkdirSync(SHOTS, { recursive: true });
    fixtureRoot = mkdtempSync(join(tmpdir(), "lanternfly-english-road-"));
    home = join(fixtureRoot, "home");
    mkdirSync(home);
    gitServer = await serveFolder(makeBareRepository(fixtureRoot, FILES, "widget-engine"));
    model = await startModelServer();
    mkdirSync(join(fixtureRoot, "clones"));
    writeFileSync(join(fixtureRoot, "picked-folder"), join(fixtureRoot, "clones") + "\n");
    process.env.LANTERNFLY_AUTOMATION_PICK_FILE = join(fixtureRoot, "picked-folder");
    app = await launchApp({ home, keepHome: true });
    [mainHandle] = await s().windowHandles();
  });

  after(async () => {
    await app?.stop();
    await model?.close();
    gitServer?.close();
    delete process.env.LANTERNFLY_AUTOMATION_PICK_FILE;
    if (fixtureRoot) rmSync(fixtureRoot, { recursive: true, force: true });
  });

  afterEach(pictureOnFailure(s, SHOTS));

  test("the first start in English: the guide, then the home page", async () => {
    await waitFor(() => exists(".onboarding-modal"), { what: "the first-start guide", timeoutMs: 30_000 });
    await chooseLanguageInMainWindow(s(), ENGLISH);
    await waitFor(() => exec("return document.documentElement.lang === 'en-US' || document.querySelector('.onboarding-modal')?.innerText.includes('Lanternfly')"), {
      what: "the page in English",
    });
    await look("onboarding");
    await click("[data-testid=onboarding-enter-home]");
    await waitGone(".onboarding-modal", "the guide to close");
    await look("home");
  });

  test("settings: a custom provider passes the connection test and is saved", async () => {
    await clickText("Settings", ".nav-item");
    await waitEnabled("[data-testid=model-config-panel]");
    await look("settings");
    await click("[data-provider=custom]");
    await type("[data-testid=model-api-key]", "sk-english-road-0123456789");
    await type("[data-testid=model-base-url]", `${model.origin}/v1`);
    await type("[data-testid=model-typed]", "stand-in-chat");
    await click("[data-testid=model-test]");
    await waitFor(() => exists("[data-testid=model-test-result]"), { what: "the connection test", timeoutMs: 30_000 });
    await look("settings-connection-test");
    await click("[data-testid=model-save]");
    await waitFor(() => exists("[data-testid=model-message]"), { what: "the saved provider", timeoutMs: 30_000 });
    await look("settings-saved");
  });

  test("opening a project: the clone dialog, then the project views", async () => {
    model.reset();
    model.respond("chat", responder());
    await clickText("Home", ".nav-item");
    await click("[data-testid=home-open-clone]");
    await waitFor(() => exists(".open-project-dialog"), { what: "the open-project dialog" });
    await look("open-project-dialog");
    await click("[data-testid=dialog-tab-git]");
    await click("[data-testid=dialog-choose-parent]");
    await waitFor(() => exists("[data-testid=clone-url]"), { what: "the address field" });
    await type("[data-testid=clone-url]", `http://127.0.0.1:${gitServer.address().port}/widget-engine.git`);
    clonedPath = (await waitText("[data-testid=clone-destination]", /widget-engine/, "the destination preview")).trim();
    await click("[data-testid=clone-advanced]");
    await click("[data-testid=clone-shallow]");
    await look("open-project-clone");
    await click("[data-testid=clone-start]");
    await waitFor(() => exists("[data-testid=workbench]"), { what: "the project workbench", timeoutMs: 60_000 });
    await waitFor(() => exec("return document.querySelector('[data-testid=ai-badge]')?.textContent.includes('✨') === true"), { what: "the model's project views", timeoutMs: 30_000 });
    // The project map follows in the background and announces itself.
    await waitFor(() => exists(".success-banner"), { what: "the project map notice", timeoutMs: 30_000 });
    await look("project-brief");
    for (const tier of ["paragraphs", "topics"]) {
      await click(`[data-testid=workbench-tab-${tier}]`);
      await settleTier(tier);
      await look(`project-${tier}`);
    }
  });

  // A tier is shown once its tab is selected and its first card is drawn.
  const settleTier = (tier) =>
    waitFor(() => exec("return document.querySelector(arguments[0])?.getAttribute('aria-selected') === 'true'", `[data-testid=workbench-tab-${tier}]`), {
      what: `the ${tier} tier`,
    });

  test("planning: the generation settings, then the outline editor", async () => {
    model.reset();
    model.respond("chat", responder((request) => (bookStepOf(request) === "outline" ? { kind: "text", text: JSON.stringify(OUTLINE) } : undefined)));
    await click("[data-testid=workbench-tab-book]");
    // With no book yet, the topic panel offers a first book.
    await click("[data-testid=subtab-topic]");
    await waitFor(() => exists("[data-testid=topic-input]"), { what: "the topic panel" });
    await look("planning-topic");
    await click("[data-testid=subtab-generate]");
    await look("planning-settings");
    await click("[data-testid=generate-outline]");
    await waitFor(() => exists("[data-testid=outline-editor]"), { what: "the outline editor", timeoutMs: 30_000 });
    await look("planning-outline");
    await click("[data-testid=outline-confirm]");
    await waitText("[data-testid=workspace-title]", /Widget Engine Guide/, "the book workspace", 20_000);
    const bookPath = (await text("[data-testid=book-workspace] code")).trim();
    book = { id: JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8")).id, bookPath };
    await look("book-workspace-new");
  });

  test("writing chapter 1 alone: its preview, then saved", async () => {
    model.reset();
    model.respond("chat", responder());
    await click("[data-testid=write-single]");
    await waitFor(() => exists("[data-testid=unsaved-chapter]"), { what: "the chapter preview", timeoutMs: 60_000 });
    await look("chapter-preview");
    await click("[data-testid=save-chapter]");
    await waitText("[data-testid=chapter-progress-count]", /1 \/ 3/, "one chapter written", 20_000);
    await look("book-workspace-one-chapter");
  });

  test("writing the rest in one run", async () => {
    await click("[data-testid=run-full]");
    await waitFor(() => exists(".global-pipeline-banner"), { what: "the progress banner" });
    await look("book-run");
    await waitFor(async () => (await exists(".status-done")) && !(await exists("[data-testid=run-full]")), {
      what: "the finished book",
      timeoutMs: 120_000,
      intervalMs: 300,
    });
    assert.match(await text("[data-testid=chapter-progress-count]"), /3 \/ 3/);
    await look("book-workspace-done");
  });

  test("the project's list of books", async () => {
    await click("[data-testid=subtab-books]");
    await waitFor(() => exists("[data-testid=continue-book]"), { what: "the list of books" });
    await look("project-books");
    await click("[data-testid=continue-book]");
    await waitText("[data-testid=workspace-title]", /Widget Engine Guide/, "the book workspace again");
  });

  test("the book's code browser and its search palette", async () => {
    await clickText("Source", "[data-testid=book-workspace] [role=tab]");
    await waitFor(() => exists("[data-testid=code-workspace] .source-line"), { what: "the code browser", timeoutMs: 20_000 });
    await clickText("engine.rs", "[data-testid=code-workspace] *:not(:has(*))");
    await waitFor(() => exists(".source-symbol-pill"), { what: "the symbol pills", timeoutMs: 20_000 });
    // Line 1's pill is whole inside the code pane with the drawer at its default width.
    const pill = await exec(`const pill = document.querySelector('.source-line[data-line="1"] .source-symbol-pill');
      const pane = pill?.closest('.source-viewer-scroll')?.getBoundingClientRect();
      const box = pill?.getBoundingClientRect();
      return pill ? { right: box.right, paneRight: pane.right } : null;`);
    assert.ok(pill && pill.right <= pill.paneRight, `line 1's pill ends at ${pill?.right}, the pane at ${pill?.paneRight}`);
    await look("book-code-browser");
    // The pill asks the model for the symbol's four layers, shown in the drawer.
    model.reset();
    model.respond("chat", responder((request) => (JSON.stringify(request.body).includes("architectureContext") ? { kind: "text", text: JSON.stringify(FOUR_LAYERS) } : undefined)));
    await exec(`document.querySelector('.source-line[data-line="1"] .source-symbol-pill').click()`);
    await waitFor(() => exec("return document.querySelectorAll('[data-testid=four-layer-panel] button[aria-expanded]').length >= 4"), {
      what: "the four layers' cards",
      timeoutMs: 30_000,
    });
    await look("book-code-explained");
    await exec(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }))`);
    await waitFor(() => exists("[data-testid=knowledge-search-input]"), { what: "the palette" });
    await look("palette-empty");
    await type("[data-testid=knowledge-search-input]", "VALUE");
    await waitFor(() => exec("return document.querySelectorAll('[data-testid=knowledge-search-item]').length > 0"), { what: "search results", timeoutMs: 20_000 });
    await look("palette-results");
    await exec(`document.querySelector('[data-testid=knowledge-search-input]').dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
    await waitGone("[data-testid=knowledge-search-input]", "the palette to close");
  });

  test("the change check after a committed edit", async () => {
    writeFileSync(join(clonedPath, "src", "main.rs"), FILES["src/main.rs"].replace("VALUE_1 + lib::VALUE_2", "VALUE_1 * lib::VALUE_2"));
    git(clonedPath, ...FIXTURE_AUTHOR, "commit", "-q", "-am", "multiply the values");
    await clickText("Generate", "[data-testid=book-workspace] [role=tab]");
    await click("[data-testid=incremental-check]");
    await waitFor(() => exists("[data-testid=incremental-dialog] input[type=checkbox]"), { what: "the change-check dialog", timeoutMs: 20_000 });
    await look("change-check-dialog");
    await exec("document.querySelector('[data-testid=incremental-dialog]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
    await waitGone("[data-testid=incremental-dialog]", "the dialog to close");
  });

  test("the reader window", async () => {
    await clickText("Read in New Window", "[data-testid=book-workspace] button");
    readerHandle = await switchToLabel(s(), `reader-${book.id}`);
    await waitFor(() => exists("article[data-section-id] p"), { what: "a section in the reader", timeoutMs: 30_000 });
    await look("reader-opening");
    await click('.reader-toc [data-section-id="ch-entry"]');
    await waitFor(() => exists('article[data-section-id="ch-entry"] .fact-link'), { what: "chapter 1 with its citations" });
    await look("reader");
    await exec("document.querySelector('article .fact-link').click()");
    await waitFor(() => exists("[data-testid=source-pane] .source-line"), { what: "the source pane", timeoutMs: 20_000 });
    await look("reader-source-pane");
  });

  test("the code window from a citation", async () => {
    await s().clickWith(await s().find("article .fact-link"), "\uE009");
    await switchToLabel(s(), `code-${book.id}`);
    await waitFor(() => exists(".source-line.highlighted"), { what: "the cited lines in the code window", timeoutMs: 30_000 });
    await look("code-window");
    await s().command("DELETE", "/window");
    await s().switchTo(readerHandle);
  });

  test("the reader's notes, search and presentation", async () => {
    await exec("document.querySelector('[data-testid=notes-button]').click()");
    await waitFor(() => exists("[data-testid=notes-panel]"), { what: "the notes panel" });
    await look("reader-notes");
    await clickText("⌕", ".reader-toolbar-compact button");
    await waitFor(() => exists("input[type=search]"), { what: "the search field" });
    await type("input[type=search]", "edge cases");
    await exec("document.querySelector('input[type=search]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))");
    await waitFor(() => exec("return document.querySelectorAll('[data-testid=reader-side-panel] button strong').length >= 3"), { what: "the search hits", timeoutMs: 20_000 });
    await look("reader-search");
    await exec("document.querySelector('[data-testid=presentation-button]').click()");
    await waitFor(() => exists("[data-testid=presentation-mode]"), { what: "the presentation" });
    await look("reader-presentation");
    await s().command("DELETE", "/window");
    await s().switchTo(mainHandle);
  });

  test("the map window", async () => {
    await clickText("Project Map", "[data-testid=book-workspace] button");
    await switchToLabel(s(), `project-map-${book.id}`);
    await waitFor(() => exists("[data-testid=project-map-view] .pm-band"), { what: "the map view", timeoutMs: 20_000 });
    await look("map-window");
    await s().command("DELETE", "/window");
    await s().switchTo(mainHandle);
  });

  // Pictures of the screen in each theme, without reading it for Chinese (for the steps shown in Chinese on purpose).
  async function picture(step) {
    for (const theme of ["dark", "light"]) {
      await useTheme(s(), theme);
      await savePicture(s(), join(SHOTS, `${step}-${theme}.png`));
    }
    await useTheme(s(), "dark");
  }

  test("a language switch reaches the reader and code windows already open, and back", async () => {
    await clickText("Read in New Window", "[data-testid=book-workspace] button");
    const reader = await switchToLabel(s(), `reader-${book.id}`);
    await waitFor(() => exists("article[data-section-id] p"), { what: "a section in the reader", timeoutMs: 30_000 });
    await click('.reader-toc [data-section-id="ch-entry"]');
    await waitFor(() => exists('article[data-section-id="ch-entry"] .fact-link'), { what: "chapter 1 with its citations" });
    await s().clickWith(await s().find("article .fact-link"), "\uE009");
    const code = await switchToLabel(s(), `code-${book.id}`);
    await waitFor(() => exists(".source-line.highlighted"), { what: "the cited lines in the code window", timeoutMs: 30_000 });
    const han = "return /\\p{Script=Han}/u.test(document.body.innerText)";
    assert.equal(await exec(han), false, "the code window starts in English");

    // Switched in the main window, the language reaches the open windows without reopening them.
    await s().switchTo(mainHandle);
    await chooseLanguageInMainWindow(s(), { code: "zh-CN", nativeName: "简体中文" });
    await s().switchTo(code);
    await waitFor(() => exec(han), { what: "the code window in Chinese" });
    await picture("language-switch-code-window-zh-CN");
    await s().switchTo(reader);
    await waitFor(() => exec(han), { what: "the reader window in Chinese" });
    await picture("language-switch-reader-zh-CN");

    // And back to English: nothing Chinese is left behind in either window.
    await s().switchTo(mainHandle);
    await chooseLanguageInMainWindow(s(), ENGLISH);
    await s().switchTo(code);
    await waitFor(async () => !(await exec(han)), { what: "the code window in English again" });
    await look("language-switch-code-window-en-US");
    await s().command("DELETE", "/window");
    await s().switchTo(reader);
    await waitFor(async () => !(await exec("return /\\p{Script=Han}/u.test(document.querySelector('.reader-toolbar-compact')?.innerText ?? '')")), { what: "the reader in English again" });
    await look("language-switch-reader-en-US");
    await s().command("DELETE", "/window");
    await s().switchTo(mainHandle);
  });

  test("no step showed Chinese text", () => {
    const report = findings.map((finding) => `${finding.step}: ${finding.where}: ${finding.text}`);
    writeFileSync(join(SHOTS, "chinese-texts.txt"), report.join("\n") + "\n");
    assert.equal(report.length, 0, `${report.length} Chinese texts on screen:\n${report.join("\n")}`);
  });
});
