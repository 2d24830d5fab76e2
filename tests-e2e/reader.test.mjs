// The reader in the real application: a book written through the back end's commands is opened in
// a second window, moved by a navigation event, its citation opens the source pane, it is exported
// as EPUB (three flowcharts as three PNG pictures, accepted by epubcheck, the small one undistorted)
// and as PDF (refused on this platform), and after a restart the reader returns to the section last
// read; an English book's merged text, its published copy and every page of its EPUB carry no
// Chinese. Screenshots of the reader, the notes panel, the presentation and the export dialog are
// kept in both themes.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEYRING_NEEDED, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { savePicture } from "./support/screens.mjs";
import { highlightedRowsInView } from "./support/driving.mjs";
import { makeCProject, PROTOTYPES_AND_STRUCT_HEAD, rangeText } from "./support/cProject.mjs";
import { contentBox, readPng } from "./support/png.mjs";

const INVOKE = process.env.LANTERNFLY_INVOKE ?? join(repoRoot, "build/backend/lanternfly-invoke");
const EPUBCHECK = "/usr/share/java/epubcheck.jar";
const ARTIFACTS = join(repoRoot, "test-results");
const BOOK_ID = "reader-road-book";

const SOURCE = [
  "// scheduler",
  "export function schedule(queue) {",
  "  return queue.shift();",
  "}",
  "",
  "export function drain(queue) {",
  "  while (queue.length > 0) schedule(queue).run();",
  "}",
  "",
].join("\n");

// A tree shaped like a real C project (see cProject.mjs). No declaration covers most of the four
// prototypes above the struct and the struct's head, so the saved citation keeps exactly these lines.
const DEEP_CITATION = rangeText(PROTOTYPES_AND_STRUCT_HEAD);
// A chapter title a language without spaces writes as one unbroken word.
const LONG_TITLE = `客户端连接生命周期${"与事件循环".repeat(12)}`;

const flowchart = (name) => ["```mermaid", "flowchart TD", `  A[${name} 开始] --> B{检查}`, "  B -->|是| C[运行]", "  B -->|否| D[等待]", "```"].join("\n");

const CHAPTERS = [
  {
    id: "ch-01",
    title: "调度入口",
    content: [
      "调度器从队列头部取出下一个任务，这一步决定了整个系统的公平性。",
      "`schedule` 只做一件事：取出队首。[FACT:src/sched.ts:2-4]",
      flowchart("取任务"),
      "小图也要保持比例：",
      "```mermaid\nflowchart LR\n  X --> Y\n```",
    ].join("\n\n"),
  },
  { id: "ch-02", title: "排空队列", content: ["`drain` 循环直到队列为空。[FACT:src/sched.ts:6-8]", flowchart("排空")].join("\n\n") },
  { id: "ch-03", title: "小结", content: "本章回顾调度器的两个入口，以及它们如何配合完成一次完整的调度循环。\n\n".repeat(30) },
  {
    id: "ch-04",
    title: LONG_TITLE,
    content: ["服务器在结构体之前声明了四个处理函数，随后定义客户端结构体的开头。", `[FACT:${DEEP_CITATION}]`, "这些声明决定了事件循环如何调度每个连接。"].join("\n\n"),
  },
];

function invoke(env, command, args) {
  const result = spawnSync(INVOKE, [command, "-"], { env, input: JSON.stringify(args), encoding: "utf8", timeout: 60_000 });
  assert.equal(result.status, 0, `${command}: ${result.stdout} ${result.stderr}`);
  return result.stdout.trim() ? JSON.parse(result.stdout) : null;
}

function screenshotName(view, theme) {
  return join(ARTIFACTS, `${view}-${theme}-zh-CN.png`);
}

