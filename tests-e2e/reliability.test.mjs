// What survives a hard stop and damaged files, in two launches of the real application against the
// stand-in model. The first launch starts a full run of a five-chapter book from the workspace and
// is killed with SIGKILL while the model is still answering the third chapter. Before the second
// launch three damaged books are laid beside the good ones: one whose meta.json is cut off, one
// whose chapter file is cut off in the middle of a character, and one whose notes file cannot be
// read. The second launch must show the good books, name the damaged one, resume the killed run
// where it stopped, and leave every damaged file exactly as it was. A fourth book, still marked as
// being written, has a pipe where its run lock belongs: the page asks for its run status at the
// start, and a note saved to it afterwards must still be written. Screenshots of the shelf go to
// test-results/reliability/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { launchApp, PAGE_RENDERED, repoRoot } from "./support/app.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, userPromptOf } from "../src/testing/bookAnswers.mjs";
import { savePicture, settle } from "./support/screens.mjs";
import { useTheme } from "./support/driving.mjs";

const SHOTS = join(repoRoot, "test-results", "reliability");
const CHAPTERS = ["Entry", "Values", "Helpers", "Errors", "Wrap-up"];
// Running as root, a mode of 000 does not stop a read; a folder where the file should be does.
const AS_ROOT = process.getuid?.() === 0;

// The order of the chapter a recorded chapter request asks for.
const chapterOrderOf = (request) => Number(/【当前章节】第 (\d+) 章/.exec(userPromptOf(request))?.[1] ?? NaN);

// Every file below a folder with its bytes, mode and modification time, and the folders named in
// `keep` with their time. Other folders are left out: a book opened may gain a lock file or an
// empty sub-folder, which changes its folder's time without touching any file in it.
function snapshot(root, keep = []) {
  const found = {};
  for (const entry of readdirSync(root, { withFileTypes: true, recursive: true })) {
    const path = join(entry.parentPath ?? entry.path, entry.name);
    const stat = statSync(path);
    if (entry.isDirectory()) {
      if (keep.includes(path)) found[path] = { folder: true, mtimeMs: stat.mtimeMs };
      continue;
    }
    // A file this process cannot read is compared by its size, mode and time alone.
    let bytes = null;
    try {
      bytes = readFileSync(path).toString("base64");
    } catch {}
    found[path] = { bytes, size: stat.size, mtimeMs: stat.mtimeMs, mode: stat.mode };
  }
  return found;
}

function jsonFilesBelow(root) {
  const files = [];
  for (const entry of readdirSync(root, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && entry.name.endsWith(".json")) files.push(join(entry.parentPath ?? entry.path, entry.name));
  }
  return files;
}

function writeBook(folder, { id, title, chapters = [], notes = undefined }) {
  const outline = {
    bookTitle: title,
    summary: "A planted book.",
    chapters: chapters.map((chapter, index) => ({ id: `${id}-c${index + 1}`, order: index + 1, title: chapter.title, summary: "S", keyFiles: ["src/main.rs"] })),
  };
  const meta = { id, title, projectName: "planted", sourcePath: "", sourceHash: "", version: 1, status: "completed", chapterCount: chapters.length, completedChapterCount: chapters.length, updatedAt: "2026-01-01T00:00:00+00:00" };
  mkdirSync(join(folder, "chapters"), { recursive: true });
  writeFileSync(join(folder, "meta.json"), JSON.stringify(meta, null, 2));
  writeFileSync(join(folder, "outline.json"), JSON.stringify(outline, null, 2));
  writeFileSync(join(folder, "glossary.json"), JSON.stringify({ terms: [] }));
  chapters.forEach((chapter, index) => writeFileSync(join(folder, "chapters", `0${index + 1}-${chapter.title.toLowerCase()}.md`), chapter.bytes));
  if (notes !== undefined) {
    mkdirSync(join(folder, "notes"), { recursive: true });
    writeFileSync(join(folder, "notes", "notes.json"), notes);
  }
}

