// The code window in the real application, and the knowledge palette over the real back end. The
// window opens by its label at a file and lines, names the file in its title, follows navigation
// requests only for its own book, and keeps its drawer width when it is opened again.
// One application launch for the whole file.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { KEYRING_NEEDED, keyringUnlocked, launchApp } from "./support/app.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { makeEngineProject, windowHelpers } from "./support/windows.mjs";

const BOOK_ID = "engine-book";
const OTHER_BOOK_ID = "other-book";

// A view's CSS module as plain class names plus its rules added to the page, so that a view
// bundled for the page looks as it does in the application.
let cssModuleCount = 0;
const cssModules = {
  name: "css-for-page",
  load(id) {
    if (!id.endsWith(".css")) return null;
    let css = readFileSync(id, "utf8");
    let names = "{}";
    if (id.endsWith(".module.css")) {
      // Class names are made local to the file, as the application's build does.
      const suffix = `__m${(cssModuleCount += 1)}`;
      const globals = [];
      css = css.replace(/:global\(([^)]*)\)/g, (_, inner) => `@@${globals.push(inner) - 1}@@`);
      css = css.replace(/\.([A-Za-z_][\w-]*)/g, `.$1${suffix}`).replace(/@@(\d+)@@/g, (_, index) => globals[Number(index)]);
      names = `new Proxy({}, { get: (_, name) => String(name) + ${JSON.stringify(suffix)} })`;
    }
    return {
      code: `const style = document.createElement("style");
             style.textContent = ${JSON.stringify(css)};
             document.head.appendChild(style);
             export default ${names};`,
      moduleType: "js",
    };
  },
};

// The book's knowledge index as the writing pipeline leaves it.
function writeKnowledge(bookPath) {
  mkdirSync(join(bookPath, "knowledge"), { recursive: true });
  const facts = [
    { id: "ch-02-fact-1", chapterId: "ch-02", chapterTitle: "引擎循环", filePath: "src/engine.rs", startLine: 1, endLine: 6, paragraphId: "ch-02#block-1", contextSnippet: "run 驱动节拍循环" },
    { id: "ch-01-fact-1", chapterId: "ch-01", chapterTitle: "入口与启动", filePath: "src/main.rs", startLine: 3, endLine: 5, paragraphId: "ch-01#block-1", contextSnippet: "main 调起引擎" },
  ];
  writeFileSync(join(bookPath, "knowledge", "fact-map.json"), JSON.stringify({ facts }));
  writeFileSync(
    join(bookPath, "knowledge", "book-links.json"),
    JSON.stringify({ links: [{ filePath: "src/engine.rs", name: "run", kind: "function", startLine: 1, endLine: 6, chapterIds: ["ch-02"], factIds: ["ch-02-fact-1"] }] }),
  );
  writeFileSync(
    join(bookPath, "glossary.json"),
    JSON.stringify({ terms: [{ term: "节拍循环", definition: "引擎每一拍 run 一次循环", aliases: ["tick loop"], firstChapterId: "ch-02" }] }),
  );
}

