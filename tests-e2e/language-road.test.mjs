// The road of a user, in one session of the real application from an empty home, once with the
// interface in English and once in Simplified Chinese: the first-start guide, the model settings with
// a connection test, a project cloned over HTTP and its project views, a book planned, chapter 1
// written alone (a first answer whose citations do not hold is shown, then discarded), the rest in
// one run, the book's code browser and search palette, the change check after a committed edit with
// the book held by another process and then freed, the check with the source folder moved away, the
// reader with its EPUB and PDF exports, the code and map windows, the settings' four tabs with the
// account service unreachable and refusing, a language switch that the open reader and code windows
// follow, and the book deleted under an open reader.
// In English, at every step the page's visible text, tooltips, labels and placeholders must hold no
// Chinese character, and neither may any file exported from the book. The user's own content here
// (the project's files, the book's titles and text, the model's answers) is English, so what is
// Chinese is the interface's; text marked with a `lang` of its own, such as the language menu's
// names of languages, is written in that language on purpose and left out. Every Chinese text found
// is reported with where it was. In Simplified Chinese the same failures and exports read as the
// back end and the catalogue write them, to the character. Each step leaves pictures in both themes
// under test-results/language-road/<language>/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEYRING_NEEDED, clearKeyring, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { catalogue } from "./support/catalogue.mjs";
import { driving, switchToLabel, useTheme } from "./support/driving.mjs";
import { FIXTURE_AUTHOR, git, makeBareRepository, serveFolder } from "./support/gitFixture.mjs";
import { chooseLanguageInMainWindow, pictureOnFailure, savePicture } from "./support/screens.mjs";
import { startRefusingAccountService } from "./support/servers.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, userPromptOf } from "../src/testing/bookAnswers.mjs";

const ENGLISH = { code: "en-US", nativeName: "English" };
const CHINESE = { code: "zh-CN", nativeName: "简体中文" };
const ROADS = [
  { ...ENGLISH, name: "English" },
  { ...CHINESE, name: "Simplified Chinese" },
];
const FILES = {
  "src/main.rs": ["mod lib;", "", "fn main() {", "    let total = lib::VALUE_1 + lib::VALUE_2;", "    println!(\"{total}\");", "}", ""].join("\n"),
  "src/lib.rs": Array.from({ length: 12 }, (_, i) => `pub const VALUE_${i}: u32 = ${i};`).join("\n") + "\n",
  "src/engine.rs": ["pub struct Engine {", "    ticks: u32,", "}", "", "impl Engine {", "    pub fn run(&mut self) -> u32 {", "        self.ticks += 1;", "        self.ticks", "    }", "}", ""].join("\n"),
};
const CITATIONS = ["src/main.rs:3-6", "src/lib.rs:2-4"];
// A first answer for chapter 1 whose citations do not hold: a file the project does not have, and
// lines past the end of one it has (src/lib.rs has 12).
const BROKEN_CITATIONS = ["src/gone.rs:1-3", "src/lib.rs:40-44"];
// Every chapter ends on an inference, so the exports show how they mark one.
const INFERENCE = "[INFERENCE] Keeping the values in one file makes the start-up easy to follow.";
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

const HAN = /\p{Script=Han}/u;
// Han characters and the full-width forms and punctuation that go with them, in exported files.
const CHINESE_IN_FILE = /[\p{Script=Han}\u3000-\u303f\uff00-\uffef]/u;
// `unzip` on the archive at `path`: "-Z1" lists its entries, "-p" with a name prints one.
const unzipped = (path, flag, ...names) => execFileSync("unzip", [flag, path, ...names], { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });

for (const road of ROADS) {
  const english = road.code === "en-US";
  const other = english ? CHINESE : ENGLISH;
  const L = catalogue(road.code);

  describe(`the road in ${road.name}`, { timeout: 900_000 }, () => {
    const SHOTS = join(repoRoot, "test-results", "language-road", road.code);
    let app;
    let home;
    let model;
    let gitServer;
    let accountService;
    let fixtureRoot;
    let clonedPath;
    let book;
    let mainHandle;
    let readerHandle;
    // Every Chinese text found on the road in English, by step.
    const findings = [];

    const s = () => app.session;
    const { exec, text, exists, click, clickText, waitEnabled, type, waitText, waitGone } = driving(s);
    // The stand-in's answers: chapters cite `citations` and end on an inference; the project views
    // are written as their prompts ask, in the prompts' language.
    const responder = (extra = () => undefined, citations = CITATIONS) => {
      const answers = bookResponder({ citations, diagram: DIAGRAM, projectMap: MAP_ANSWER });
      return (request) => {
        const answer = extra(request) ?? answers(request);
        const step = bookStepOf(request);
        return step === "chapter" && answer?.kind === "text" ? { ...answer, text: `${answer.text}\n\n${INFERENCE}` } : answer;
      };
    };

    // Pictures of the screen in each theme, with the page's own switch.
    async function picture(step) {
      for (const theme of ["dark", "light"]) {
        await useTheme(s(), theme);
        await savePicture(s(), join(SHOTS, `${step}-${theme}.png`));
      }
      await useTheme(s(), "dark");
    }
    // In English, reads the screen for Chinese text first.
    async function look(step) {
      if (english) for (const finding of await exec(CHINESE_ON_SCREEN)) findings.push({ step, ...finding });
      await picture(step);
    }
    // A window without a theme switch of its own takes the stored theme as it loads.
    async function lookReloading(step, ready) {
      if (english) for (const finding of await exec(CHINESE_ON_SCREEN)) findings.push({ step, ...finding });
      for (const theme of ["dark", "light"]) {
        await exec("localStorage.setItem('lanternfly-theme', arguments[0]); location.reload();", theme);
        await waitFor(() => exec("return document.documentElement.dataset.theme === arguments[0] && document.querySelector(arguments[1]) !== null", theme, ready), {
          what: `${ready} in the ${theme} theme`,
          timeoutMs: 30_000,
        });
        await savePicture(s(), join(SHOTS, `${step}-${theme}.png`));
      }
    }
    // The text of a failure shown on screen: in English it names `path` and holds no Chinese; in
    // Simplified Chinese it is `chinese` to the character.
    function assertFailure(shown, { chinese, path }) {
      if (english) {
        assert.ok(!HAN.test(shown), `Chinese in the failure: ${shown}`);
        if (path) assert.ok(shown.includes(path), `the failure names ${path}: ${shown}`);
      } else {
        assert.equal(shown, chinese);
      }
    }

    before(async () => {
      assert.ok(keyringUnlocked(), KEYRING_NEEDED);
      clearKeyring();
      rmSync(SHOTS, { recursive: true, force: true });
      mkdirSync(SHOTS, { recursive: true });
      fixtureRoot = mkdtempSync(join(tmpdir(), "lanternfly-language-road-"));
      home = join(fixtureRoot, "home");
      mkdirSync(home);
      gitServer = await serveFolder(makeBareRepository(fixtureRoot, FILES, "widget-engine"));
      model = await startModelServer();
      accountService = await startRefusingAccountService();
      mkdirSync(join(fixtureRoot, "clones"));
      writeFileSync(join(fixtureRoot, "picked-folder"), join(fixtureRoot, "clones") + "\n");
      process.env.LANTERNFLY_AUTOMATION_PICK_FILE = join(fixtureRoot, "picked-folder");
      app = await launchApp({ home, keepHome: true });
      [mainHandle] = await s().windowHandles();
    });

    after(async () => {
      await app?.stop();
      await model?.close();
      await accountService?.stop();
      gitServer?.close();
      delete process.env.LANTERNFLY_AUTOMATION_PICK_FILE;
      if (fixtureRoot) rmSync(fixtureRoot, { recursive: true, force: true });
    });

    afterEach(pictureOnFailure(s, SHOTS));

    test("the first start: the guide, then the home page", async () => {
      await waitFor(() => exists(".onboarding-modal"), { what: "the first-start guide", timeoutMs: 30_000 });
      await chooseLanguageInMainWindow(s(), road);
      await waitFor(() => exec("return document.querySelector('.onboarding-modal')?.innerText.includes(arguments[0]) === true", L("onboarding.subtitle")), {
        what: `the guide in ${road.name}`,
      });
      await look("onboarding");
      await click("[data-testid=onboarding-enter-home]");
      await waitGone(".onboarding-modal", "the guide to close");
      await look("home");
    });

    test("settings: a custom provider passes the connection test and is saved", async () => {
      await clickText(L("nav.settings"), ".nav-item");
      await waitEnabled("[data-testid=model-config-panel]");
      await look("settings");
      await click("[data-provider=custom]");
      await type("[data-testid=model-api-key]", "sk-language-road-0123456789");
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
      await clickText(L("nav.home"), ".nav-item");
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
        await waitFor(() => exec("return document.querySelector(arguments[0])?.getAttribute('aria-selected') === 'true'", `[data-testid=workbench-tab-${tier}]`), {
          what: `the ${tier} tier`,
        });
        await look(`project-${tier}`);
      }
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
      const meta = JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8"));
      // The book is written in the language the interface shows.
      assert.equal(meta.bookLanguage, road.code);
      book = { id: meta.id, bookPath };
      await look("book-workspace-new");
    });

    test("writing chapter 1 alone: an answer with citations that do not hold, discarded; then one saved", async () => {
      model.reset();
      model.respond("chat", responder(() => undefined, BROKEN_CITATIONS));
      await click("[data-testid=write-single]");
      await waitFor(() => exec("return document.querySelectorAll('[data-testid=unsaved-chapter] ~ * [data-testid=invalid-citation-reason]').length >= 2"), {
        what: "the preview's citations that do not hold",
        timeoutMs: 60_000,
      });
      const reasons = await exec("return [...document.querySelectorAll('[data-testid=invalid-citation-reason]')].map((e) => e.textContent.trim())");
      assert.deepEqual(
        [...new Set(reasons)].sort(),
        [L("citationFailure.fileMissing"), L("citationFailure.lineOutOfRange", { count: 12 })].sort(),
        "each citation's reason, in the interface language",
      );
      if (!english) assert.deepEqual([...new Set(reasons)].sort(), ["文件不存在", "行号超出范围 (文件共 12 行)"].sort());
      // The summary is a warning: none of the four citations holds.
      assert.equal((await text("[data-testid=workspace-warning]"))?.trim(), L("bookWorkspace.factSummaryPending", { valid: 0, invalid: 4 }));
      assert.equal(await exists("[data-testid=workspace-success]"), false);
      await look("chapter-preview-invalid-summary");
      await exec("document.querySelector('[data-testid=invalid-citation-reason]').scrollIntoView({ block: 'center' })");
      await look("chapter-preview-invalid-citations");
      await clickText(L("bookWorkspace.discard"), "[data-testid=book-workspace] button");
      await waitGone("[data-testid=unsaved-chapter]", "the discarded preview");

      model.reset();
      model.respond("chat", responder());
      await click("[data-testid=write-single]");
      await waitFor(() => exists("[data-testid=unsaved-chapter]"), { what: "the chapter preview", timeoutMs: 60_000 });
      assert.equal(await exists("[data-testid=invalid-citation-reason]"), false, "the second answer's citations hold");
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
      await clickText(L("bookWorkspace.tabCodeBrowse"), "[data-testid=book-workspace] [role=tab]");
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

    test("the change check after a committed edit, the update refused while another process holds the book, then run", async () => {
      writeFileSync(join(clonedPath, "src", "main.rs"), FILES["src/main.rs"].replace("VALUE_1 + lib::VALUE_2", "VALUE_1 * lib::VALUE_2"));
      git(clonedPath, ...FIXTURE_AUTHOR, "commit", "-q", "-am", "multiply the values");
      await clickText(L("bookWorkspace.tabGenerate"), "[data-testid=book-workspace] [role=tab]");
      await click("[data-testid=incremental-check]");
      await waitFor(() => exists("[data-testid=incremental-dialog] input[type=checkbox]"), { what: "the change-check dialog", timeoutMs: 20_000 });
      await look("change-check-dialog");

      // Another process holds the book's run lock (a record lock on the whole file, as a run takes it).
      const holder = spawn(
        "python3",
        ["-c", "import fcntl, sys\nf = open(sys.argv[1], 'a+')\nfcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\nprint('held', flush=True)\nsys.stdin.read()", join(book.bookPath, ".run.lock")],
        { stdio: ["pipe", "pipe", "inherit"] },
      );
      try {
        const [held] = await Promise.race([once(holder.stdout, "data"), once(holder, "exit").then(() => [Buffer.from("exited")])]);
        assert.equal(String(held).trim(), "held", "the lock is held by the other process");
        model.reset();
        model.respond("chat", responder());
        await click("[data-testid=incremental-run]");
        await waitFor(() => exists("[data-testid=workspace-busy-retry]"), { what: "the busy book's refusal", timeoutMs: 30_000 });
        // The refusal's words, without the button that offers to try again.
        const refused = await exec("const banner = document.querySelector('[data-testid=workspace-error]').cloneNode(true); banner.querySelector('button').remove(); return banner.textContent.trim();");
        assertFailure(refused, { chinese: "另一个窗口正在写这本书。请等它完成后重试。" });
        assert.equal(refused, L("bookFailure.busy"));
        await look("book-busy");
      } finally {
        holder.stdin.end();
        if (holder.exitCode === null) await once(holder, "exit");
      }
      // Freed, the same update runs on "try again".
      await click("[data-testid=workspace-busy-retry]");
      await waitFor(() => exists("[data-testid=workspace-success]"), { what: "the finished update", timeoutMs: 120_000, intervalMs: 300 });
      await look("book-updated");
    });

    test("the change check with the source folder moved away names the folder", async () => {
      const moved = `${clonedPath}.moved`;
      renameSync(clonedPath, moved);
      try {
        await click("[data-testid=incremental-check]");
        const failure = await waitText("[data-testid=workspace-error]", /\S/, "the missing folder's failure", 20_000);
        assertFailure(failure.trim(), { chinese: `源码目录不存在: ${clonedPath}`, path: clonedPath });
        await look("source-folder-missing");
      } finally {
        renameSync(moved, clonedPath);
      }
    });

    test("the reader window", async () => {
      await clickText(L("bookWorkspace.openInNewWindow"), "[data-testid=book-workspace] button");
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

    test("every file exported from the book: full-book.md, its published copy, each EPUB page; and the PDF refusal", async () => {
      // The merge the run ended with, and the copy published into the project.
      const merged = readFileSync(join(book.bookPath, "full-book.md"), "utf8");
      const published = join(clonedPath, ".lanternfly", "books");
      const entry = JSON.parse(readFileSync(join(published, "index.json"), "utf8")).find((item) => item.id === book.id);
      assert.ok(entry, "the book's published entry");
      assert.equal(readFileSync(join(published, entry.fileName), "utf8"), merged);
      if (english) {
        assert.match(merged, /^## Chapter 1: Entry and start-up$/m);
        assert.doesNotMatch(merged, CHINESE_IN_FILE, merged.match(new RegExp(`.{0,40}${CHINESE_IN_FILE.source}.{0,40}`, "u"))?.[0]);
      } else {
        assert.match(merged, /^## 第 1 章 Entry and start-up$/m);
      }

      await click("[data-testid=export-epub]");
      await waitText("[data-testid=export-folder]", /exports/, "the export dialog");
      await look("reader-export-dialog");
      await click("[data-testid=export-now]");
      const path = (await waitText("[data-testid=exported-path]", /\.epub\s*$/, "the EPUB", 60_000)).trim();
      await look("reader-export-epub-done");
      const entries = unzipped(path, "-Z1").split("\n").filter(Boolean);
      const pages = entries.filter((name) => /^OEBPS\/section-\d+\.xhtml$/.test(name));
      assert.ok(pages.length >= 3, entries.join("\n"));
      const pageTexts = pages.map((name) => unzipped(path, "-p", name));
      const mark = english ? "<strong>[Inference]</strong>" : "<strong>〔推断〕</strong>";
      const watermark = english ? "<strong>Lanternfly</strong> · AI-generated book · Full export" : "<strong>Lanternfly</strong> · AI 生成书籍 · 全书导出";
      const alt = english ? 'alt="Mermaid diagram"' : 'alt="Mermaid 图表"';
      for (const [index, page] of pageTexts.entries()) assert.ok(page.includes(watermark), `${pages[index]} carries the watermark ${watermark}`);
      assert.ok(pageTexts.some((page) => page.includes(`${mark} Keeping the values in one file`)), `the inference mark ${mark}`);
      assert.ok(pageTexts.some((page) => page.includes(alt)), `the diagram's ${alt}`);
      if (english) {
        for (const name of entries.filter((item) => !item.endsWith(".png"))) {
          const body = unzipped(path, "-p", name);
          assert.doesNotMatch(body, CHINESE_IN_FILE, `${name}: ${body.match(new RegExp(`.{0,40}${CHINESE_IN_FILE.source}.{0,40}`, "u"))?.[0]}`);
        }
      }
      await exec("document.querySelector('[data-testid=export-dialog] button[aria-label]')?.click()");
      await waitGone("[data-testid=export-dialog]", "the export dialog to close");

      await click("[data-testid=export-pdf]");
      await waitFor(() => exists("[data-testid=export-now]"), { what: "the PDF dialog" });
      await click("[data-testid=export-now]");
      const status = await waitText("[data-testid=export-status]", /PDF/, "the PDF refusal", 30_000);
      assert.equal(await exists("[data-testid=exported-path]"), false);
      assertFailure(status.trim(), { chinese: "PDF 导出失败：PDF 导出（HTML 打印）当前仅支持 Windows。" });
      assert.equal(status.trim(), L("failure.pdfPrintUnavailable"));
      await look("reader-export-pdf-refused");
      await exec("document.querySelector('[data-testid=export-dialog] button[aria-label]')?.click()");
      await waitGone("[data-testid=export-dialog]", "the PDF dialog to close");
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
      await clickText(L("bookWorkspace.projectMapBtn"), "[data-testid=book-workspace] button");
      await switchToLabel(s(), `project-map-${book.id}`);
      await waitFor(() => exists("[data-testid=project-map-view] .pm-band"), { what: "the map view", timeoutMs: 20_000 });
      await look("map-window");
      await s().command("DELETE", "/window");
      await s().switchTo(mainHandle);
    });

    test("settings: the storage and feedback tabs, and the account with its service unreachable and refusing", async () => {
      // The account page asks the service when the page starts: each address is set, then the page
      // starts again and the account tab is opened.
      const useAccountService = async (apiBase) => {
        assert.equal(await exec("return window.__LANTERNFLY__.invoke('account_set_api_base', { apiBase: arguments[0] }).then(() => true)", apiBase), true);
        await exec("window.__restarting = true; location.reload();");
        await waitFor(() => exec("return window.__restarting === undefined && document.querySelector('.nav-item') !== null"), { what: "the page started again", timeoutMs: 30_000 });
        await clickText(L("nav.settings"), ".nav-item");
        await click("[data-testid=settings-tab-account]");
      };
      // An address whose host never resolves.
      const unreachable = "https://account.example.invalid";
      await useAccountService(unreachable);
      const banner = (await waitText("[data-testid=account-unreachable]", /\S/, "the unreachable account service", 30_000)).trim();
      const address = `${unreachable}/v1/meta`;
      if (english) {
        assert.ok(banner.startsWith(L("accountPanel.unreachable")) && banner.includes(`Cannot reach the account service at ${address}.`) && /Details: \S/.test(banner), banner);
        assert.ok(!HAN.test(banner), banner);
      } else {
        assert.match(banner, /^无法连接到账号服务器，请检查网络连接后重试。（连不上账号服务 https:\/\/account\.example\.invalid\/v1\/meta。请检查网络连接或稍后重试。详情：.+）$/);
      }
      await look("account-unreachable");

      await click("[data-testid=settings-tab-storage]");
      const hint = (await waitText("[data-testid=export-directory-hint]", /\S/, "the export folder's hint")).trim();
      const exportsFolder = join(home, "data", "Lanternfly", "exports");
      assertFailure(hint, { chinese: `未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（${exportsFolder}）`, path: exportsFolder });
      await look("settings-storage");
      await click("[data-testid=settings-tab-feedback]");
      await waitFor(() => exec("return document.querySelector('[data-testid=settings-page]')?.getAttribute('data-tab') === 'feedback'"), { what: "the feedback tab" });
      await look("settings-feedback");

      for (const status of [401, 403, 500]) {
        accountService.setStatus(status);
        await useAccountService(accountService.origin);
        const cause = `stand-in refused with ${status}`;
        const refused = (await waitText("[data-testid=account-unreachable]", new RegExp(cause), `the account refused with ${status}`, 30_000)).trim();
        const expected = english
          ? `${L("accountPanel.unreachable")} (The account service answered HTTP ${status} (${accountService.origin}/v1/meta): ${cause})`
          : `无法连接到账号服务器，请检查网络连接后重试。（HTTP ${status} ${accountService.origin}/v1/meta：${cause}）`;
        assert.equal(refused, expected);
        await look(`account-http-${status}`);
      }
    });

    test(`a language switch to ${other.nativeName} reaches the reader and code windows already open, and back`, async () => {
      // The book from the shelf, this time.
      await clickText(L("nav.home"), ".nav-item");
      await waitFor(() => exists(`[data-book-id="${book.id}"] .book-read-button`), { what: "the book on the shelf", timeoutMs: 20_000 });
      await look("home-shelf");
      await click(`[data-book-id="${book.id}"] .book-read-button`);
      await waitText("[data-testid=workspace-title]", /Widget Engine Guide/, "the book workspace from the shelf");
      await clickText(L("bookWorkspace.openInNewWindow"), "[data-testid=book-workspace] button");
      const reader = await switchToLabel(s(), `reader-${book.id}`);
      await waitFor(() => exists("article[data-section-id] p"), { what: "a section in the reader", timeoutMs: 30_000 });
      await click('.reader-toc [data-section-id="ch-entry"]');
      await waitFor(() => exists('article[data-section-id="ch-entry"] .fact-link'), { what: "chapter 1 with its citations" });
      await s().clickWith(await s().find("article .fact-link"), "\uE009");
      const code = await switchToLabel(s(), `code-${book.id}`);
      await waitFor(() => exists(".source-line.highlighted"), { what: "the cited lines in the code window", timeoutMs: 30_000 });
      // Whether a window reads in Chinese: its text holds Han characters (the project and the book are English).
      const inChinese = "return /\\p{Script=Han}/u.test(document.body.innerText)";
      const toolbarInChinese = "return /\\p{Script=Han}/u.test(document.querySelector('.reader-toolbar-compact')?.innerText ?? '')";
      assert.equal(await exec(inChinese), !english, `the code window starts in ${road.name}`);

      // Switched in the main window, the language reaches the open windows without reopening them.
      await s().switchTo(mainHandle);
      await chooseLanguageInMainWindow(s(), other);
      await s().switchTo(code);
      await waitFor(async () => (await exec(inChinese)) === english, { what: `the code window in ${other.nativeName}` });
      await picture(`language-switch-code-window-${other.code}`);
      await s().switchTo(reader);
      await waitFor(async () => (await exec(toolbarInChinese)) === english, { what: `the reader window in ${other.nativeName}` });
      await picture(`language-switch-reader-${other.code}`);

      // And back: nothing of the other language is left behind in either window.
      await s().switchTo(mainHandle);
      await chooseLanguageInMainWindow(s(), road);
      await s().switchTo(code);
      await waitFor(async () => (await exec(inChinese)) === !english, { what: `the code window in ${road.name} again` });
      await look(`language-switch-code-window-${road.code}`);
      await s().command("DELETE", "/window");
      await s().switchTo(reader);
      await waitFor(async () => (await exec(toolbarInChinese)) === !english, { what: `the reader in ${road.name} again` });
      await look(`language-switch-reader-${road.code}`);
      readerHandle = reader;
    });

    test("the book deleted under an open reader: the reader says it is gone, the shelf lists it no longer", async () => {
      await s().switchTo(readerHandle);
      // Moved out of the data directory (a folder moved beside it would still be a book on the shelf).
      renameSync(book.bookPath, join(fixtureRoot, "moved-book"));
      await exec("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }))");
      const gone = (await waitText("[data-testid=reader-load-error]", /\S/, "the missing book's notice", 30_000)).trim();
      assert.equal(gone, L("bookFailure.missing"));
      assertFailure(gone, { chinese: "这本书已不存在：它的文件夹已被删除或移走。" });
      assert.equal((await text("[data-testid=reader-back-to-shelf]"))?.trim(), L("bookFailure.backToShelf"));
      await lookReloading("reader-book-gone", "[data-testid=reader-back-to-shelf]");
      await s().command("DELETE", "/window");
      await s().switchTo(mainHandle);
      await clickText(L("nav.home"), ".nav-item");
      await waitFor(async () => (await exists(".book-shelf-panel [data-book-id]")) && !(await exists(`[data-book-id="${book.id}"]`)), {
        what: "the shelf without the book",
        timeoutMs: 20_000,
      });
      await look("home-shelf-book-gone");
    });

    if (english) {
      test("no step showed Chinese text", () => {
        const report = findings.map((finding) => `${finding.step}: ${finding.where}: ${finding.text}`);
        writeFileSync(join(SHOTS, "chinese-texts.txt"), report.join("\n") + "\n");
        assert.equal(report.length, 0, `${report.length} Chinese texts on screen:\n${report.join("\n")}`);
      });
    }
  });
}