describe("the reader in the real window", { timeout: 300_000 }, () => {
  let app;
  let home;
  let project;
  let book;
  let mainHandle;
  let readerHandle;
  let env;

  const session = () => app.session;
  const find = (css) => session().find(css);
  const click = async (css) => session().click(await find(css));
  const textOf = (css) => session().execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css);
  const waitText = (css, predicate, what) =>
    waitFor(async () => {
      const text = await textOf(css);
      return text !== null && predicate(text) ? text : undefined;
    }, { timeoutMs: 60_000, what });
  const shownSection = () => session().execute("return document.querySelector('article[data-section-id]')?.getAttribute('data-section-id') ?? null");
  const shot = async (view, theme) => {
    await savePicture(session(), screenshotName(view, theme));
  };
  const shotBothThemes = async (view) => {
    await shot(view, "dark");
    await setTheme("light");
    await shot(view, "light");
    await setTheme("dark");
  };
  const setTheme = async (theme) => {
    const label = theme === "light" ? "浅色" : "深色";
    await session().execute(
      "for (const b of document.querySelectorAll('.theme-toggle-row button')) if (b.textContent.trim() === arguments[0]) b.click();",
      label,
    );
    await waitFor(() => session().execute("return document.documentElement.dataset.theme === arguments[0]", theme), { what: `the ${theme} theme` });
  };

  async function openReader(sectionId) {
    await session().switchTo(mainHandle);
    const opened = await inPage(session(), "(book, options) => window.__windows.openReaderWindow(book, options)", book, sectionId ? { sectionId } : {});
    assert.deepEqual(opened, { value: null });
    readerHandle = await waitFor(async () => {
      for (const handle of await session().windowHandles()) {
        if (handle === mainHandle) continue;
        await session().switchTo(handle);
        if ((await session().execute("return window.__LANTERNFLY__?.window.currentLabel")) === `reader-${BOOK_ID}`) return handle;
      }
      await session().switchTo(mainHandle);
      return undefined;
    }, { what: "the reader window" });
    await session().switchTo(readerHandle);
    await waitFor(shownSection, { timeoutMs: 30_000, what: "a section in the reader" });
  }

  async function startApp() {
    app = await launchApp({ home, keepHome: true });
    [mainHandle] = await session().windowHandles();
    await session().execute("localStorage.setItem('lnf_ui_language', 'zh-CN'); localStorage.setItem('lnf_onboarding_completed_v1', 'true');");
    await session().execute(await bundleForPage(`import * as windows from ${sourceModule("src/lib/windows/index.ts")}; window.__windows = windows;`));
  }

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    mkdirSync(ARTIFACTS, { recursive: true });
    home = mkdtempSync(join(tmpdir(), "lanternfly-reader-road-"));
    project = makeCProject("lanternfly-reader-src-");
    writeFileSync(join(project, "src/sched.ts"), SOURCE);
    env = {
      PATH: process.env.PATH,
      LANG: "C.UTF-8",
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_STATE_HOME: join(home, "state"),
    };
    const saved = invoke(env, "save_book_outline_command", {
      sourcePath: project,
      meta: { id: BOOK_ID, title: "调度器之书", projectName: "sched", sourcePath: project, bookLanguage: "zh-CN", status: "completed" },
      outline: {
        bookTitle: "调度器之书",
        summary: "一本关于调度器的小书。",
        chapters: CHAPTERS.map((chapter, index) => ({ id: chapter.id, order: index + 1, title: chapter.title, summary: `${chapter.title}的要点`, keyFiles: ["src/sched.ts"] })),
      },
      glossary: { terms: [] },
    });
    CHAPTERS.forEach((chapter, index) =>
      invoke(env, "save_chapter_command", { bookPath: saved.bookPath, chapterId: chapter.id, order: index + 1, title: chapter.title, content: chapter.content }),
    );
    invoke(env, "update_generation_state_command", {
      bookPath: saved.bookPath,
      state: { bookId: BOOK_ID, phase: "done", currentChapterId: null, completedChapterIds: CHAPTERS.map((chapter) => chapter.id), failedChapterIds: [] },
    });
    book = { id: BOOK_ID, bookPath: saved.bookPath, title: "调度器之书" };
    await startApp();
  });

  after(async () => {
    await app?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
    if (project) rmSync(project, { recursive: true, force: true });
  });

  test("the reader opens as a second window and a navigate event moves it to a section", async () => {
    await openReader();
    assert.equal(await textOf("[data-testid=reader-title]"), "调度器之书");
    assert.doesNotMatch(await textOf("[data-testid=reader-window]"), /生成中|正在生成第/, "a finished book is not shown as being written");
    const first = await shownSection();
    assert.equal(first, "preface", "a new book opens at its first section");
    await openReader("ch-02");
    await waitFor(async () => (await shownSection()) === "ch-02", { what: "the reader to move to ch-02" });
    const labels = await inPage(session(), "() => shell.window.list()");
    assert.deepEqual([...labels.value].sort(), ["main", `reader-${BOOK_ID}`]);
  });

  test("a citation click opens the source pane at path:start-end", async () => {
    await click('.reader-toc [data-section-id="ch-01"]');
    await waitFor(async () => (await shownSection()) === "ch-01", { what: "chapter 1" });
    const link = await waitText("article .fact-link", (text) => text.includes("src/sched.ts"), "the citation link");
    const label = link.replace("📎", "").trim();
    assert.match(label, /^src\/sched\.ts:\d+-\d+$/);
    await click("article .fact-link");
    await waitText("[data-testid=source-label]", (text) => text === label, `the source pane at ${label}`);
    await waitText("[data-testid=source-pane]", (text) => text.includes("queue.shift()"), "the cited source text");
    await shot("reader", "dark");
    await setTheme("light");
    await shot("reader", "light");
    await setTheme("dark");
  });

  test("a citation deep in a 10,000-line file shows its lines in the source pane, and a long title wraps", async () => {
    await click('.reader-toc [data-section-id="ch-04"]');
    await waitFor(async () => (await shownSection()) === "ch-04", { what: "chapter 4" });
    const title = await session().execute("const h = document.querySelector('article h1'); return { scroll: h.scrollWidth, client: h.clientWidth, height: h.getBoundingClientRect().height };");
    assert.ok(title.scroll <= title.client + 1, `the title overflows: ${JSON.stringify(title)}`);
    assert.ok(title.height > 40, `the long title stays on one line: ${JSON.stringify(title)}`);
    const link = await waitText("article .fact-link", (text) => text.includes("server.c"), "the deep citation");
    const label = link.replace("📎", "").trim();
    assert.equal(label, DEEP_CITATION, "saving kept the cited lines");
    const [, start, end] = /:(\d+)-(\d+)$/.exec(label);
    await click("article .fact-link");
    await waitText("[data-testid=source-label]", (text) => text === label, `the source pane at ${label}`);
    // Every cited row lies inside the visible part of whichever area scrolls the pane.
    const shownRows = () => highlightedRowsInView(session(), "[data-testid=source-pane]");
    const cited = Array.from({ length: Number(end) - Number(start) + 1 }, (_, index) => Number(start) + index);
    assert.ok(Number(start) > 8000, `the saved citation ${label} lies deep in the file`);
    const seen = await waitFor(async () => {
      const rows = await shownRows();
      return rows && rows.length === cited.length ? rows : undefined;
    }, { timeoutMs: 30_000, what: "all cited rows in view" }).catch(async () => assert.fail(`rows in view: ${JSON.stringify(await shownRows())}`));
    assert.deepEqual(seen, cited);
    await shotBothThemes("reader-deep-citation");
    await click('.reader-toc [data-section-id="ch-01"]');
    await waitFor(async () => (await shownSection()) === "ch-01", { what: "back at chapter 1" });
  });

  test("notes panel, presentation and export dialog are shown (screenshots)", async () => {
    await click("[data-testid=notes-button]");
    await waitFor(() => textOf("[data-testid=notes-panel]"), { what: "the notes panel" });
    const clickButton = (scope, label) =>
      session().execute("for (const b of document.querySelectorAll(arguments[0] + ' button')) if (b.textContent.includes(arguments[1])) { b.click(); return true; } return false;", scope, label);
    assert.equal(await clickButton("[data-testid=notes-panel]", "记笔记"), true);
    const box = await find("[data-testid=note-editor] textarea");
    await session().command("POST", `/element/${box}/value`, { text: "调度器的公平性来自队首优先。" });
    assert.equal(await clickButton("[data-testid=note-editor]", "保存笔记"), true);
    await waitText("[data-testid=notes-panel] [data-note-id]", (text) => text.includes("队首优先"), "the saved note");
    const stored = JSON.parse(readFileSync(join(book.bookPath, "notes", "notes.json"), "utf8"));
    assert.deepEqual(stored.map((note) => [note.chapterId, note.comment]), [["ch-01", "调度器的公平性来自队首优先。"]]);
    await shotBothThemes("reader-notes");
    await click("[data-testid=presentation-button]");
    await waitText("[data-testid=presentation-mode]", (text) => text.includes("第一幕"), "the presentation");
    // Under Xvfb nothing can be heard: the walk-through says so and keeps running on its timeline
    // instead of racing through the scenes.
    // The page's timers are watched: the silent scene's own timer shows how long it stays. What
    // the walk-through shows is noted as each long timer is set, since on a loaded machine the
    // scene may have moved on before the driver reads it.
    await session().execute(`
      const schedule = window.setTimeout;
      window.__longTimers = [];
      window.__restoreTimers = () => { window.setTimeout = schedule; };
      window.setTimeout = function (handler, delay, ...rest) {
        if (delay >= 3000) {
          const text = (css) => document.querySelector(css)?.textContent ?? "";
          window.__longTimers.push({ scene: /第 \\d+ \\/ \\d+ 幕/.exec(text("[data-testid=presentation-mode]"))?.[0] ?? "", play: text("[data-testid=presentation-play]") });
        }
        return schedule.call(this, handler, delay, ...rest);
      };`);
    try {
      await click("[data-testid=presentation-play]");
      await waitText("[data-testid=speech-unavailable]", (text) => text.length > 0, "the no-speech notice");
      // A scene without speech is held for at least three seconds before the next one.
      const [first] = await waitFor(async () => {
        const timers = await session().execute("return window.__longTimers");
        return timers.length > 0 ? timers : undefined;
      }, { what: "the silent scene's timer" });
      assert.equal(first.scene, "第 1 / 3 幕");
      assert.match(first.play, /暂停/);
      await shotBothThemes("reader-presentation");
    } finally {
      await session().execute("window.__restoreTimers?.()");
      await session().execute("document.querySelector('[data-testid=presentation-mode]')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))");
      await waitFor(async () => (await textOf("[data-testid=presentation-mode]")) === null, { what: "the presentation to close" });
    }
  });

  test("EPUB export holds the three flowcharts as PNG pictures and passes epubcheck", async () => {
    // The proportions of the small diagram as the page draws it (its content, without margins).
    const smallDiagramBox = await waitFor(
      () =>
        session().execute(`
          const wrappers = document.querySelectorAll("article .mermaid-wrapper svg");
          if (wrappers.length < 2) { document.querySelectorAll("article .mermaid-loading").forEach((node) => node.scrollIntoView()); return null; }
          const box = wrappers[1].getBBox();
          return box.width > 0 && box.height > 0 ? { width: box.width, height: box.height } : null;`),
      { timeoutMs: 60_000, what: "the small diagram on the page" },
    );
    await click("[data-testid=export-epub]");
    await waitText("[data-testid=export-folder]", (text) => text.includes("exports"), "the export dialog's default folder");
    await shotBothThemes("reader-export-dialog");
    await click("[data-testid=export-now]");
    const path = (await waitText("[data-testid=exported-path]", (text) => text.endsWith(".epub"), "the exported EPUB")).trim();
    const listing = execFileSync("unzip", ["-Z1", path], { encoding: "utf8" }).split("\n").filter(Boolean);
    const pictures = listing.filter((name) => name.endsWith(".png"));
    assert.equal(pictures.length, 3, listing.join("\n"));
    const check = spawnSync("java", ["-jar", EPUBCHECK, path], { encoding: "utf8", timeout: 120_000 });
    const report = `${check.stdout}\n${check.stderr}`;
    assert.equal(check.status, 0, report);
    assert.doesNotMatch(report, /^(ERROR|WARNING|FATAL)/m, report);
    const decoded = Object.fromEntries(pictures.map((name) => [name, readPng(execFileSync("unzip", ["-p", path, name]))]));
    const sizes = Object.values(decoded).map((picture) => [picture.width, picture.height]);
    assert.ok(sizes.every(([width, height]) => width >= 640 && height >= 360), JSON.stringify(sizes));
    // The small diagram (X --> Y) is raised to the minimum picture size evenly: what it shows keeps
    // the proportions the diagram has on the page instead of being stretched to 640 × 360.
    const small = decoded[pictures.find((name) => name.endsWith("mermaid-1.png"))];
    assert.deepEqual([small.width, small.height], [640, 360]);
    const drawn = contentBox(small, [0x16, 0x1b, 0x22]);
    assert.ok(drawn, "the small diagram's picture shows something");
    const onPage = smallDiagramBox.width / smallDiagramBox.height;
    const inPicture = drawn.width / drawn.height;
    assert.ok(Math.abs(inPicture / onPage - 1) < 0.15, `proportions: page ${onPage.toFixed(2)}, picture ${inPicture.toFixed(2)} (${JSON.stringify(drawn)})`);
    await session().execute("for (const b of document.querySelectorAll('[data-testid=export-dialog] button')) if (b.textContent.trim() === '完成') b.click();");
    await waitFor(async () => (await textOf("[data-testid=export-dialog]")) === null, { what: "the dialog to close" });
  });

  test("PDF export answers that it is supported only on Windows", async () => {
    await click("[data-testid=export-pdf]");
    await waitFor(() => textOf("[data-testid=export-now]"), { what: "the PDF dialog" });
    await click("[data-testid=export-now]");
    const status = await waitText("[data-testid=export-status]", (text) => text.includes("Windows"), "the PDF refusal");
    assert.equal(status.trim(), "PDF 导出失败：PDF 导出（HTML 打印）当前仅支持 Windows。");
    assert.equal(await textOf("[data-testid=exported-path]"), null);
    await session().execute("document.querySelector('[data-testid=export-dialog] button[aria-label]')?.click()");
  });

  test("the reading position is restored after a restart", async () => {
    await click('.reader-toc [data-section-id="ch-03"]');
    await waitFor(async () => (await shownSection()) === "ch-03", { what: "chapter 3" });
    await session().execute("const pane = document.querySelector('[data-testid=reading-pane]'); pane.scrollTop = 400; pane.dispatchEvent(new Event('scroll'));");
    // The section reaches the book's reading state and the offset the page's own storage.
    await waitFor(() => JSON.parse(readFileSync(join(book.bookPath, "reading-state.json"), "utf8")).currentSectionId === "ch-03", {
      what: "ch-03 in the book's reading state",
    });
    const offsetStored = "const top = JSON.parse(localStorage.getItem(arguments[0]) ?? 'null')?.scrollTop; return Math.abs(top - 400) <= 2;";
    await waitFor(() => session().execute(offsetStored, `lanternfly:reading:${BOOK_ID}`), {
      what: "the scroll offset in the page's storage",
    });
    await app.stop();
    await startApp();
    await openReader();
    assert.equal(await shownSection(), "ch-03");
    const offset = await waitFor(() => session().execute("const top = document.querySelector('[data-testid=reading-pane]').scrollTop; return top > 0 ? top : null;"), { what: "the scroll offset" });
    assert.ok(Math.abs(offset - 400) <= 2, `scrolled to ${offset}`);
  });

  test("a book a dead run left generating is offered to be continued and is not reread for ever", async () => {
    await openReader();
    // Every interval the reader keeps running, by its delay: polling would keep one of 3 s alive.
    await session().execute(`
      const set = window.setInterval, clear = window.clearInterval;
      window.__liveIntervals = new Map();
      window.setInterval = function (handler, delay, ...rest) { const id = set.call(window, handler, delay, ...rest); window.__liveIntervals.set(id, delay); return id; };
      window.clearInterval = function (id) { window.__liveIntervals.delete(id); return clear.call(window, id); };
    `);
    // What a run leaves when its process dies writing a chapter added to the outline: each command
    // here runs in a process of its own that has ended by the time the window asks.
    const chapters = CHAPTERS.map((chapter, index) => ({ id: chapter.id, order: index + 1, title: chapter.title, summary: `${chapter.title}的要点`, keyFiles: ["src/sched.ts"] }));
    const added = { id: "ch-added", order: chapters.length + 1, title: "尚未写完的一章", summary: "运行中断时正在写的一章", keyFiles: ["src/sched.ts"] };
    invoke(env, "save_book_outline_command", {
      sourcePath: project,
      meta: { id: BOOK_ID, title: "调度器之书", projectName: "sched", sourcePath: project, bookLanguage: "zh-CN", status: "draft", chapterCount: chapters.length + 1, completedChapterCount: chapters.length },
      outline: { bookTitle: "调度器之书", summary: "一本关于调度器的小书。", chapters: [...chapters, added] },
      glossary: { terms: [] },
    });
    invoke(env, "update_generation_state_command", {
      bookPath: book.bookPath,
      state: { bookId: BOOK_ID, phase: "writing", currentChapterId: added.id, completedChapterIds: chapters.map((chapter) => chapter.id), failedChapterIds: [] },
    });
    assert.equal(JSON.parse(readFileSync(join(book.bookPath, "meta.json"), "utf8")).status, "generating");

    await session().execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }))");
    assert.equal(await waitText("[data-testid=reader-resume]", Boolean, "the continue offer"), "🚀 继续生成全书");
    assert.equal(await textOf("[data-testid=reader-generating]"), null);
    assert.doesNotMatch(await textOf("[data-testid=reader-window]"), /生成中，自动刷新|正在生成第/);
    await waitFor(() => session().execute("return [...window.__liveIntervals.values()].every((delay) => delay !== 3000)"), {
      what: "no rereading timer",
    });
    // The chapter that is gone offers the same, enabled.
    await click(`.reader-toc [data-section-id="${added.id}"]`);
    const offer = await waitFor(
      () => session().execute("const b = [...document.querySelectorAll('button')].find((e) => e.textContent.includes('一键继续生成全书')); return b ? { disabled: b.disabled } : null;"),
      { what: "the pending chapter's continue button" },
    );
    assert.deepEqual(offer, { disabled: false });
    await shotBothThemes("reader-interrupted");

    // A new page of the main window finds no live run behind the book: it is recorded as stopped,
    // and its shelf card offers to continue it.
    await session().switchTo(mainHandle);
    await session().execute("window.__beforeReload = true; location.reload();");
    await waitFor(() => session().execute("return window.__beforeReload === undefined && document.readyState === 'complete'"), { what: "the reloaded main page" });
    const card = `[data-book-id="${BOOK_ID}"]`;
    // Until the check has run, the card already shows the book as not being written.
    await waitText(`${card} .book-continue-button`, (text) => text === "继续生成全书", "the shelf's continue offer");
    assert.doesNotMatch(await textOf(card), /生成中/);
    await waitText(`${card} .badge.status-draft`, (text) => text === "失败", "the book recorded as stopped");
    assert.equal(JSON.parse(readFileSync(join(book.bookPath, "meta.json"), "utf8")).status, "failed");
    await shotBothThemes("shelf-interrupted");
  });

  test("a book deleted under an open reader is said to be gone, with the way back to the shelf (screenshots)", async () => {
    renameSync(book.bookPath, `${book.bookPath}.moved`);
    await session().switchTo(readerHandle);
    await session().execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }))");
    assert.equal(await waitText("[data-testid=reader-load-error]", Boolean, "the missing book's notice"), "这本书已不存在：它的文件夹已被删除或移走。");
    assert.equal(await textOf("[data-testid=reader-back-to-shelf]"), "返回书架");
    // The notice has no theme switch of its own: the window takes the stored theme as it loads.
    for (const theme of ["dark", "light"]) {
      await session().execute("localStorage.setItem('lanternfly-theme', arguments[0]); location.reload();", theme);
      await waitFor(() => session().execute("return document.documentElement.dataset.theme === arguments[0] && document.querySelector('[data-testid=reader-back-to-shelf]') !== null", theme), {
        what: `the notice in the ${theme} theme`,
        timeoutMs: 30_000,
      });
      await shot("reader-book-gone", theme);
    }
    renameSync(`${book.bookPath}.moved`, book.bookPath);
  });

  // The reader open while the source changes: a committed edit of cited lines shows the notice after
  // ↻, naming only the changed files the shown chapter lists or cites; the presentation closes on
  // Escape and narrates plain text; search results stand under a tab of their own.
  describe("an open reader after a committed edit of cited lines", () => {
    const banner = ".reader-change-impact-banner";
    const git = (...args) => execFileSync("git", ["-c", "user.name=Reader Road", "-c", "user.email=road@test.invalid", "-c", "commit.gpgsign=false", ...args], { cwd: project, stdio: "pipe" });
    const pressKey = async (key) => {
      await session().command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }] });
      await session().command("DELETE", "/actions");
    };

    test("the notice appears after ↻ and names only the chapter's own files (screenshots)", async () => {
      git("init", "-q");
      git("add", "-A");
      git("commit", "-q", "-m", "the tree the book was written from");
      assert.deepEqual(invoke(env, "detect_incremental_changes_command", { bookPath: book.bookPath, sourcePath: project }).changedFiles, [], "the book matches its tree");
      const commitEdit = (file, from, to, message) => {
        const path = join(project, file);
        const text = readFileSync(path, "utf8");
        assert.ok(text.includes(from), `${file} holds ${from}`);
        writeFileSync(`${path}.tmp`, text.replace(from, to));
        renameSync(`${path}.tmp`, path);
        git("commit", "-q", "-am", message);
      };

      // First a prototype of the server that only the fourth chapter cites (every chapter lists the
      // scheduler as its key file, none the server).
      commitEdit("src/server.c", "static void readQuery(struct client *c);", "static void readQuery(struct client *c, int flags);", "readQuery takes flags");
      // The reader still shows the book as gone (the test before moved it back); its reload asks the
      // change check, whose answer shows on the fourth chapter.
      await session().switchTo(readerHandle);
      await session().execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }))");
      await waitFor(shownSection, { timeoutMs: 30_000, what: "the book in the reloaded reader" });
      await setTheme("dark");
      await click('.reader-toc [data-section-id="ch-04"]');
      await waitFor(async () => (await shownSection()) === "ch-04", { what: "chapter 4" });
      assert.match(await waitText(banner, (text) => text.includes("server.c"), "the notice on the chapter citing the server"), /src\/server\.c/);
      await click('.reader-toc [data-section-id="ch-01"]');
      await waitFor(async () => (await shownSection()) === "ch-01", { what: "chapter 1" });
      assert.equal(await textOf(banner), null, "chapter 1 neither lists nor cites the server");

      // Then a cited line of the scheduler, while the reader stays open on chapter 1.
      commitEdit("src/sched.ts", "  return queue.shift();", "  return queue.shift() ?? null;", "schedule answers null on an empty queue");
      assert.deepEqual(invoke(env, "detect_incremental_changes_command", { bookPath: book.bookPath, sourcePath: project }).changedFiles, ["src/sched.ts", "src/server.c"]);
      assert.equal(await textOf(banner), null, "the open reader shows nothing before it reloads");
      await session().execute("for (const b of document.querySelectorAll('.reader-toolbar-compact button')) if (b.textContent.trim() === '↻') b.click();");
      const notice = await waitText(banner, (text) => text.includes("src/sched.ts"), "the change notice after ↻");
      assert.match(notice, /代码变更影响提示/);
      assert.doesNotMatch(notice, /server\.c/, "only the chapter's own files are named");
      await shotBothThemes("reader-change-notice");

      await click('.reader-toc [data-section-id="ch-04"]');
      await waitFor(async () => (await shownSection()) === "ch-04", { what: "chapter 4 again" });
      assert.match(await waitText(banner, (text) => text.includes("sched.ts"), "both of chapter 4's files"), /src\/sched\.ts, src\/server\.c/);
    });

    test("Escape closes the presentation, whose narration reads as plain text (screenshots)", async () => {
      await click('.reader-toc [data-section-id="ch-02"]');
      await waitFor(async () => (await shownSection()) === "ch-02", { what: "chapter 2" });
      await click("[data-testid=presentation-button]");
      // The chapter opens with inline code and a citation: "`drain` 循环直到队列为空。[FACT:…]".
      const narration = await waitText("[data-testid=cue-narration]", (text) => text.includes("循环直到队列为空"), "the opening narration");
      assert.match(narration, /《排空队列》。drain 循环直到队列为空。$/);
      assert.doesNotMatch(narration, /[`*]|\[FACT/);
      await shotBothThemes("reader-presentation-plain");
      await pressKey("\uE00C");
      await waitFor(async () => (await textOf("[data-testid=presentation-mode]")) === null, { what: "the presentation to close on Escape" });
    });

    test("search results stand under a tab of their own, the only one marked (screenshots)", async () => {
      // The notes tab, with the count of the note written earlier, is the one open when the search runs.
      await click("[data-testid=notes-button]");
      await waitText("[data-testid=side-tab-notes]", (text) => text.endsWith("(1)"), "the notes tab with its count");
      await session().execute("for (const b of document.querySelectorAll('.reader-toolbar-compact button')) if (b.title === '在书中搜索') b.click();");
      const input = await find(".reader-toolbar-compact input[type=search]");
      await session().command("POST", `/element/${input}/value`, { text: "队列\uE007" });
      const pressed = () => session().execute("return [...document.querySelectorAll('[data-testid^=side-tab-]')].filter((tab) => tab.getAttribute('aria-pressed') === 'true').map((tab) => tab.dataset.testid)");
      await waitFor(async () => JSON.stringify(await pressed()) === JSON.stringify(["side-tab-search"]), { what: "the search tab, alone marked" });
      assert.match(await textOf("[data-testid=side-tab-search]"), /^🔍 搜索结果 \(\d+\)$/);
      assert.match(await textOf("[data-testid=side-tab-notes]"), /\(1\)$/, "the notes tab keeps its count beside it");
      assert.match(await textOf("[data-testid=search-hits]"), /队列/);
      await shotBothThemes("reader-search-tab");
      await click("[data-testid=side-tab-notes]");
      await waitFor(async () => JSON.stringify(await pressed()) === JSON.stringify(["side-tab-notes"]), { what: "the notes tab" });
      assert.equal(await textOf("[data-testid=search-hits]"), null, "the results stay under their own tab");
    });
  });

  test("every file exported from an English book is free of Chinese: full-book.md, its published copy and each EPUB page", async () => {
    const han = /[\u3000-\u303f\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]/u;
    const englishId = "reader-road-english-book";
    const chapters = [
      {
        id: "en-01",
        title: "Taking a task",
        content: [
          "The scheduler takes the next task from the head of the queue. [FACT:src/sched.ts:2-4]",
          "[INFERENCE] Taking from the head keeps the order fair.",
          ["```mermaid", "flowchart TD", "  A[Take] --> B{Empty?}", "  B -->|no| C[Run]", "  B -->|yes| D[Wait]", "```"].join("\n"),
        ].join("\n\n"),
      },
      { id: "en-02", title: "Draining the queue", content: ["`drain` loops until the queue is empty. [FACT:src/sched.ts:6-8]", "[INFERENCE] The loop never yields."].join("\n\n") },
    ];
    const saved = invoke(env, "save_book_outline_command", {
      sourcePath: project,
      meta: { id: englishId, title: "The Scheduler Book", projectName: "sched", sourcePath: project, bookLanguage: "en-US", status: "completed" },
      outline: {
        bookTitle: "The Scheduler Book",
        summary: "A small book about the scheduler.",
        chapters: chapters.map((chapter, index) => ({ id: chapter.id, order: index + 1, title: chapter.title, summary: `What ${chapter.title} covers`, keyFiles: ["src/sched.ts"] })),
      },
      glossary: { terms: [] },
    });
    chapters.forEach((chapter, index) =>
      invoke(env, "save_chapter_command", { bookPath: saved.bookPath, chapterId: chapter.id, order: index + 1, title: chapter.title, content: chapter.content }),
    );
    invoke(env, "update_generation_state_command", {
      bookPath: saved.bookPath,
      state: { bookId: englishId, phase: "done", currentChapterId: null, completedChapterIds: chapters.map((chapter) => chapter.id), failedChapterIds: [] },
    });
    // The merge a finished run ends with: full-book.md, and a dated copy published into the project.
    invoke(env, "merge_full_book_command", {
      bookPath: saved.bookPath, prefaceMd: "Written for readers new to the scheduler.", prerequisitesAppendixMd: "# Prerequisites\n\nQueues.",
      glossaryAppendixMd: "", aboutProjectMd: "", readingPath: [],
    });
    const merged = readFileSync(join(saved.bookPath, "full-book.md"), "utf8");
    assert.match(merged, /^## Chapter 1: Taking a task$/m);
    assert.doesNotMatch(merged, han, merged);
    const published = join(project, ".lanternfly", "books");
    const entry = JSON.parse(readFileSync(join(published, "index.json"), "utf8")).find((item) => item.id === englishId);
    assert.ok(entry, "the English book's published entry");
    assert.equal(readFileSync(join(published, entry.fileName), "utf8"), merged);

    // The EPUB as a reader in English exports it: the front end's sections and diagram pictures.
    await session().switchTo(mainHandle);
    await session().execute("localStorage.setItem('lnf_ui_language', 'en-US')");
    // The main page was reloaded by an earlier step: the window helpers go in again.
    await session().execute(await bundleForPage(`import * as windows from ${sourceModule("src/lib/windows/index.ts")}; window.__windows = windows;`));
    const englishBook = { id: englishId, bookPath: saved.bookPath, title: "The Scheduler Book" };
    assert.deepEqual(await inPage(session(), "(book) => window.__windows.openReaderWindow(book, {})", englishBook), { value: null });
    const englishReader = await waitFor(async () => {
      for (const handle of await session().windowHandles()) {
        await session().switchTo(handle);
        if ((await session().execute("return window.__LANTERNFLY__?.window.currentLabel")) === `reader-${englishId}`) return handle;
      }
      return undefined;
    }, { what: "the English book's reader" });
    await session().switchTo(englishReader);
    await waitFor(shownSection, { timeoutMs: 30_000, what: "a section of the English book" });
    await click("[data-testid=export-epub]");
    await waitText("[data-testid=export-folder]", (text) => text.includes("exports"), "the export dialog");
    await click("[data-testid=export-now]");
    const path = (await waitText("[data-testid=exported-path]", (text) => text.endsWith(".epub"), "the English EPUB")).trim();
    for (const theme of ["dark", "light"]) {
      await session().execute(`document.querySelectorAll(".theme-toggle-row button")[arguments[0]].click();`, theme === "dark" ? 0 : 1);
      await waitFor(() => session().execute("return document.documentElement.dataset.theme === arguments[0]", theme), { what: `the ${theme} theme` });
      await savePicture(session(), join(ARTIFACTS, `reader-english-export-${theme}-en-US.png`));
    }
    const entries = execFileSync("unzip", ["-Z1", path], { encoding: "utf8" }).split("\n").filter(Boolean);
    const pages = entries.filter((name) => /^OEBPS\/section-\d+\.xhtml$/.test(name));
    assert.ok(pages.length >= 3, entries.join("\n"));
    for (const name of entries.filter((entry) => !entry.endsWith(".png"))) {
      const body = execFileSync("unzip", ["-p", path, name], { encoding: "utf8" });
      assert.doesNotMatch(body, han, `${name}:\n${body}`);
    }
    const pageTexts = pages.map((name) => execFileSync("unzip", ["-p", path, name], { encoding: "utf8" }));
    for (const page of pageTexts) assert.match(page, /<strong>Lanternfly<\/strong> · AI-generated book · Full export/);
    assert.ok(pageTexts.some((page) => page.includes("<strong>[Inference]</strong> Taking from the head")), "the inference label");
    assert.ok(pageTexts.some((page) => /alt="Mermaid diagram"/.test(page)), "the diagram's alt text");
    await session().command("DELETE", "/window");
    await session().switchTo(mainHandle);
    await session().execute("localStorage.setItem('lnf_ui_language', 'zh-CN')");
  });
});
