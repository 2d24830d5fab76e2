// Citations and symbols over two trees shaped like real projects, in one launch against the real
// back end and the stand-in model: a C server (cProject.mjs) and a Python package (pythonProject.mjs),
// each a real git repository. Both books are written from their workspaces by a model that cites
// real lines inside Markdown (bold openings, backticks, fenced code with pointers, comments and
// `|`). Then: the workspace's chapter preview counts the valid citations the back end counts and
// shows the code blocks character for character; every saved citation holds the lines the model
// cited; no word of a docstring is a symbol; the knowledge palette and the map show names and
// titles as written; the code window's citations panel lists each citation once, as text, with
// the count its header gives; after a committed edit of a cited line the reader's change notice
// shows, and the change-check dialog recommends what the back end's report says, before the
// update and after it. Pictures in both themes go to test-results/real-projects-road/.

import { after, afterEach, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, repoRoot } from "./support/app.mjs";
import { recordConsole } from "./support/console.mjs";
import { driving, switchToLabel, useTheme } from "./support/driving.mjs";
import { FIXTURE_AUTHOR, git } from "./support/gitFixture.mjs";
import { inPage } from "./support/page.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { pictureOnFailure, savePicture } from "./support/screens.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { BIG_FILE, makeCProject, networkingFunction, PROTOTYPES_AND_STRUCT_HEAD, rangeText, README_HEAD, STRUCT_CLIENT } from "./support/cProject.mjs";
import { APP_FILE, CLASS_LINE, DOCSTRING_WORDS, HANDLER_300, HELPERS_FILE, INIT_METHOD, MAKE_CONFIG, makePythonProject, MAX_AGE, ROUTE_METHOD, SESSION_LIFETIME } from "./support/pythonProject.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, userPromptOf } from "../src/testing/bookAnswers.mjs";

const SHOTS = join(repoRoot, "test-results", "real-projects-road");
const within = ({ path, startLine, endLine }, part) => `${path}:${startLine + part[0]}-${endLine - part[1]}`;

// Code the model puts in its chapters: every character must reach the page as written.
const C_CODE = ["dict *masters; /* Dictionary of masters */", "int argc; /* `argc` counts <args> of a_b | c */"].join("\n");
const PY_CODE = ["def get_send_file_max_age(value: timedelta | int | None) -> int | None:", "    return None if value is None else int(value.total_seconds())  # *a_b* <c>"].join("\n");

// What the model cites in each chapter, and where. Each cited range belongs to one chapter, which
// names it twice (in its opening and in its body).
const networking2 = networkingFunction(2);
const networking3 = networkingFunction(3);
const BOOKS = [
  {
    id: "c-real-book",
    title: "tinyserver 源码导读",
    projectName: "tinyserver",
    make: () => makeCProject("lanternfly-real-c-"),
    code: C_CODE,
    language: "c",
    codeFile: BIG_FILE,
    // The line a committed edit changes: inside the second networking function, which chapter 1 cites.
    edit: { path: "src/networking.c", line: networking2.startLine + 17, text: "    c->qblen += used * 2;" },
    chapters: [
      {
        id: "ch-server", order: 1, title: "服务器与客户端", summary: "事件循环与客户端结构", keyFiles: [BIG_FILE, "src/networking.c", "README.md"],
        cited: [rangeText(PROTOTYPES_AND_STRUCT_HEAD), within(STRUCT_CLIENT, [1, 0]), within(networking2, [1, 1]), rangeText(README_HEAD)],
      },
      {
        id: "ch-network", order: 2, title: "读取请求", summary: "请求如何被读取", keyFiles: ["src/networking.c", "src/server.h"],
        cited: [within(networking3, [2, 3]), "src/server.h:1-2"],
      },
    ],
    map: {
      step: { title: "Read `processInput_2` in networking.c", filePath: "src/networking.c", startLine: networking2.startLine, endLine: networking2.endLine },
      asWritten: "processInput_2",
      keyFunction: { name: "processInput_2", kind: "function", filePath: "src/networking.c", startLine: networking2.startLine, endLine: networking2.endLine, significance: "Reads a request." },
    },
  },
  {
    id: "py-real-book",
    title: "quill 源码导读",
    projectName: "quill",
    make: () => makePythonProject("lanternfly-real-py-"),
    code: PY_CODE,
    language: "python",
    codeFile: APP_FILE,
    chapters: [
      {
        id: "ch-app", order: 1, title: "应用对象", summary: "Quill 的构造与配置", keyFiles: [APP_FILE, "quill/__init__.py"],
        cited: [within(INIT_METHOD, [1, 0]), rangeText(MAKE_CONFIG), within(ROUTE_METHOD, [1, 0])],
      },
      {
        id: "ch-helpers", order: 2, title: "时间与视图", summary: "会话时长与视图函数", keyFiles: [HELPERS_FILE, APP_FILE],
        cited: [rangeText(MAX_AGE), rangeText(SESSION_LIFETIME), rangeText(HANDLER_300)],
      },
    ],
    map: {
      step: { title: "Start at `Quill.__init__`", filePath: APP_FILE, startLine: INIT_METHOD.startLine, endLine: INIT_METHOD.endLine },
      asWritten: "Quill.__init__",
      keyFunction: { name: "__init__", kind: "function", filePath: APP_FILE, startLine: INIT_METHOD.startLine, endLine: INIT_METHOD.endLine, significance: "Builds the app." },
    },
  },
];