describe("a killed run and damaged books", { timeout: 240_000 }, () => {
  let model;
  let home;
  let source;
  let app;
  let bookPath;
  let dataDir;
  let plantedRoot;
  let planted;
  let pipedBook;
  const savedBeforeKill = {};

  const s = () => app.session;
  const exec = (script, ...args) => s().execute(script, ...args);
  const exists = (css) => exec("return document.querySelector(arguments[0]) !== null", css);
  const text = (css) => exec("return document.querySelector(arguments[0])?.textContent ?? null", css);
  const click = (css) =>
    waitFor(async () => {
      await s().click(await s().find(css));
      return true;
    }, { what: css });
  const shot = (name) => savePicture(s(), join(SHOTS, `${name}.png`));
  // The interface language follows the system's unless chosen; the road chooses one with the
  // sidebar's own control, so its texts do not depend on the machine.
  const chooseLanguage = async (label) => {
    await waitFor(() => exec(`const button = document.querySelector(".language-toggle-button"); button?.click(); return button !== null;`), {
      what: "the language menu",
    });
    await waitFor(
      () =>
        exec(
          `const hit = [...document.querySelectorAll("[role=option]")].find((el) => el.textContent.includes(arguments[0]));
           if (!hit) return false; hit.click(); return true;`,
          label,
        ),
      { what: `the language ${label}` },
    );
  };
  const enterHome = async () => {
    await waitFor(() => exists(".book-shelf-panel"), { what: "the home page" });
    // The first-start guide opens once the home page has painted.
    await settle(app.session, 50);
    if (await exists(".onboarding-modal")) {
      await click("[data-testid=onboarding-enter-home]");
      await waitFor(async () => !(await exists(".onboarding-modal")), { what: "the guide to close" });
    }
    await chooseLanguage("English");
  };
  // A reload that is over only once the new document has replaced the old one.
  const reloadPage = async () => {
    await exec("window.__beforeReload = true; location.reload();");
    await waitFor(() => exec(`return window.__beforeReload === undefined && ${PAGE_RENDERED}`), { what: "the reloaded page" });
  };
  // Every launch is stopped at the end, even one a failed step left running.
  const launched = [];
  const launch = async () => {
    const started = await launchApp({ home, keepHome: true });
    launched.push(started);
    return started;
  };
  const openFromShelf = async (id) => {
    await exec(`document.querySelector(".sidebar-brand").click()`);
    await click(`[data-book-id="${id}"] .book-read-button`);
  };
  const chapterFiles = () => Object.fromEntries(readdirSync(join(bookPath, "chapters")).map((name) => [name, readFileSync(join(bookPath, "chapters", name), "utf8")]));

  before(async () => {
    mkdirSync(SHOTS, { recursive: true });
    model = await startModelServer();
    home = mkdtempSync(join(tmpdir(), "lanternfly-reliability-"));
    source = join(home, "project");
    mkdirSync(join(source, "src"), { recursive: true });
    writeFileSync(join(source, "src", "main.rs"), Array.from({ length: 20 }, (_, i) => `fn step_${i}() {}`).join("\n") + "\n");
    // A keyless provider on the loopback stand-in, in the settings file: no keyring is involved.
    mkdirSync(join(home, "config", "com.lanternfly.app"), { recursive: true });
    const provider = { apiKey: "", baseUrl: `${model.origin}/v1`, customModels: [], model: "stand-in-chat", providerId: "custom" };
    writeFileSync(
      join(home, "config", "com.lanternfly.app", "settings.json"),
      JSON.stringify({ llm_config: { activeProviderId: "custom", providers: { custom: provider } } }),
    );
    app = await launch();
  });

  after(async () => {
    for (const started of launched) await started.stop();
    await model?.close();
    if (planted?.locked) chmodSync(planted.locked, 0o644);
    if (home) rmSync(home, { recursive: true, force: true });
  });

  afterEach(async (context) => {
    if (context.error) await shot(`failed-${context.name.slice(0, 40).replace(/[^a-z0-9]+/gi, "-")}`).catch(() => undefined);
  });

  test("a run started from the workspace is killed while the third chapter is being written", async () => {
    await enterHome();
    const meta = { id: "kept-book", title: "Kept Through A Crash", projectName: "project", sourcePath: source, sourceHash: "h", version: 1, status: "draft", chapterCount: 5, completedChapterCount: 0 };
    const outline = { bookTitle: meta.title, summary: "S", chapters: CHAPTERS.map((title, index) => ({ id: `c${index + 1}`, order: index + 1, title, summary: "S", keyFiles: ["src/main.rs"] })) };
    const saved = await inPage(s(), "(args) => shell.invoke('save_book_outline_command', args)", { sourcePath: source, meta, outline, glossary: { terms: [] } });
    assert.ok(saved.value?.bookPath, JSON.stringify(saved));
    bookPath = saved.value.bookPath;
    dataDir = dirname(dirname(dirname(bookPath)));
    // A second, finished book that the crash must not touch either.
    const other = await inPage(s(), "(args) => shell.invoke('save_book_outline_command', args)", {
      sourcePath: source,
      meta: { ...meta, id: "other-book", title: "Second Good Book", chapterCount: 1 },
      outline: { bookTitle: "Second Good Book", summary: "S", chapters: [outline.chapters[0]] },
      glossary: { terms: [] },
    });
    assert.ok(other.value?.bookPath, JSON.stringify(other));

    // The third chapter's answer is held back long enough for the kill to land during it.
    const answer = bookResponder();
    model.respond("chat", (request) => {
      const reply = answer(request);
      return bookStepOf(request) === "chapter" && chapterOrderOf(request) === 3 ? { ...reply, delayMs: 12_000 } : reply;
    });
    await reloadPage();
    await enterHome();
    await openFromShelf("kept-book");
    await click("[data-testid=run-full]");
    await waitFor(() => model.requests.some((request) => bookStepOf(request) === "chapter" && chapterOrderOf(request) === 3), {
      what: "the third chapter's request",
      timeoutMs: 60_000,
    });
    const state = JSON.parse(readFileSync(join(bookPath, "state.json"), "utf8"));
    assert.equal(state.currentChapterId, "c3");
    Object.assign(savedBeforeKill, chapterFiles());
    assert.equal(Object.keys(savedBeforeKill).length, 2, Object.keys(savedBeforeKill).join());

    await app.kill();

    // Nothing saved is lost, and every JSON file of the data directory still parses.
    assert.deepEqual(chapterFiles(), savedBeforeKill);
    const jsonFiles = jsonFilesBelow(dataDir);
    assert.ok(jsonFiles.length >= 7, jsonFiles.join("\n"));
    for (const file of jsonFiles) assert.doesNotThrow(() => JSON.parse(readFileSync(file, "utf8")), file);
    assert.deepEqual(JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8")).completedChapterCount, 2);
  });

  test("damaged books beside the good ones: the shelf shows the good ones and names the damaged one", async () => {
    // Three damaged books in a project folder of their own.
    plantedRoot = join(dataDir, "books", "planted-project");
    const torn = join(plantedRoot, "torn-meta");
    writeBook(torn, { id: "torn-meta", title: "Torn Meta" });
    writeFileSync(join(torn, "meta.json"), '{"id": "torn-meta", "title": "Torn');
    const chapter = "# 第一章\n\n这一章讲述程序如何启动，以及入口函数为什么很小。\n".repeat(4);
    const cut = Buffer.from(chapter, "utf8");
    writeBook(join(plantedRoot, "torn-chapter"), {
      id: "torn-chapter",
      title: "Torn Chapter",
      chapters: [
        { title: "Whole", bytes: chapter },
        // Cut one byte into a three-byte character.
        { title: "Cut", bytes: cut.subarray(0, cut.indexOf(Buffer.from("程", "utf8")) + 1) },
      ],
    });
    const locked = join(plantedRoot, "locked-notes");
    const notes = JSON.stringify([{ id: "n1", chapterId: "locked-notes-c1", chapterTitle: "Whole", quote: "q", comment: "keep me", color: "yellow", createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00" }]);
    writeBook(locked, { id: "locked-notes", title: "Locked Notes", chapters: [{ title: "Whole", bytes: chapter }], notes: AS_ROOT ? undefined : notes });
    const notesFile = join(locked, "notes", "notes.json");
    if (AS_ROOT) {
      mkdirSync(notesFile, { recursive: true });
      writeFileSync(join(notesFile, "kept.json"), notes);
    } else {
      chmodSync(notesFile, 0o000);
    }
    planted = { locked: AS_ROOT ? undefined : notesFile, notesFile, before: snapshot(plantedRoot, [notesFile]) };
    // A book still being written whose run lock is a pipe, in a project of its own (a snapshot
    // would wait on the pipe). The new start asks for its run status before anything else.
    pipedBook = join(dataDir, "books", "piped-project", "piped-run");
    writeBook(pipedBook, { id: "piped-run", title: "Piped Run Lock", chapters: [{ title: "Whole", bytes: chapter }] });
    const pipedMeta = JSON.parse(readFileSync(join(pipedBook, "meta.json"), "utf8"));
    writeFileSync(join(pipedBook, "meta.json"), JSON.stringify({ ...pipedMeta, status: "generating", chapterCount: 1, completedChapterCount: 0 }));
    writeFileSync(join(pipedBook, "state.json"), JSON.stringify({ bookId: "piped-run", phase: "writing", currentChapterId: "piped-run-c1", completedChapterIds: [], failedChapterIds: [] }));
    execFileSync("mkfifo", [join(pipedBook, ".run.lock")]);

    // A first launch that a failed step left running goes first; stopping it twice is harmless.
    await app.stop();
    app = await launch();
    await enterHome();
    const warning = await waitFor(() => text("[data-testid=unreadable-books]"), { what: "the unreadable-books message" });
    assert.match(warning, /^1 book cannot be opened/);
    assert.ok(warning.includes(join(torn, "meta.json")), warning);
    assert.match(warning, /Failed to parse meta\.json/);
    const cards = await exec("return [...document.querySelectorAll('[data-book-id]')].map((card) => card.dataset.bookId)");
    for (const id of ["kept-book", "other-book", "torn-chapter", "locked-notes"]) assert.ok(cards.includes(id), `${id} in ${cards}`);
    assert.ok(!cards.includes("torn-meta"));
    // Nothing is writing the killed book any more: the new start records its run as stopped, and
    // the shelf offers to continue it.
    const badgeOfKept = "return document.querySelector('[data-book-id=kept-book] .badge:last-child')?.textContent ?? ''";
    await waitFor(async () => (await exec(badgeOfKept)) === "Failed", { what: "the killed book recorded as stopped" });
    assert.equal(await exec("return document.querySelector('[data-book-id=kept-book] .book-continue-button')?.textContent ?? ''"), "Continue the Whole Book");
    assert.equal(JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8")).status, "failed");
    // Light first, so that each picture follows a change the window has to paint.
    for (const theme of ["light", "dark"]) {
      await useTheme(s(), theme);
      await shot(`shelf-unreadable-${theme}-en-US`);
    }
    await chooseLanguage("简体中文");
    await waitFor(async () => /无法打开的书籍：1 本/.test(await text("[data-testid=unreadable-books]")), { what: "the message in Chinese" });
    await shot("shelf-unreadable-dark-zh-CN");
    await chooseLanguage("English");
  });

  test("the killed book resumes with the third chapter and completes", async () => {
    model.reset();
    model.respond("chat", bookResponder());
    await openFromShelf("kept-book");
    assert.deepEqual(chapterFiles(), savedBeforeKill);
    const notice = await waitFor(() => text("[data-testid=resumption-notice]"), { what: "the resumption notice", timeoutMs: 20_000 });
    assert.match(notice, /2 \/ 5 chapters done/);
    assert.match(await text("[data-testid=chapter-progress-count]"), /2 \/ 5/);
    assert.equal(await text("[data-testid=run-full]"), "Continue the Whole Book");
    await click("[data-testid=run-full]");
    // Finished as the workspace shows it: the run's button is gone and every chapter counts.
    await waitFor(async () => !(await exists("[data-testid=run-full]")) && /5 \/ 5/.test(await text("[data-testid=chapter-progress-count]")), {
      what: "the resumed run to finish",
      timeoutMs: 90_000,
      intervalMs: 250,
    });
    assert.equal(JSON.parse(readFileSync(join(bookPath, "state.json"), "utf8")).phase, "done");
    const orders = model.requests.filter((request) => bookStepOf(request) === "chapter").map(chapterOrderOf);
    assert.deepEqual(orders, [3, 4, 5]);
    const after = chapterFiles();
    assert.equal(Object.keys(after).length, 5);
    for (const [name, content] of Object.entries(savedBeforeKill)) assert.equal(after[name], content, name);
    const meta = JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8"));
    assert.equal(meta.status, "completed");
    assert.equal(meta.completedChapterCount, 5);
    assert.match(readFileSync(join(bookPath, "full-book.md"), "utf8"), /Wrap-up/);
  });

  test("opening the damaged books says what is wrong and writes none of their files", async () => {
    await openFromShelf("torn-chapter");
    const failure = await waitFor(() => text("[data-testid=workspace-load-error]"), { what: "the load failure", timeoutMs: 20_000 });
    assert.match(failure, /did not contain valid UTF-8/);
    assert.ok(failure.includes(join(plantedRoot, "torn-chapter", "chapters", "02-cut.md")), failure);
    await shot("torn-chapter-dark");

    await openFromShelf("locked-notes");
    await waitFor(() => exists("[data-testid=run-full], [data-testid=incremental-check]"), { what: "the workspace of the notes book", timeoutMs: 20_000 });
    // The reader's notes calls: listing and saving both refuse with the read failure; nothing is written.
    const book = join(plantedRoot, "locked-notes");
    const listed = await inPage(s(), "(bookPath) => shell.invoke('load_book_notes_command', { bookPath })", book);
    assert.match(String(listed.error), /读取笔记文件失败/);
    const note = { id: "", chapterId: "locked-notes-c1", chapterTitle: "Whole", quote: "q", comment: "new", color: "yellow", createdAt: "", updatedAt: "" };
    const saved = await inPage(s(), "(bookPath, note) => shell.invoke('save_book_note_command', { bookPath, note })", book, note);
    assert.match(String(saved.error), /读取笔记文件失败/);

    // The shelf still names the torn metadata after all of that, and no damaged file changed.
    await exec(`document.querySelector(".sidebar-brand").click()`);
    await waitFor(() => exists("[data-testid=unreadable-books]"), { what: "the message on the shelf again" });
    const now = snapshot(plantedRoot, [planted.notesFile]);
    for (const [path, before] of Object.entries(planted.before)) assert.deepEqual(now[path], before, path);
  });

  test("the note beside a pipe in place of the run lock is kept", async () => {
    const lock = join(pipedBook, ".run.lock");
    // The run status is refused by name at once rather than waited on.
    const status = await inPage(s(), "(bookPath) => shell.invoke('book_run_status_command', { bookPath })", pipedBook);
    assert.ok(String(status.error).includes(`Refusing to use a pipe as the book's run lock: ${lock}`), JSON.stringify(status));
    const note = { id: "", chapterId: "piped-run-c1", chapterTitle: "Whole", quote: "q", comment: "kept beside the pipe", color: "yellow", createdAt: "", updatedAt: "" };
    const saved = await inPage(s(), "(bookPath, note) => shell.invoke('save_book_note_command', { bookPath, note })", pipedBook, note);
    assert.equal(saved.value?.comment, "kept beside the pipe", JSON.stringify(saved));
    const written = JSON.parse(readFileSync(join(pipedBook, "notes", "notes.json"), "utf8"));
    assert.deepEqual(written.map((kept) => kept.comment), ["kept beside the pipe"]);
    assert.ok(statSync(lock).isFIFO(), "the pipe is left as it was");
    // The window still answers: the shelf comes back and shows the book.
    await exec(`document.querySelector(".sidebar-brand").click()`);
    await waitFor(() => exists('[data-book-id="piped-run"]'), { what: "the piped book on the shelf" });
  });
});