describe("the code window", { timeout: 240_000 }, () => {
  let app;
  let project;
  let bookPath;
  let mainHandle;
  let codeLabel;

  const { call, exists, clickText, switchToLabel, shoot, useTheme, saveEngineBook } = windowHelpers(() => app.session);
  const highlightedLines = () =>
    app.session.execute("return [...document.querySelectorAll('.source-line.highlighted')].map((row) => Number(row.getAttribute('data-line')))");
  const breadcrumb = () => app.session.execute("return document.querySelector('[data-testid=code-breadcrumb]')?.textContent ?? ''");

  const openCode = (params) => call("(params) => window.__windows.openCodeWindow(params)", params);

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    project = makeEngineProject("lanternfly-code-project-");
    app = await launchApp();
    [mainHandle] = await app.session.windowHandles();
    await app.session.execute(
      await bundleForPage(`import * as windows from ${sourceModule("src/lib/windows/index.ts")}; window.__windows = windows;`),
    );
    bookPath = await saveEngineBook(project, BOOK_ID, { engineSummary: "引擎如何驱动节拍" });
    writeKnowledge(bookPath);
    codeLabel = await app.session.execute("return window.__windows.codeWindowLabel(arguments[0])", BOOK_ID);
  });

  after(async () => {
    await app?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  test("opens by its label at the file and lines, highlights them and names the file in its title", async () => {
    await openCode({ bookId: BOOK_ID, sourcePath: project, projectName: "engine", bookPath, filePath: "src/engine.rs", startLine: 2, endLine: 4 });
    await switchToLabel(codeLabel);
    await waitFor(() => exists("[data-testid=code-window] .source-line"), { what: "the source viewer", timeoutMs: 30_000 });
    await waitFor(async () => JSON.stringify(await highlightedLines()) === "[2,3,4]", { what: "lines 2-4 highlighted", timeoutMs: 10_000 });
    assert.equal(await app.session.title(), "Lanternfly - engine - engine.rs");
    assert.match(await breadcrumb(), /engine\s*\/\s*src\/engine\.rs/);
    // The book cites this file once: the citations tab offers it.
    await waitFor(() => exists("[data-testid=code-drawer-tab-refs]"), { what: "the book's citations tab", timeoutMs: 20_000 });
    await shoot("code-window-dark-zh-CN");
    await useTheme("light");
    await shoot("code-window-light-zh-CN");
    await useTheme("dark");
  });

  test("follows navigation requests for its own book only", async () => {
    const navigate = (bookId, filePath, startLine, endLine) =>
      call(
        "(payload) => window.__LANTERNFLY__.event.emit('lanternfly:code-navigate', payload)",
        { bookId, sourcePath: project, filePath, startLine, endLine },
      );
    // Every line the window marks from now on is noted as it is drawn.
    await app.session.execute(
      `window.__marked = new Set();
       window.__markWatch = new MutationObserver(() =>
         document.querySelectorAll(".source-line.highlighted").forEach((row) => window.__marked.add(Number(row.getAttribute("data-line")))));
       window.__markWatch.observe(document.querySelector("[data-testid=code-window]"), { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });`,
    );
    await navigate(OTHER_BOOK_ID, "src/engine.rs", 6, 7);
    // Requests are handled in the order they are sent: once this book's next one shows its line, the
    // other book's came and went, and lines 6-7 would have been drawn had it been followed.
    await navigate(BOOK_ID, "src/engine.rs", 8, 8);
    await waitFor(async () => JSON.stringify(await highlightedLines()) === "[8]", { what: "line 8 highlighted" });
    const marked = await app.session.execute("window.__markWatch.disconnect(); return [...window.__marked]");
    assert.ok(marked.includes(8) && !marked.includes(6) && !marked.includes(7), `lines drawn as marked: ${marked}`);
    assert.match(await breadcrumb(), /src\/engine\.rs/);
    // A request for this book to another file opens it at its lines.
    await navigate(BOOK_ID, "src/store.rs", 2, 3);
    await waitFor(async () => /src\/store\.rs/.test(await breadcrumb()), { what: "store.rs to open", timeoutMs: 20_000 });
    await waitFor(async () => JSON.stringify(await highlightedLines()) === "[2,3]", { what: "lines 2-3 highlighted" });
    assert.equal(await app.session.title(), "Lanternfly - engine - store.rs");
  });

  test("a 7,280-line file shows its first screen at once, pills after the code", async () => {
    const lines = Array.from({ length: 7280 }, (_, index) => (index % 8 === 0 ? `pub fn step_${index}(x: u32) -> u32 { x + ${index} }` : `// line ${index + 1}`));
    writeFileSync(join(project, "src/big.rs"), `${lines.join("\n")}\n`);
    await call("(payload) => window.__LANTERNFLY__.event.emit('lanternfly:code-navigate', payload)", { bookId: BOOK_ID, sourcePath: project, filePath: "src/big.rs", startLine: 1, endLine: 1 });
    await waitFor(() => app.session.execute("return document.querySelector('[data-line=\"7280\"]') !== null || document.querySelectorAll('.source-block-pending').length > 0"), { what: "the big file", timeoutMs: 30_000 });
    const first = await app.session.execute(`
      const rows = document.querySelectorAll("[data-testid=code-window] .source-line");
      const one = document.querySelector('[data-line="1"]').getBoundingClientRect();
      const scroller = document.querySelector(".source-viewer-scroll").getBoundingClientRect();
      const pill = document.querySelector('[data-line="1"] .source-symbol-pill')?.getBoundingClientRect();
      const code = document.querySelector('[data-line="1"] .source-line-content').getBoundingClientRect();
      return { built: rows.length, lineOneShown: one.top >= scroller.top && one.bottom <= scroller.bottom, pillAfterCode: pill ? pill.left >= code.right : null };`);
    // Only the first block of rows is built; the rest wait as boxes until they come near.
    assert.ok(first.built <= 400, JSON.stringify(first));
    assert.equal(first.lineOneShown, true, JSON.stringify(first));
    assert.equal(first.pillAfterCode, true, JSON.stringify(first));
    await shoot("code-window-large-file-dark-zh-CN");
    await useTheme("light");
    await shoot("code-window-large-file-light-zh-CN");
    await useTheme("dark");
  });

  test("the drawer width chosen by dragging is kept when the window opens again", async () => {
    const width = () => app.session.execute("return Number(document.querySelector('[data-testid=code-drawer]').getAttribute('data-width'))");
    assert.equal(await width(), 440);
    // Dragging the handle 120 pixels to the left widens the drawer by as much.
    await app.session.execute(`
      const handle = document.querySelector('[data-testid=code-drawer-handle]');
      const box = handle.getBoundingClientRect();
      const x = box.left + 2, y = box.top + 40;
      handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: x, clientY: y, pointerId: 1 }));
      window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x - 120, clientY: y, pointerId: 1 }));
      window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: x - 120, clientY: y, pointerId: 1 }));`);
    await waitFor(async () => (await width()) === 560, { what: "the drawer at 560 pixels" });
    assert.equal(await app.session.execute("return localStorage.getItem('lanternfly-code-drawer-width')"), "560");

    await app.session.command("DELETE", "/window");
    await app.session.switchTo(mainHandle);
    await waitFor(async () => (await app.session.windowHandles()).length === 1, {
      what: "the code window to close",
    });
    await openCode({ bookId: BOOK_ID, sourcePath: project, projectName: "engine", bookPath, filePath: "src/main.rs" });
    await switchToLabel(codeLabel);
    await waitFor(() => exists("[data-testid=code-drawer]"), { what: "the drawer", timeoutMs: 30_000 });
    assert.equal(await width(), 560);
  });

  // What the window shows of a tree holding the application's own folder, a line whose code nearly
  // fills the pane, a citation snippet cut inside inline code, and a drawer dragged as wide as it goes.
  test("the tree leaves out .lanternfly/, line pills fit the pane, cut snippets show no backtick, the drawer is stored as drawn (screenshots)", async () => {
    const writeAtomically = (path, text) => {
      writeFileSync(`${path}.tmp`, text);
      renameSync(`${path}.tmp`, path);
    };
    // The book as merging publishes it into the tree.
    mkdirSync(join(project, ".lanternfly", "books"), { recursive: true });
    writeAtomically(join(project, ".lanternfly", "books", "engine-book_20261218.md"), "# 引擎之书\n");
    writeAtomically(join(project, ".lanternfly", "books", "index.json"), JSON.stringify({ books: [] }));
    // A line of code as wide as the pane leaves about 60 pixels after it (measured on a row shown now).
    // The window was opened again by the test before: its file's rows may still be on their way.
    const room = await waitFor(() => app.session.execute(`
      const row = document.querySelector('[data-testid=code-window] .source-line');
      if (!row) return null;
      const code = row.querySelector('.source-line-content');
      const scroller = document.querySelector('[data-testid=code-window] .source-viewer-scroll');
      return { char: code.getBoundingClientRect().width / code.textContent.length, pane: scroller.clientWidth };`), { what: "a row of the file shown", timeoutMs: 30_000 });
    const codeWidth = room.pane - 56 - 16 - 16 - 60;
    const head = "pub fn wide() -> u32 { 0 } // ";
    writeAtomically(join(project, "src/wide.rs"), `${head}${"x".repeat(Math.max(0, Math.floor(codeWidth / room.char) - head.length))}\n`);
    // The book cites the wide line; the index cut its paragraph inside inline code.
    const factMap = join(bookPath, "knowledge", "fact-map.json");
    const stored = JSON.parse(readFileSync(factMap, "utf8"));
    stored.facts.push({ id: "ch-02-fact-9", chapterId: "ch-02", chapterTitle: "宽行", filePath: "src/wide.rs", startLine: 1, endLine: 1, paragraphId: "ch-02#block-9", contextSnippet: "`wide` 返回零，随后交给 `engine::ru" });
    writeAtomically(factMap, JSON.stringify(stored));

    // The window opened again reads the tree, the file and the book's citations afresh.
    await app.session.command("DELETE", "/window");
    await app.session.switchTo(mainHandle);
    await waitFor(async () => (await app.session.windowHandles()).length === 1, { what: "the code window to close" });
    await openCode({ bookId: BOOK_ID, sourcePath: project, projectName: "engine", bookPath, filePath: "src/wide.rs" });
    await switchToLabel(codeLabel);
    await waitFor(() => exists('[data-testid=code-window] [data-line="1"] .source-symbol-pill'), { what: "the wide line's pill", timeoutMs: 30_000 });

    // The tree counts what the back end lists without the application's folder.
    const listed = await call("(project) => shell.invoke('list_project_files_command', { sourcePath: project, excludedPaths: [] })", project);
    const own = listed.files.filter((path) => path.startsWith(".lanternfly/"));
    assert.equal(own.length, 2, JSON.stringify(listed.files));
    const treeCount = await app.session.execute("return document.querySelector('.file-tree-tab')?.textContent ?? ''");
    assert.equal(treeCount, `文件 (${listed.files.length - own.length})`);
    assert.equal(await app.session.execute("return [...document.querySelectorAll('.tree-rows *')].some((e) => e.textContent.trim() === '.lanternfly')"), false);

    // The pills stay inside the pane, the symbol's shortened, its whole label in the tooltip.
    const pills = await app.session.execute(`
      const scroller = document.querySelector('[data-testid=code-window] .source-viewer-scroll');
      const right = scroller.getBoundingClientRect().left + scroller.clientWidth;
      return [...document.querySelectorAll('[data-testid=code-window] [data-line="1"] .source-line-pills button')].map((pill) => ({
        inside: pill.getBoundingClientRect().right <= right + 1,
        shortened: pill.scrollWidth > pill.clientWidth,
        fullInTitle: pill.title.split("\\n")[0] === pill.textContent,
        label: pill.textContent,
      })).concat([{ scrolls: scroller.scrollWidth > scroller.clientWidth + 1 }]);`);
    const symbolPill = pills.find((pill) => pill.label?.includes("四层解读"));
    assert.ok(symbolPill, JSON.stringify(pills));
    assert.deepEqual(pills.filter((pill) => pill.label !== undefined).map((pill) => [pill.inside, pill.fullInTitle]), pills.filter((pill) => pill.label !== undefined).map(() => [true, true]), JSON.stringify(pills));
    assert.equal(symbolPill.shortened, true, JSON.stringify(pills));
    assert.deepEqual(pills.at(-1), { scrolls: false }, "the pills widen nothing");

    // The cut snippet shows its text without the lone backtick.
    await app.session.execute("document.querySelector('[data-testid=code-drawer-tab-refs]')?.click()");
    const snippet = await waitFor(() => app.session.execute("return [...document.querySelectorAll('[data-testid=book-reference-text]')].map((e) => e.textContent).find((text) => text.includes('返回零')) ?? null"), {
      what: "the wide line's citation",
    });
    assert.equal(snippet, "wide 返回零，随后交给 engine::ru");
    await shoot("code-window-fit-dark-zh-CN");
    await useTheme("light");
    await shoot("code-window-fit-light-zh-CN");
    await useTheme("dark");

    // Dragged far past what fits, the drawer stops at the widest it draws, and that is what is stored.
    const storedBefore = await app.session.execute("return Number(localStorage.getItem('lanternfly-code-drawer-width'))");
    await app.session.execute(`
      const handle = document.querySelector('[data-testid=code-drawer-handle]');
      const box = handle.getBoundingClientRect();
      const x = box.left + 2, y = box.top + 40;
      handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, clientX: x, clientY: y, pointerId: 1 }));
      window.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: x - 2000, clientY: y, pointerId: 1 }));
      window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: x - 2000, clientY: y, pointerId: 1 }));`);
    const widths = () =>
      app.session.execute(`
        const drawer = document.querySelector('[data-testid=code-drawer]');
        return { stored: Number(localStorage.getItem('lanternfly-code-drawer-width')), shown: Number(drawer.getAttribute('data-width')), drawn: Math.round(drawer.getBoundingClientRect().width) };`);
    const settled = await waitFor(async () => {
      const now = await widths();
      return now.stored !== storedBefore && now.stored === now.shown ? now : undefined;
    }, { what: "the widest drawer stored" });
    assert.equal(settled.drawn, settled.stored, JSON.stringify(settled));
  });

  test("the knowledge palette searches the book's index", async () => {
    await app.session.switchTo(mainHandle);
    await app.session.execute(
      await bundleForPage(
        `import { createElement } from "react";
         import { createRoot } from "react-dom/client";
         import { initInterfaceLanguage } from ${sourceModule("src/i18n/index.ts")};
         import { QueryProvider } from ${sourceModule("src/components/query/index.ts")};
         import { KnowledgeSearch } from ${sourceModule("src/views/code/KnowledgeSearch.tsx")};
         import { LearningPath } from ${sourceModule("src/views/code/LearningPath.tsx")};
         const show = async (view, props) => {
           await initInterfaceLanguage();
           window.__shown?.unmount();
           const host = document.createElement("div");
           host.style.cssText = "position: fixed; inset: 0; z-index: 900; overflow: auto; background: var(--bg-page)";
           document.body.appendChild(host);
           window.__shown = createRoot(host);
           // Views read through the window's query cache, as under the application's root.
           window.__shown.render(createElement(QueryProvider, null, createElement(view, props)));
         };
         window.__showPalette = (bookPath) => show(KnowledgeSearch, {
           isOpen: true, bookPath, projectName: "engine", onClose() {}, onNavigateToCode() {}, onNavigateToChapter() {}, onNavigateToLearningStep() {},
         });
         window.__showLearningPath = (map) => show(LearningPath, {
           bookId: "${BOOK_ID}", projectName: "engine", projectMap: map, onNavigateToCode() {}, onNavigateToChapter() {}, onOpenProjectMap() {},
         });`,
        { plugins: [cssModules] },
      ),
    );
    await call("(book) => window.__showPalette(book)", bookPath);
    await waitFor(() => exists("[data-testid=knowledge-search-input]"), { what: "the palette" });
    await app.session.execute(`
      const input = document.querySelector('[data-testid=knowledge-search-input]');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setValue.call(input, 'run');
      input.dispatchEvent(new Event('input', { bubbles: true }));`);
    await waitFor(() => app.session.execute("return document.querySelectorAll('[data-testid=knowledge-search-item]').length > 0"), {
      what: "search results",
      timeoutMs: 20_000,
    });
    const categories = await app.session.execute("return [...document.querySelectorAll('[data-testid=knowledge-search-item]')].map((e) => e.dataset.category)");
    assert.ok(categories.includes("symbol"), categories.join());
    for (const theme of ["dark", "light"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await shoot(`knowledge-search-${theme}-zh-CN`);
    }
  });

  test("a Go program's largest file: the outline and the palette list its declarations as written", async () => {
    // The symbols bench's Go program: raw strings (one ending in a backslash), func-typed fields,
    // type groups. Everything after the backslash string is listed, and nothing is named "func".
    cpSync(join(process.cwd(), "bench/symbols/fixtures/go"), join(project, "tally"), { recursive: true });
    const largest = "tally/internal/render/table.go";
    const goBook = await call(
      `(project) => shell.invoke("save_book_outline_command", {
         sourcePath: project,
         meta: { id: "tally-book", title: "tally", sourcePath: project },
         outline: { bookTitle: "tally", summary: "", chapters: [
           { id: "ch-01", order: 1, title: "表格", summary: "", keyFiles: ["${largest}"] } ] },
         glossary: { terms: [] } })`,
      project,
    );
    // The book's symbol index, as its knowledge build leaves it; without book links (no chapter
    // cites the file yet) the palette offers the symbols of the index.
    await call(
      `(bookPath, sourcePath) => shell.invoke("rebuild_knowledge_index_command", { bookPath, sourcePath })`,
      goBook.bookPath,
      project,
    );
    rmSync(join(goBook.bookPath, "knowledge", "book-links.json"), { force: true });
    await app.session.switchTo(mainHandle);
    await call("(book) => window.__showPalette(book)", goBook.bookPath);
    await waitFor(() => exists("[data-testid=knowledge-search-input]"), { what: "the palette" });
    await app.session.execute(`
      const input = document.querySelector('[data-testid=knowledge-search-input]');
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setValue.call(input, 'style4');
      input.dispatchEvent(new Event('input', { bubbles: true }));`);
    const paletteSymbols = () =>
      app.session.execute("return [...document.querySelectorAll('[data-testid=knowledge-search-item][data-category=symbol]')].map((e) => e.textContent)");
    // style4 and style40 lie on either side of the raw string ending in a backslash.
    await waitFor(async () => (await paletteSymbols()).some((text) => text.includes("style40")), { what: "style40 in the palette", timeoutMs: 20_000 });
    const offered = await paletteSymbols();
    assert.ok(offered.some((text) => text.includes("style4") && !text.includes("style40")), offered.join(" | "));
    assert.ok(offered.every((text) => !/\bfunc\b/.test(text)), offered.join(" | "));
    for (const theme of ["dark", "light"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await shoot(`symbols-go-palette-${theme}-zh-CN`);
    }
    await app.session.execute("window.__shown?.unmount(); document.documentElement.setAttribute('data-theme', 'dark')");

    await call("(payload) => window.__LANTERNFLY__.event.emit('lanternfly:code-navigate', payload)", { bookId: BOOK_ID, sourcePath: project, filePath: largest, startLine: 25, endLine: 32 });
    await switchToLabel(codeLabel);
    await waitFor(async () => /table\.go/.test(await breadcrumb()), { what: "table.go to open", timeoutMs: 20_000 });
    await waitFor(
      // Radix tabs switch on the pointer going down.
      () =>
        app.session.execute(
          `const tab = [...document.querySelectorAll(".file-tree-tab")].find((e) => e.textContent.includes("符号大纲") && !e.disabled);
           if (!tab) return false;
           tab.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, pointerType: "mouse" }));
           tab.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
           tab.click();
           return tab.getAttribute("data-state") === "active";`,
        ),
      { what: "the outline tab", timeoutMs: 20_000 },
    );
    await waitFor(() => exists(".symbol-row"), { what: "the outline" });
    const outline = await app.session.execute(
      "return [...document.querySelectorAll('.symbol-row')].map((row) => row.querySelector('.symbol-name').textContent + ' ' + row.getAttribute('title').split(' ')[0])",
    );
    for (const expected of ["Table struct", "columnPrinter type", "Align type", "NewTable function", "Flush function", "style1 function", "style40 function", "style40Func type"]) {
      assert.ok(outline.includes(expected), `${expected} missing from ${outline.join(", ")}`);
    }
    assert.ok(outline.every((entry) => !entry.startsWith("func ")), outline.join(", "));
    await shoot("symbols-go-outline-dark-zh-CN");
    await useTheme("light");
    await shoot("symbols-go-outline-light-zh-CN");
    await useTheme("dark");
  });

  test("the learning path shows the steps of a map with stored progress", async () => {
    await app.session.switchTo(mainHandle);
    await app.session.execute(
      "localStorage.setItem(arguments[0], JSON.stringify({ bookId: arguments[1], completedStepIds: ['step-1', 'gone'], currentStepIndex: 1, revealedQuizIds: [], updatedAt: 'x' }))",
      `lanternfly-learning-progress-${BOOK_ID}`,
      BOOK_ID,
    );
    const map = {
      learningPath: [
        { id: "step-1", title: "入口与启动", kind: "entry", reason: "先看 main", chapterId: "ch-01", estimatedMinutes: 5 },
        {
          id: "step-2", title: "引擎循环", kind: "module", whyFirst: "循环是核心", afterReading: "知道一拍做什么", filePath: "src/engine.rs", startLine: 1, endLine: 6,
          codeSnippet: "pub fn run() {\n    let mut ticks = 0;\n}", keyConcepts: ["节拍", "循环"], quiz: [{ question: "run 何时结束？", answer: "ticks 到 3 时。" }], nextPreview: "存储",
        },
        { id: "step-3", title: "存储", kind: "module", filePath: "src/store.rs", startLine: 1, endLine: 4 },
      ],
    };
    await call("(map) => window.__showLearningPath(map)", map);
    await waitFor(() => exists("[data-testid=learning-step-card]"), { what: "the learning path" });
    // One of three current steps is completed; the stored id of a step the path lost does not count.
    await waitFor(async () => (await app.session.execute("return document.querySelector('[data-testid=learning-path-percent]').textContent")) === "33%", {
      what: "33% completed",
    });
    assert.match(await app.session.execute("return document.querySelector('[data-testid=learning-step-card]').textContent"), /引擎循环/);
    for (const theme of ["dark", "light"]) {
      await app.session.execute("document.documentElement.setAttribute('data-theme', arguments[0])", theme);
      await shoot(`learning-path-${theme}-zh-CN`);
    }
  });
});