// A chapter as a model writes one: a bold opening and backticked names around its citations, a
// fenced block of code, the same citations again in the body.
const chapterMarkdown = (book, chapter) => {
  const facts = chapter.cited.map((citation) => `[FACT:${citation}]`).join(" ");
  return [
    `**Data and ownership.** The \`${book.projectName}\` code behind ${chapter.title} keeps its state in a few places. ${facts}`,
    "## How it works",
    "```" + book.language + "\n" + book.code + "\n```",
    `The body walks through \`${chapter.id}\` *one step at a time*, with the reason each step exists. ${facts}`,
    `${chapter.title} closes by pointing at what the next chapter builds on.`,
  ].join("\n\n");
};

// The model's project map: two modules and one reading step whose title names code in backticks.
const mapAnswer = (book) => ({
  overview: { oneLiner: `${book.projectName} in two modules.`, problemSolved: "Serves requests.", summary: "Two modules." },
  layers: [{ id: "layer-core", name: "Core layer", description: "Everything", moduleIds: ["mod-a", "mod-b"] }],
  modules: book.chapters.map((chapter, index) => ({
    id: index === 0 ? "mod-a" : "mod-b", title: `Module ${index + 1}`, summary: chapter.summary, whyExists: "It does one job.", keyTakeaway: "One job.",
    coreFocus: chapter.id, order: index + 1, keyFiles: chapter.keyFiles.slice(0, 1), dependsOn: index === 0 ? [] : ["mod-a"],
  })),
  learningPath: [{ id: "step-1", kind: "entry", reason: "Everything starts here.", ...book.map.step }],
  concepts: [],
  keyFunctions: [book.map.keyFunction],
});

const parseFact = (text) => {
  const match = /^(.+):(\d+)-(\d+)$/.exec(text);
  return match ? { path: match[1], startLine: Number(match[2]), endLine: Number(match[3]) } : null;
};

