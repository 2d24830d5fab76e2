// The main window's road in one session of the real application: a repository served by real git
// over HTTP on 127.0.0.1 is cloned from the open-project dialog, a book is planned, edited,
// written, cancelled, finished and updated against the stand-in model, the change radar reads the
// working tree's diff, and the book is deleted through the native confirmation. Screenshots of the
// main views in both themes and two languages go to test-results/main-window/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEYRING_NEEDED, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { makeBareRepository, serveFolder } from "./support/gitFixture.mjs";
import { driving, useTheme } from "./support/driving.mjs";
import { inPage } from "./support/page.mjs";
import { photographer, pictureOnFailure, savePicture, settle } from "./support/screens.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf } from "../src/testing/bookAnswers.mjs";

const SHOTS = join(repoRoot, "test-results", "main-window");
const FILES = {
  "src/main.rs": Array.from({ length: 30 }, (_, i) => `fn step_${i}() -> u32 { ${i} }`).join("\n") + "\n",
  "src/lib.rs": Array.from({ length: 30 }, (_, i) => `pub const VALUE_${i}: u32 = ${i};`).join("\n") + "\n",
  "src/util.rs": Array.from({ length: 30 }, (_, i) => `pub fn helper_${i}() {}`).join("\n") + "\n",
};
// Where the guide's button is on the first frame, while the frame shows.
const FRAME_BUTTON = `const root = document.getElementById("root");
  const button = root?.hasAttribute("data-first-frame") && root.querySelector("[data-testid=onboarding-enter-home]");
  if (!button) return null;
  const box = button.getBoundingClientRect();
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };`;
const OUTLINE = {
  bookTitle: "Widget Engine 导读",
  summary: "A short guide to the fixture project.",
  chapters: [
    { id: "ch-entry", title: "入口与启动", summary: "How the program starts.", keyFiles: ["src/main.rs"], dependsOn: [] },
    { id: "ch-values", title: "常量与配置", summary: "The constants it reads.", keyFiles: ["src/lib.rs"], dependsOn: ["ch-entry"] },
  ],
  glossary: [{ term: "step", definition: "One numbered function.", plainExplanation: "A small step.", firstChapterId: "ch-entry" }],
};