describe("citations and symbols over trees shaped like real projects", { timeout: 400_000 }, () => {
  let app;
  let server;
  let mainHandle;
  const s = () => app.session;
  const { exec, text, texts, exists, click, clickText, waitText } = driving(s);
  const call = async (body, ...args) => {
    const answer = await inPage(s(), body, ...args);
    assert.ok(!("error" in answer), answer.error);
    return answer.value;
  };
  const shotBothThemes = async (view) => {
    for (const theme of ["dark", "light"]) {
      await useTheme(s(), theme);
      await savePicture(s(), join(SHOTS, `${view}-${theme}-zh-CN.png`));
    }
    await useTheme(s(), "dark");
  };
  const savedChapter = (book, chapter) => {
    const folder = join(book.bookPath, "chapters");
    const name = readdirSync(folder).find((file) => file.startsWith(`${String(chapter.order).padStart(2, "0")}-`));
    assert.ok(name, `chapter ${chapter.id} among ${readdirSync(folder).join(", ")}`);
    return readFileSync(join(folder, name), "utf8");
  };
  const markersOf = (markdown) => [...markdown.matchAll(/\[FACT:([^\]]*)\]/g)].map((match) => match[1]);
  // The window openers of the front end, for windows a user opens from places this road skips.
  const withOpeners = async () => {
    if (await exec("return window.__road !== undefined")) return;
    await exec(await bundleForPage(`import * as windows from ${sourceModule("src/lib/windows/index.ts")}; window.__road = windows;`));
  };
  const openWorkspace = async (book) => {
    await s().switchTo(mainHandle);
    await clickText("首页", ".nav-item");
    await click(`[data-book-id="${book.id}"] .book-read-button`);
    await waitText("[data-testid=workspace-title]", new RegExp(book.title), `the workspace of ${book.title}`);
  };
  const backEndReport = (book) =>
    call("(bookPath, sourcePath) => shell.invoke('detect_incremental_changes_command', { bookPath, sourcePath })", book.bookPath, book.source);
  // The strategy card of the change-check dialog.
  const strategyShown = () => text("[data-testid=incremental-dialog] [data-testid=incremental-strategy]");

  before(async () => {
    // Only this run's pictures: a failure picture of an earlier run would mislead.
    rmSync(SHOTS, { recursive: true, force: true });
    mkdirSync(SHOTS, { recursive: true });
    server = await startModelServer();
    for (const book of BOOKS) {
      book.source = book.make();
      git(book.source, "init", "-q", "-b", "main");
      git(book.source, ...FIXTURE_AUTHOR, "add", ".");
      git(book.source, ...FIXTURE_AUTHOR, "commit", "-q", "-m", "fixture");
    }
    // A keyless local provider in the settings file: no keyring is involved in this road.
    const home = mkdtempSync(join(tmpdir(), "lanternfly-real-projects-"));
    mkdirSync(join(home, "config", "com.lanternfly.app"), { recursive: true });
    const provider = { apiKey: "", baseUrl: `${server.origin}/v1`, customModels: [], model: "stand-in-chat", providerId: "custom" };
    writeFileSync(join(home, "config", "com.lanternfly.app", "settings.json"), JSON.stringify({ llm_config: { activeProviderId: "custom", providers: { custom: provider } } }));
    app = await launchApp({ home });
    [mainHandle] = await s().windowHandles();
    for (const book of BOOKS) {
      const saved = await call(
        `(book, chapters) => shell.invoke("save_book_outline_command", {
           sourcePath: book.source,
           meta: { id: book.id, title: book.title, projectName: book.projectName, sourcePath: book.source, bookLanguage: "zh-CN", status: "draft" },
           outline: { bookTitle: book.title, summary: "一本关于源码的书。", chapters },
           glossary: { terms: [] } })`,
        { id: book.id, title: book.title, projectName: book.projectName, source: book.source },
        book.chapters.map(({ id, order, title, summary, keyFiles }) => ({ id, order, title, summary, keyFiles })),
      );
      book.bookPath = saved.bookPath;
    }
    // The page reads the language and the first-start choice when it starts: set both, start it
    // again, and wait for the new page (the old one carries a mark until it is replaced).
    const started = async () => {
      await exec("localStorage.setItem('lnf_ui_language', 'zh-CN'); localStorage.setItem('lnf_onboarding_completed_v1', 'true');");
      await exec("window.__restarting = true; location.reload();");
      await waitFor(
        () => exec("return window.__restarting === undefined && document.readyState === 'complete' && document.querySelector(arguments[0]) !== null", `[data-book-id="${BOOKS[0].id}"] .book-read-button`),
        { what: "the shelf of the page started again", timeoutMs: 30_000 },
      );
      return !(await exists(".onboarding-modal")) && (await exec("return localStorage.getItem('lnf_ui_language')")) === "zh-CN";
    };
    await waitFor(started, { what: "the page started in Chinese without the first-start guide", timeoutMs: 120_000 });
    await recordConsole(s());
  });

  after(async () => {
    await app?.stop();
    await server?.close();
    for (const book of BOOKS) if (book.source) rmSync(book.source, { recursive: true, force: true });
  });

  afterEach(pictureOnFailure(s, SHOTS));

  for (const book of BOOKS) {
    test(`${book.projectName}: the book is written, and its chapter preview counts and shows what the chapter holds`, async () => {
      server.reset();
      const answers = bookResponder({ projectMap: mapAnswer(book) });
      server.respond("chat", (request) => {
        if (bookStepOf(request) !== "chapter") return answers(request);
        const chapter = book.chapters.find((entry) => userPromptOf(request).includes(`【当前章节】第 ${entry.order} 章`));
        return { kind: "text", text: chapterMarkdown(book, chapter) };
      });
      await openWorkspace(book);
      await waitFor(() => exec("return document.querySelector('[data-testid=run-full]')?.disabled === false"), { what: "the run button", timeoutMs: 30_000 });
      await click("[data-testid=run-full]");
      await waitFor(() => JSON.parse(readFileSync(join(book.bookPath, "meta.json"), "utf8")).status === "completed", { what: "the finished book", timeoutMs: 120_000 });
      await waitText("[data-testid=chapter-progress-count]", /2 \/ 2/, "both chapters in the workspace");
      // The map is drawn after the book: the next book's model answers only once it is stored.
      await waitFor(async () => {
        const stored = await inPage(s(), "(sourcePath, bookPath) => shell.invoke('load_project_map_for_source_command', { sourcePath, bookPath })", book.source, book.bookPath);
        return stored.value?.learningPath?.[0]?.title === book.map.step.title;
      }, { what: "the model's map of the project", timeoutMs: 60_000 });

      // The preview shows the last chapter written: its valid count is the back end's.
      const last = book.chapters.at(-1);
      const counted = await call(
        "(sourcePath, chapterMarkdown) => shell.invoke('validate_chapter_facts_command', { sourcePath, chapterMarkdown })",
        book.source,
        savedChapter(book, last),
      );
      assert.deepEqual(counted.invalid, []);
      assert.ok(counted.valid.length > 0);
      const shownCount = await waitText("[data-testid=last-chapter] .fact-valid-count", /\d/, "the preview's count");
      assert.equal(shownCount.trim(), `FACT ${counted.valid.length} 处有效`);
      // Every character of the fenced code, as the chapter file holds it.
      const blocks = [...savedChapter(book, last).matchAll(/^```[\w-]*\n([\s\S]*?)\n```$/gm)].map((match) => match[1]);
      assert.deepEqual(blocks, [book.code]);
      const shownCode = await texts("[data-testid=last-chapter] pre code");
      assert.ok(shownCode.includes(book.code), `the preview's code blocks: ${JSON.stringify(shownCode)}`);
      await exec("document.querySelector('[data-testid=last-chapter]').scrollIntoView({ block: 'start' })");
      await shotBothThemes(`${book.projectName}-chapter-preview`);
    });
  }

  test("every saved citation holds every line the model cited", () => {
    for (const book of BOOKS) {
      for (const chapter of book.chapters) {
        const saved = markersOf(savedChapter(book, chapter)).map(parseFact);
        const cited = [...chapter.cited, ...chapter.cited].map(parseFact);
        assert.equal(saved.length, cited.length, `${chapter.id}: ${JSON.stringify(saved)}`);
        cited.forEach((range, index) => {
          const kept = saved[index];
          assert.ok(
            kept && kept.path === range.path && kept.startLine <= range.startLine && kept.endLine >= range.endLine,
            `${chapter.id}: cited ${JSON.stringify(range)}, saved ${JSON.stringify(kept)}`,
          );
        });
      }
    }
  });

  test("no word of a docstring or comment is a symbol of the Python package", async () => {
    const python = BOOKS[1];
    const symbolsOf = async (filePath) => (await call("(sourcePath, filePath) => shell.invoke('read_source_file_command', { sourcePath, filePath })", python.source, filePath)).symbols;
    const app = await symbolsOf(APP_FILE);
    const helpers = await symbolsOf(HELPERS_FILE);
    const names = [...app, ...helpers].map((symbol) => symbol.name);
    assert.deepEqual(names.filter((name) => DOCSTRING_WORDS.includes(name)), [], names.filter((name) => !name.startsWith("handler_")).join(", "));
    for (const name of ["__init__", "make_config", "route", "handler_300", "session_lifetime"]) assert.ok(names.includes(name), `${name} among ${names.slice(0, 12).join(", ")}`);
    // The class keeps the colon of its line in its name, as the extractor reads a class head.
    assert.ok(app.some((symbol) => symbol.kind === "class" && symbol.startLine === CLASS_LINE && symbol.name.startsWith("Quill")), JSON.stringify(app.slice(0, 6)));
    assert.ok(helpers.some((symbol) => symbol.name === "get_send_file_max_age"));
    // A def whose body holds a dict literal ends with the def, not at the literal's closing brace.
    const makeConfig = app.find((symbol) => symbol.name === "make_config");
    assert.equal(makeConfig.startLine, MAKE_CONFIG.startLine);
    assert.ok(makeConfig.endLine >= MAKE_CONFIG.endLine, `make_config ends at ${makeConfig.endLine}`);
  });

  test("the knowledge palette shows a Python name as written", async () => {
    const python = BOOKS[1];
    await openWorkspace(python);
    await clickText("检索", "[data-testid=book-workspace] button");
    await waitFor(() => exec("return document.activeElement?.getAttribute('data-testid') === 'knowledge-search-input'"), { what: "the palette's input" });
    const input = await s().find("[data-testid=knowledge-search-input]");
    await s().command("POST", `/element/${input}/value`, { text: "__init__" });
    const listed = await waitFor(async () => {
      const found = await exec("return [...document.querySelectorAll('[data-testid=knowledge-search-item][data-category=symbol]')].map((item) => item.innerText)");
      return found.length > 0 ? found : false;
    }, { what: "the symbols found", timeoutMs: 20_000 });
    // The item's lines: its icon, its title, its badge, its place.
    assert.ok(listed.some((item) => item.split("\n").some((line) => line.trim() === "__init__")), listed.join(" | "));
    await shotBothThemes("quill-palette");
    await s().command("POST", `/element/${input}/value`, { text: "\uE00C" });
    await waitFor(async () => !(await exists("[data-testid=knowledge-search]")), { what: "the palette to close" });
  });

  for (const book of BOOKS) {
    test(`${book.projectName}: the code window lists each citation of ${book.codeFile} once, as text`, async () => {
      await s().switchTo(mainHandle);
      await withOpeners();
      await call("(options) => window.__road.openCodeWindow(options)", { bookId: book.id, sourcePath: book.source, bookPath: book.bookPath, projectName: book.projectName, filePath: book.codeFile });
      await switchToLabel(s(), `code-${book.id}`, 30_000);
      await waitFor(() => exists("[data-testid=code-window] .source-line"), { what: "the file in the code window", timeoutMs: 30_000 });
      await click("[data-testid=code-drawer-tab-refs]");
      await waitFor(() => exists("[data-testid=book-references]"), { what: "the citations panel" });
      // What the book cites in this file, from the saved chapters: each range belongs to one chapter.
      const cited = new Set(
        book.chapters.flatMap((chapter) => markersOf(savedChapter(book, chapter)).map(parseFact).filter((range) => range?.path === book.codeFile).map((range) => `L${range.startLine}-${range.endLine}`)),
      );
      assert.ok(cited.size >= 2, [...cited].join(", "));
      const items = await texts("[data-testid=book-references] [data-testid=book-reference]");
      assert.deepEqual(items.map((item) => /L\d+-\d+/.exec(item)?.[0]).sort(), [...cited].sort(), JSON.stringify(items));
      for (const item of items) assert.doesNotMatch(item, /\*\*|`|\[FACT/, item);
      const panelCount = Number(/(\d+)\s*处引用/.exec(await text("[data-testid=book-references-count]"))?.[1]);
      const headerCount = Number(/📖\s*(\d+)/.exec(await text(".source-viewer-stats"))?.[1]);
      assert.equal(panelCount, items.length, "the panel's count");
      assert.equal(headerCount, items.length, "the header's count");
      await shotBothThemes(`${book.projectName}-code-window`);
      await s().command("DELETE", "/window");
      await s().switchTo(mainHandle);
    });

    test(`${book.projectName}: the map shows names and reading-order titles as written`, async () => {
      await s().switchTo(mainHandle);
      await withOpeners();
      await call("(options) => window.__road.openProjectMapWindow(options)", { bookId: book.id, sourcePath: book.source, bookPath: book.bookPath, projectName: book.projectName });
      await switchToLabel(s(), `project-map-${book.id}`, 30_000);
      const titles = await waitFor(async () => {
        const found = await texts("[data-testid=project-map-view] li[data-step-id]");
        return found.length > 0 ? found : false;
      }, { what: "the reading order", timeoutMs: 30_000 });
      assert.equal(titles.length, 1, titles.join(" | "));
      assert.ok(titles[0].includes(book.map.asWritten), titles[0]);
      assert.doesNotMatch(titles[0], /`/);
      await click("[data-testid=project-map-view] [data-tab=symbols]");
      await waitText("[data-testid=project-map-view]", new RegExp(book.map.keyFunction.name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")), "the key symbol as written");
      await click("[data-testid=project-map-view] [data-tab=path]");
      await shotBothThemes(`${book.projectName}-map`);
      await s().command("DELETE", "/window");
      await s().switchTo(mainHandle);
    });
  }

  test("after a committed edit of a cited line the reader marks the chapter and the check follows the back end's report", async () => {
    const book = BOOKS[0];
    const file = join(book.source, book.edit.path);
    const lines = readFileSync(file, "utf8").split("\n");
    lines[book.edit.line - 1] = book.edit.text;
    writeFileSync(file, lines.join("\n"));
    git(book.source, ...FIXTURE_AUTHOR, "commit", "-q", "-am", "count the bytes twice");

    // The reader opened after the edit marks the chapter that cites the line.
    await s().switchTo(mainHandle);
    await withOpeners();
    await call("(book) => window.__road.openReaderWindow(book, { sectionId: 'ch-server' })", { id: book.id, bookPath: book.bookPath, title: book.title });
    const readerHandle = await switchToLabel(s(), `reader-${book.id}`, 30_000);
    await waitFor(() => exec("return document.querySelector('article[data-section-id]')?.getAttribute('data-section-id') === 'ch-server'"), { what: "the cited chapter", timeoutMs: 30_000 });
    await waitText(".reader-change-impact-banner", /src\/networking\.c/, "the change notice", 30_000);
    await shotBothThemes("tinyserver-reader-change-notice");
    await s().switchTo(readerHandle);
    await s().command("DELETE", "/window");

    // The dialog recommends what the report says: at least half the chapters are affected.
    await openWorkspace(book);
    const report = await backEndReport(book);
    assert.ok(report.affectedChapterIds.includes("ch-server"), JSON.stringify(report));
    assert.ok(2 * report.affectedChapterIds.length >= report.totalChapters, JSON.stringify(report));
    await click("[data-testid=incremental-check]");
    await waitFor(() => exists("[data-testid=incremental-dialog]"), { what: "the change-check dialog", timeoutMs: 20_000 });
    assert.equal((await strategyShown())?.trim(), "全量重新生成");
    await shotBothThemes("tinyserver-change-check");

    // The update of the affected chapters, then a check that finds nothing to do.
    server.reset();
    const answers = bookResponder({ projectMap: mapAnswer(book) });
    server.respond("chat", (request) => {
      if (bookStepOf(request) !== "chapter") return answers(request);
      const chapter = book.chapters.find((entry) => userPromptOf(request).includes(`【当前章节】第 ${entry.order} 章`));
      return { kind: "text", text: chapterMarkdown(book, chapter) };
    });
    await click("[data-testid=incremental-run]");
    await waitText("[data-testid=workspace-success]", /增量更新/, "the incremental update", 120_000);
    const after = await backEndReport(book);
    assert.deepEqual(after.affectedChapterIds, [], JSON.stringify(after));
    await click("[data-testid=incremental-check]");
    await waitFor(() => exists("[data-testid=incremental-dialog]"), { what: "the change-check dialog after the update", timeoutMs: 20_000 });
    assert.equal((await strategyShown())?.trim(), "无需更新");
    assert.match(await text("[data-testid=incremental-dialog]"), new RegExp(after.recommendation.slice(0, 12)));
    await shotBothThemes("tinyserver-change-check-after-update");
    await clickText("确定", "[data-testid=incremental-dialog] button");
    await waitFor(async () => !(await exists("[data-testid=incremental-dialog]")), { what: "the dialog to close" });
  });
});