describe("main window road", { timeout: 600_000 }, () => {
  let app;
  let model;
  let gitServer;
  let fixtureRoot;
  let pickFile;
  let clonedPath;
  let bookPath;

  const s = () => app.session;
  const { exec, text, exists, click, clickText, type, waitText } = driving(s);
  const shot = (name) => savePicture(s(), join(SHOTS, `${name}.png`));
  // Both themes and two languages of what is on screen, switched with the sidebar's own controls;
  // in each, the brand mark keeps its white outline on its own gradient badge.
  const { photograph } = photographer(s, "main-window");
  const shotsInThemesAndLanguages = (view) =>
    photograph(view, {
      check: async ({ theme }) => {
        const brand = await exec(`const badge = document.querySelector("[data-testid=brand-badge]");
          return badge ? [getComputedStyle(badge).backgroundImage.startsWith("linear-gradient("), getComputedStyle(badge.querySelector("path")).stroke] : null;`);
        assert.deepEqual(brand, [true, "rgb(255, 255, 255)"], `the brand badge in the ${theme} theme`);
      },
    });

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    mkdirSync(SHOTS, { recursive: true });
    fixtureRoot = mkdtempSync(join(tmpdir(), "lanternfly-road-"));
    gitServer = await serveFolder(makeBareRepository(fixtureRoot, FILES, "widget-engine"));
    model = await startModelServer();
    pickFile = join(fixtureRoot, "picked-folder");
    process.env.LANTERNFLY_AUTOMATION_PICK_FILE = pickFile;
    // The home is kept across the restart at the end and removed with the fixtures.
    app = await launchApp({ home: join(fixtureRoot, "home"), keepHome: true });
    // The clone goes below the folder the test picks as its parent.
    writeFileSync(pickFile, join(fixtureRoot, "clones") + "\n");
    mkdirSync(join(fixtureRoot, "clones"));
  });

  after(async () => {
    await app?.stop();
    await model?.close();
    gitServer?.close();
    delete process.env.LANTERNFLY_AUTOMATION_PICK_FILE;
    if (fixtureRoot) rmSync(fixtureRoot, { recursive: true, force: true });
  });

  afterEach(pictureOnFailure(s, SHOTS));

  test("starts on the home page with the first-start guide, which takes a click on the window's first frame and remembers being closed", async (t) => {
    await waitFor(() => exists(".onboarding-modal"), { what: "the onboarding guide" });
    // Load the page again and click the guide's button the moment the first frame shows it, before
    // the page's own render has (usually) taken over: the click must not be lost.
    await exec("setTimeout(() => location.reload(), 0)");
    const spot = await waitFor(
      () => exec(FRAME_BUTTON),
      { what: "the guide in the first frame", intervalMs: 2 },
    );
    await s().clickAt(spot.x, spot.y);
    // The page notes a click it took on the frame and handed over.
    const held = await waitFor(() => exec(`return document.getElementById("root").hasAttribute("data-first-frame") ? null : performance.getEntriesByName("first-frame-click").length`), { what: "the page's render" });
    t.diagnostic(held > 0 ? "the click landed on the first frame and was handed to the page" : "the page had taken over before the click");
    await waitFor(async () => !(await exists(".onboarding-modal")), { what: "the guide to close" });
    assert.equal(await exec("return localStorage.getItem('lnf_onboarding_completed_v1')"), "true");
    // A press on the frame's button, released only once the page has taken over (a slow start or a
    // slow hand): the pressed element is gone, and the release on the live button still clicks it.
    await exec("localStorage.removeItem('lnf_onboarding_completed_v1'); setTimeout(() => location.reload(), 0)");
    const pressSpot = await waitFor(() => exec(FRAME_BUTTON), { what: "the guide in the first frame again", intervalMs: 2 });
    await s().pressAt(pressSpot.x, pressSpot.y);
    const pressedOnFrame = await exec(`return document.getElementById("root").hasAttribute("data-first-frame")`);
    await waitFor(() => exec(`return !document.getElementById("root").hasAttribute("data-first-frame")`), { what: "the page's render under the press" });
    await s().releasePress();
    t.diagnostic(pressedOnFrame ? "pressed on the first frame, released on the page" : "the page had taken over before the press");
    await waitFor(async () => !(await exists(".onboarding-modal")), { what: "the guide to close after the release" });
    assert.equal(await exec("return localStorage.getItem('lnf_onboarding_completed_v1')"), "true");
    assert.ok(await exists(".home-page"));
    // No model configured yet: the page must not promise that source stays on this machine.
    assert.equal(await exec("return document.querySelector('.home-trust-pill').dataset.privacy"), "remote");
    await shotsInThemesAndLanguages("home");
    // The demonstration of the project page, further down the same page.
    await photograph("home-demonstration", {
      check: () => exec("document.querySelector('.home-demo').scrollIntoView({ block: 'start' })"),
    });
    await exec("document.querySelector('.home-page').scrollIntoView({ block: 'start' })");
  });

  test("the sidebar collapses with Ctrl+B and keeps the choice", async () => {
    await exec(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "b", ctrlKey: true }))`);
    await waitFor(() => exists(".app-shell.sidebar-collapsed"), { what: "the collapsed sidebar" });
    assert.equal(await exec("return localStorage.getItem('lnf_sidebar_collapsed')"), "true");
    await click(".sidebar-floating-toggle-btn");
    await waitFor(async () => !(await exists(".app-shell.sidebar-collapsed")), { what: "the sidebar to expand" });
  });

  test("configures the stand-in model through the back end", async () => {
    const config = {
      activeProviderId: "custom",
      providers: { custom: { providerId: "custom", apiKey: "sk-stand-in-key", baseUrl: `${model.origin}/v1`, model: "stand-in-chat", customModels: [] } },
    };
    assert.deepEqual(await inPage(s(), "(config) => shell.invoke('set_llm_config', { config })", config), { value: null });
    // Opening a project asks for its three representations at once; the shared responder answers them.
    model.respond("chat", bookResponder());
  });

  test("clones the served repository from the git tab and opens it in the project view", async () => {
    await click("[data-testid=home-open-clone]");
    await waitFor(() => exists(".open-project-dialog"), { what: "the open-project dialog" });
    await click("[data-testid=dialog-tab-git]");
    await click("[data-testid=dialog-choose-parent]");
    const url = `http://127.0.0.1:${gitServer.address().port}/widget-engine.git`;
    await waitFor(() => exists("[data-testid=clone-url]"), { what: "the address field" });
    await type("[data-testid=clone-url]", url);
    const destination = await waitText("[data-testid=clone-destination]", /widget-engine/, "the destination preview");
    assert.equal(destination, join(fixtureRoot, "clones", "widget-engine"));
    await shotsInThemesAndLanguages("open-project-dialog");
    // git's dumb HTTP transport cannot serve a shallow clone: the full history is asked for.
    await click("[data-testid=clone-advanced]");
    await click("[data-testid=clone-shallow]");
    assert.equal(await exec("return document.querySelector('[data-testid=clone-shallow]').checked"), false);
    await click("[data-testid=clone-start]");
    await waitFor(() => exists("[data-testid=workbench]"), { what: "the project workbench", timeoutMs: 60_000 });
    clonedPath = destination;
    // The workbench's representations come from the model once its three calls are answered.
    await waitText("[data-testid=brief-title]", /widget-engine · 模型概览/, "the model's brief", 30_000);
    assert.match(await text("[data-testid=ai-badge]"), /✨/);
    const steps = model.requests.map(bookStepOf);
    for (const step of ["brief", "paragraphs", "topics"]) assert.ok(steps.includes(step), `${step} asked: ${steps.join(", ")}`);
    // The project map follows in the background; without a usable model answer the map built from
    // the scan stands in, and the notice says so.
    await waitText(".success-banner", /地图/, "the project map notice", 30_000);
    assert.ok(existsSync(join(clonedPath, "src", "main.rs")));
    const recents = JSON.parse(await exec("return localStorage.getItem('lanternfly-recent-projects')"));
    assert.equal(recents[0].kind, "git");
    assert.equal(recents[0].gitUrl, url);
  });

  test("cancelling an outline says so and shows no error", async () => {
    model.reset();
    model.respond("chat", () => ({ kind: "text", text: JSON.stringify(OUTLINE), delayMs: 20_000 }));
    await click("[data-testid=workbench-tab-book]");
    await click("[data-testid=subtab-generate]");
    await click("[data-testid=generate-outline]");
    await model.requestsReceived(1, 20_000);
    await click("[data-testid=cancel-outline]");
    await waitText(".success-banner", /已取消大纲生成/, "the cancelled notice");
    assert.equal(await exists(".error-banner"), false);
    assert.equal(await exists("[data-testid=outline-editor]"), false);
  });

  test("generates an outline, renames the book, adds a chapter and confirms it", async () => {
    model.reset();
    model.respond("chat", (request) => (bookStepOf(request) === "outline" ? { kind: "text", text: JSON.stringify(OUTLINE) } : bookResponder()(request)));
    await click("[data-testid=generate-outline]");
    await waitFor(() => exists("[data-testid=outline-editor]"), { what: "the outline editor", timeoutMs: 30_000 });
    await shotsInThemesAndLanguages("project");
    await type("[data-testid=outline-book-title]", "Widget Engine 精读");
    await click("[data-testid=outline-add-chapter]");
    assert.equal(await exec("return document.querySelectorAll('.outline-chapter').length"), 3);
    await type(".outline-chapter:last-child input", "第 3 章: 工具函数");
    await click("[data-testid=outline-confirm]");
    await waitText("[data-testid=workspace-title]", /Widget Engine 精读/, "the book workspace", 20_000);
    bookPath = await exec("return document.querySelector('[data-testid=book-workspace] code').textContent");
    const meta = JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8"));
    assert.equal(meta.title, "Widget Engine 精读");
    assert.equal(meta.chapterCount, 3);
    const outline = JSON.parse(readFileSync(join(bookPath, "outline.json"), "utf8"));
    assert.deepEqual(outline.chapters.map((chapter) => chapter.order), [1, 2, 3]);
  });

  test("writes a single chapter as a preview and saves it", async () => {
    await click("[data-testid=write-single]");
    await waitFor(() => exists("[data-testid=unsaved-chapter]"), { what: "the chapter preview", timeoutMs: 60_000 });
    assert.match(await exec("return document.querySelector('[data-testid=unsaved-chapter]').parentElement.textContent"), /入口与启动/);
    await click("[data-testid=save-chapter]");
    await waitText("[data-testid=chapter-progress-count]", /1 \/ 3/, "one chapter written", 20_000);
    assert.equal(readdirSync(join(bookPath, "chapters")).length, 1);
    await shotsInThemesAndLanguages("book-workspace");
  });

  test("a full run cancelled mid-run keeps what was saved", async () => {
    model.reset();
    model.respond("chat", (request) => {
      const answer = bookResponder()(request);
      return bookStepOf(request) === "chapter" ? { ...answer, delayMs: 15_000 } : answer;
    });
    await click("[data-testid=run-full]");
    await waitFor(() => exists(".global-pipeline-banner"), { what: "the progress banner" });
    await model.requestsReceived(1, 20_000);
    await click("[data-testid=progress-cancel]");
    await waitText("[data-testid=workspace-success]", /已取消/, "the cancelled run", 30_000);
    await waitFor(async () => !(await exists(".global-pipeline-banner")), { what: "the banner to go" });
    assert.equal(readdirSync(join(bookPath, "chapters")).length, 1);
  });

  test("a full run completes every chapter", async () => {
    model.reset();
    model.respond("chat", bookResponder());
    await click("[data-testid=run-full]");
    await waitFor(async () => !(await exists("[data-testid=run-full]")) && (await exists(".status-done")), {
      what: "the finished book",
      timeoutMs: 120_000,
      intervalMs: 500,
    });
    assert.match(await text("[data-testid=chapter-progress-count]"), /3 \/ 3/);
    assert.ok(existsSync(join(bookPath, "full-book.md")));
  });

  test("after a fixture edit the incremental check lists the affected chapter and the update rewrites it", async () => {
    const before = readdirSync(join(bookPath, "chapters")).map((name) => readFileSync(join(bookPath, "chapters", name), "utf8"));
    writeFileSync(join(clonedPath, "src", "main.rs"), FILES["src/main.rs"].replace("fn step_1()", "fn step_one()"));
    model.reset();
    model.respond("chat", (request) => {
      const answer = bookResponder()(request);
      return bookStepOf(request) === "chapter" ? { ...answer, text: `${answer.text}\n\nRewritten after the change to step_one.` } : answer;
    });
    await click("[data-testid=incremental-check]");
    await waitFor(() => exists("[data-testid=incremental-dialog]"), { what: "the incremental dialog", timeoutMs: 20_000 });
    const labels = await exec("return [...document.querySelectorAll('[data-testid=incremental-dialog] input[type=checkbox]')].map((box) => box.parentElement.textContent)");
    assert.ok(labels.some((label) => label.includes("入口与启动")), labels.join(" | "));
    await click("[data-testid=incremental-run]");
    await waitText("[data-testid=workspace-success]", /增量更新/, "the incremental update", 120_000);
    const chapterRequests = model.requests.filter((request) => bookStepOf(request) === "chapter");
    assert.equal(chapterRequests.length, labels.length);
    const after = readdirSync(join(bookPath, "chapters")).map((name) => readFileSync(join(bookPath, "chapters", name), "utf8"));
    assert.notDeepEqual(after, before);
    const rewritten = after.filter((content) => content.includes("Rewritten after the change"));
    assert.equal(rewritten.length, labels.length);
    assert.ok(rewritten.some((content) => content.includes("入口与启动")));
  });

  test("regenerating everything from the incremental check rewrites every outline chapter", async () => {
    const outlineIds = JSON.parse(readFileSync(join(bookPath, "outline.json"), "utf8")).chapters.map((chapter) => chapter.id);
    writeFileSync(join(clonedPath, "src", "lib.rs"), FILES["src/lib.rs"].replace("VALUE_1:", "VALUE_ONE:"));
    model.reset();
    model.respond("chat", (request) => {
      const answer = bookResponder()(request);
      return bookStepOf(request) === "chapter" ? { ...answer, text: `${answer.text}\n\nRegenerated in full.` } : answer;
    });
    try {
      await click("[data-testid=incremental-check]");
      await waitFor(() => exists("[data-testid=incremental-full]"), { what: "the regenerate-everything button", timeoutMs: 20_000 });
      const affected = await exec("return document.querySelectorAll('[data-testid=incremental-dialog] input[type=checkbox]').length");
      assert.ok(affected < outlineIds.length, `only ${affected} of ${outlineIds.length} chapters are affected`);
      await click("[data-testid=incremental-full]");
      const regenerated = () =>
        readdirSync(join(bookPath, "chapters")).filter((name) => readFileSync(join(bookPath, "chapters", name), "utf8").includes("Regenerated in full.")).length;
      await waitFor(() => regenerated() === outlineIds.length, { what: "every chapter to be rewritten", timeoutMs: 120_000 });
      await waitText("[data-testid=workspace-success]", /增量更新/, "the end of the run", 30_000);
    } finally {
      // The change radar below reads the working tree's diff: only the first edit stays.
      writeFileSync(join(clonedPath, "src", "lib.rs"), FILES["src/lib.rs"]);
    }
    assert.equal(model.requests.filter((request) => bookStepOf(request) === "chapter").length, outlineIds.length);
  });

  test("the change radar shows its counters and the first touched hunk", async () => {
    await clickText("返回项目");
    await click("[data-testid=subtab-topic]");
    await type("[data-testid=topic-input]", "Widget");
    await click("[data-testid=topic-radar]");
    await waitFor(() => exists("[data-testid=radar-files]"), { what: "the radar report", timeoutMs: 20_000 });
    assert.equal(await text("[data-testid=radar-files]"), "1 个");
    assert.match(await text("[data-testid=radar-facts]"), /^[1-9]\d* 处$/);
    assert.match(await text("[data-testid=radar-hunk]"), /step_one/);
    await shot("change-radar-dark-zh-CN");
    await useTheme(s(), "light");
    await shot("change-radar-light-zh-CN");
    await useTheme(s(), "dark");
    await clickText("完成查看");
  });

  test("deleting a book asks through the native confirmation first", async () => {
    await click("[data-testid=subtab-books]");
    await click("[data-testid=project-delete-book]");
    assert.match(await waitFor(() => s().alertText(), { what: "the confirmation" }), /Widget Engine 精读/);
    await s().dismissAlert();
    // The back end keeps send order per book: a read of the book sent now answers after any deletion
    // the dismissed question would have sent.
    assert.ok("value" in (await inPage(s(), "(path) => shell.invoke('load_book_command', { bookPath: path })", bookPath)));
    assert.ok(existsSync(bookPath));
    await click("[data-testid=project-delete-book]");
    await waitFor(() => s().alertText(), { what: "the confirmation" });
    await s().acceptAlert();
    await waitText(".success-banner", /已删除书籍/, "the deletion notice");
    assert.equal(existsSync(bookPath), false);
    // The back end announces the deletion and the project's book list reads itself again.
    await waitFor(async () => !(await exists("[data-testid=project-delete-book]")), { what: "the deleted book gone from the list" });
  });

  test("a sidebar collapsed with Ctrl+B is still collapsed after a restart", async () => {
    await exec(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "b", ctrlKey: true }))`);
    await waitFor(() => exists(".app-shell.sidebar-collapsed"), { what: "the collapsed sidebar" });
    const home = app.home;
    await app.stop();
    app = await launchApp({ home, keepHome: true });
    await waitFor(() => exists(".app-shell"), { what: "the main window after the restart" });
    assert.ok(await exists(".app-shell.sidebar-collapsed"), "the sidebar came back expanded");
    // The first-start guide would open once the page has painted.
    await settle(app.session, 50);
    assert.equal(await exists(".onboarding-modal"), false);
  });
});
