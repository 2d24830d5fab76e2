// Book runs in the main window against the real back end and the stand-in model, in one launch.
// A full-book run requested from a second window runs in the main window, once: the reader window
// raises the request event, the main window's pipeline provider writes the book, and repeated
// requests during the run are refused as busy. Then a book over a tree shaped like a real C project
// (a 10,000-line first key file, vendored sources under deps/, prototypes above a struct, functions,
// a README) is written from its workspace: every saved citation keeps its lines or becomes its whole
// declaration, each chapter prompt's coverage note names exactly the files the prompt carries, the
// reader links exactly the markers the back end counts, the source pane and the code window show
// the cited lines of the big file. Pictures in both themes go to test-results/c-project-road/.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, repoRoot } from "./support/app.mjs";
import { recordConsole, withWindowConsoles } from "./support/console.mjs";
import { inPage } from "./support/page.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { driving, highlightedRowsInView, switchToLabel, useTheme } from "./support/driving.mjs";
import { savePicture } from "./support/screens.mjs";
import { BIG_FILE, makeCProject, networkingFunction, PROTOTYPES_AND_STRUCT_HEAD, rangeText, README_HEAD, STRUCT_CLIENT, vendoredFunction } from "./support/cProject.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, userPromptOf } from "../src/testing/bookAnswers.mjs";

describe("book runs in the main window", { timeout: 360_000 }, () => {
  let app;
  let server;
  let mainHandle;

  before(async () => {
    server = await startModelServer();
    // A keyless local provider in the settings file: no keyring is involved in this road.
    const home = mkdtempSync(join(tmpdir(), "lanternfly-e2e-"));
    mkdirSync(join(home, "config", "com.lanternfly.app"), { recursive: true });
    const provider = { apiKey: "", baseUrl: `${server.origin}/v1`, customModels: [], model: "stand-in-chat", providerId: "custom" };
    writeFileSync(
      join(home, "config", "com.lanternfly.app", "settings.json"),
      JSON.stringify({ llm_config: { activeProviderId: "custom", providers: { custom: provider } } }),
    );
    app = await launchApp({ home });
    mainHandle = (await app.session.windowHandles())[0];
    await recordConsole(app.session);
  });

  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test("the reader window's request starts exactly one run in the main window", async () => {
    const source = join(app.home, "project");
    mkdirSync(join(source, "src"), { recursive: true });
    writeFileSync(join(source, "src", "main.rs"), Array.from({ length: 20 }, (_, i) => `fn step_${i}() {}`).join("\n") + "\n");

    const pageModules = await bundleForPage(
      `import { saveBookOutline } from ${sourceModule("src/lib/backendClient.ts")};
       import { openReaderWindow, requestRunFullBook } from ${sourceModule("src/lib/windows/index.ts")};
       window.__road = { saveBookOutline, openReaderWindow, requestRunFullBook };`,
    );
    await app.session.execute(pageModules);
    const chapters = [1, 2].map((order) => ({ id: `c${order}`, order, title: `Part ${order}`, summary: "S", keyFiles: ["src/main.rs"] }));
    const meta = { id: "road-book", title: "Road", projectName: "project", sourcePath: source, sourceHash: "h", version: 1, status: "draft", chapterCount: 2, completedChapterCount: 0 };
    const saved = await inPage(
      app.session,
      "(source, meta, outline) => window.__road.saveBookOutline(source, meta, outline, { terms: [] })",
      source,
      meta,
      { bookTitle: "Road", summary: "S", chapters },
    );
    assert.ok(saved.value?.bookPath, JSON.stringify(saved));
    const summary = { ...meta, updatedAt: "", bookPath: saved.value.bookPath };

    // The first chapter's answer waits, so requests raised during the run meet a busy provider.
    const answer = bookResponder();
    server.respond("chat", (request) => {
      const reply = answer(request);
      return bookStepOf(request) === "chapter" && userPromptOf(request).includes("【当前章节】第 1 章") ? { ...reply, delayMs: 4000 } : reply;
    });

    assert.deepEqual(await inPage(app.session, "(book) => window.__road.openReaderWindow(book)", summary), { value: null });
    let readerHandle;
    await waitFor(async () => {
      for (const handle of await app.session.windowHandles()) {
        if (handle === mainHandle) continue;
        await app.session.switchTo(handle);
        if ((await app.session.execute("return window.__LANTERNFLY__?.window.currentLabel")) === "reader-road-book") readerHandle = handle;
      }
      return readerHandle !== undefined;
    }, { what: "the reader window" });
    await app.session.switchTo(readerHandle);
    await waitFor(() => app.session.execute("return document.readyState === 'complete'"), { what: "the reader page" });
    await app.session.execute(pageModules);
    await recordConsole(app.session);

    assert.deepEqual(await inPage(app.session, "(book) => window.__road.requestRunFullBook(book)", summary), { value: null });
    await server.requestsReceived(1, 30_000).catch(async (error) => {
      throw await withWindowConsoles(app.session, error, { main: mainHandle, reader: readerHandle });
    });
    // The main window's banner shows the run it received.
    await app.session.switchTo(mainHandle);
    const banner = await waitFor(
      () => app.session.execute("return document.querySelector('.global-pipeline-banner')?.textContent ?? ''"),
      { timeoutMs: 10_000, what: "the run banner in the main window" },
    );
    assert.match(banner, /Road/);
    await app.session.switchTo(readerHandle);
    for (let i = 0; i < 2; i++) {
      assert.deepEqual(await inPage(app.session, "(book) => window.__road.requestRunFullBook(book)", summary), { value: null });
    }

    // The run records its phase, then the book's status: wait for both before reading them.
    const statePath = join(summary.bookPath, "state.json");
    const metaPath = join(summary.bookPath, "meta.json");
    const recorded = (path) => (existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : {});
    await waitFor(() => recorded(statePath).phase === "done" && recorded(metaPath).status !== "generating", {
      timeoutMs: 90_000,
      what: "the run to finish",
    });
    const steps = server.requests.map(bookStepOf).filter((step) => step !== "projectMap");
    assert.deepEqual(steps, ["chapter", "polish", "chapter", "polish", "frontmatter"]);
    assert.equal(recorded(metaPath).status, "completed");
    assert.ok(existsSync(join(summary.bookPath, "full-book.md")));
    await app.session.switchTo(mainHandle);
  });
  describe("a book over a tree shaped like a real C project", () => {
    const BOOK_ID = "c-project-book";
    const SHOTS = join(repoRoot, "test-results", "c-project-road");
    // What the stand-in model cites in each chapter, and the marker text saving keeps for it: the
    // prototypes above the struct stay, most of a function or struct becomes the whole declaration,
    // README lines stay (Markdown has no declarations), a start of 0 becomes 1. The last two of the
    // first chapter are no markers in the one grammar: they stay text and are never linked.
    const networking = networkingFunction(2);
    const lapi = vendoredFunction(2);
    const CITED = {
      "ch-server": [
        [rangeText(PROTOTYPES_AND_STRUCT_HEAD), rangeText(PROTOTYPES_AND_STRUCT_HEAD)],
        [`src/networking.c:${networking.startLine + 1}-${networking.endLine - 1}`, rangeText(networking)],
        [rangeText(README_HEAD), rangeText(README_HEAD)],
        ["././README.md:+3", "././README.md:+3"],
        ["README.md:6", "README.md:6"],
        [`${BIG_FILE}:${STRUCT_CLIENT.startLine + 1}-${STRUCT_CLIENT.endLine}`, rangeText(STRUCT_CLIENT)],
        ["src/networking.c", "src/networking.c"],
        ["src/networking.c:line10-line20", "src/networking.c:line10-line20"],
      ],
      "ch-vendored": [
        [`deps/lua/src/lapi.c:${lapi.startLine + 1}-${lapi.endLine}`, rangeText(lapi)],
        ["deps/hiredis/hiredis.c:7", "deps/hiredis/hiredis.c:7"],
        ["README.md:0-5", "README.md:1-5"],
      ],
    };
    const CHAPTERS = [
      { id: "ch-server", order: 1, title: "服务器与客户端", summary: "事件循环与客户端结构", keyFiles: [BIG_FILE, "src/networking.c", "deps/lua/src/lapi.c", "README.md"] },
      { id: "ch-vendored", order: 2, title: "内置的 Lua 与 hiredis", summary: "deps/ 下的第三方源码", keyFiles: ["deps/lua/src/lapi.c", "deps/hiredis/hiredis.c", "README.md"] },
    ];
    // A chapter that names each citation twice, in its opening and in its body, among Markdown.
    const chapterWithMarkdown = (title, citations) => {
      const facts = citations.map((citation) => `[FACT:${citation}]`).join(" ");
      return [
        `**${title}** opens with the \`client\` struct and the files this part of the server reads. ${facts}`,
        "## How it works",
        `The body walks through \`processInput\` *one step at a time*, with the reasons each step exists. ${facts}`,
        `${title} closes by pointing at what the next chapter builds on top of this one.`,
      ].join("\n\n");
    };
    // The texts that open the coverage note's sentences, as the back end writes them.
    const WHOLE_NOTE = "本章源码材料为 keyFiles 完整内容（每行附带绝对行号 L{num}: ）。";
    const NOTE_LISTS = {
      sliced: "以下文件采用「文件头 + 符号骨架大纲 + 核心数据结构与主干函数」精选切片（每行附带绝对行号 L{num}: ）：",
      whole: "以下文件为完整内容（每行附带绝对行号 L{num}: ）：",
      omitted: "以下文件超出本章源码 Token 预算，未提供源码：",
    };

    let project;
    let bookPath;
    let readerHandle;
    const s = () => app.session;
    const { exec, text, texts, exists, click, clickText, waitText } = driving(s);
    const shownSection = () => exec("return document.querySelector('article[data-section-id]')?.getAttribute('data-section-id') ?? null");
    const shot = (name) => savePicture(s(), join(SHOTS, `${name}.png`));
    const shotBothThemes = async (view) => {
      for (const theme of ["dark", "light"]) {
        await useTheme(s(), theme);
        await shot(`${view}-${theme}-zh-CN`);
      }
      await useTheme(s(), "dark");
    };
    const call = async (body, ...args) => {
      const answer = await inPage(s(), body, ...args);
      assert.ok(!("error" in answer), answer.error);
      return answer.value;
    };
    const label = ({ path, startLine, endLine }) => `📎 ${path}:${startLine}${endLine !== startLine ? `-${endLine}` : ""}`;
    // A chapter's file is named by its order: "01-….md".
    const savedChapter = (id) => {
      const folder = join(bookPath, "chapters");
      const order = String(CHAPTERS.find((chapter) => chapter.id === id).order).padStart(2, "0");
      const name = readdirSync(folder).find((file) => file.startsWith(`${order}-`));
      assert.ok(name, `chapter ${id} among ${readdirSync(folder).join(", ")}`);
      return readFileSync(join(folder, name), "utf8");
    };
    // The link to `range` in the reader's article, marked so that the driver can find it.
    const markLink = (range) =>
      waitFor(
        () =>
          exec(
            `const link = [...document.querySelectorAll("article button.fact-link")].find((button) => button.textContent.trim() === arguments[0]);
             if (!link) return false;
             document.querySelectorAll("[data-road-link]").forEach((other) => other.removeAttribute("data-road-link"));
             link.setAttribute("data-road-link", "");
             link.scrollIntoView({ block: "center" });
             return true;`,
            label(range),
          ),
        { what: `the link ${label(range)}` },
      );

    before(async () => {
      mkdirSync(SHOTS, { recursive: true });
      project = makeCProject("lanternfly-c-project-");
      await s().switchTo(mainHandle);
      const saved = await call(
        `(project, chapters) => shell.invoke("save_book_outline_command", {
           sourcePath: project,
           meta: { id: "${BOOK_ID}", title: "tinyserver 源码导读", projectName: "tinyserver", sourcePath: project, bookLanguage: "zh-CN", status: "draft" },
           outline: { bookTitle: "tinyserver 源码导读", summary: "一个小型数据服务器。", chapters },
           glossary: { terms: [] } })`,
        project,
        CHAPTERS,
      );
      bookPath = saved.bookPath;
      // The shelf, in Chinese and without the first-start guide: the page reads both choices when it starts. The old page carries a mark until the new one
      // replaces it (its own shelf may list the book too); a start that missed the stored choices
      // (the first-start guide shows) is started again.
      const started = async () => {
        await exec("localStorage.setItem('lnf_ui_language', 'zh-CN'); localStorage.setItem('lnf_onboarding_completed_v1', 'true');");
        await waitFor(() => exec("return localStorage.getItem('lnf_onboarding_completed_v1') === 'true'"), { what: "the stored choices" });
        await exec("window.__restarting = true; location.reload();");
        await waitFor(
          () => exec("return window.__restarting === undefined && document.readyState === 'complete' && document.querySelector(arguments[0]) !== null", `[data-book-id="${BOOK_ID}"] .book-read-button`),
          { what: "the book on the shelf of the page started again", timeoutMs: 30_000 },
        );
        return !(await exists(".onboarding-modal")) && (await exec("return localStorage.getItem('lnf_ui_language')")) === "zh-CN";
      };
      await waitFor(started, { what: "the page started in Chinese without the first-start guide", timeoutMs: 120_000 });
      await recordConsole(s());
    });

    after(() => {
      if (project) rmSync(project, { recursive: true, force: true });
    });

    test("the book is written from its workspace", async () => {
      server.reset();
      const answers = bookResponder();
      server.respond("chat", (request) => {
        if (bookStepOf(request) !== "chapter") return answers(request);
        const chapter = CHAPTERS.find((entry) => userPromptOf(request).includes(`【当前章节】第 ${entry.order} 章`));
        return { kind: "text", text: chapterWithMarkdown(chapter.title, CITED[chapter.id].map(([cited]) => cited)) };
      });
      await click(`[data-book-id="${BOOK_ID}"] .book-read-button`);
      await waitText("[data-testid=workspace-title]", /tinyserver 源码导读/, "the book's workspace");
      await waitFor(() => exec("return document.querySelector('[data-testid=run-full]')?.disabled === false"), { what: "the run button", timeoutMs: 30_000 });
      await click("[data-testid=run-full]");
      await waitFor(() => JSON.parse(readFileSync(join(bookPath, "meta.json"), "utf8")).status === "completed", { what: "the finished book", timeoutMs: 120_000 });
      await waitText("[data-testid=chapter-progress-count]", /2 \/ 2/, "both chapters in the workspace");
      const steps = server.requests.map(bookStepOf).filter((step) => step !== "projectMap");
      assert.deepEqual(steps, ["chapter", "polish", "chapter", "polish", "frontmatter"], "no repair pass: every citation is valid");
      await shotBothThemes("workspace");
    });

    test("the knowledge palette lists a range cited twice once, as text, and closes with Escape from its input", async () => {
      await s().switchTo(mainHandle);
      await clickText("检索", "[data-testid=book-workspace] button");
      const inputFocused = () => exec("return document.activeElement?.getAttribute('data-testid') === 'knowledge-search-input'");
      await waitFor(inputFocused, { what: "the palette's input to take the focus" });
      const input = await s().find("[data-testid=knowledge-search-input]");
      await s().command("POST", `/element/${input}/value`, { text: "README" });
      const listed = await waitFor(async () => {
        const found = await texts("[data-testid=knowledge-search-item][data-category=fact]");
        return found.length > 0 ? found : false;
      }, { what: "the facts found", timeoutMs: 20_000 });
      // The first chapter cites README.md:1-3 in two paragraphs: two facts at one place.
      assert.equal(listed.filter((item) => item.includes("README.md:L1-L3")).length, 1, listed.join(" | "));
      // Text, not Markdown, nor the markers of the paragraph's other citations.
      assert.ok(listed.every((item) => !/\*\*|`|\[FACT/i.test(item)), listed.join(" | "));
      await shotBothThemes("knowledge-palette");
      assert.equal(await inputFocused(), true);
      await s().command("POST", `/element/${input}/value`, { text: "\uE00C" });
      await waitFor(async () => !(await exists("[data-testid=knowledge-search]")), { what: "the palette to close on Escape" });
    });

    test("every saved citation keeps its cited lines or covers its whole declaration", () => {
      for (const chapter of CHAPTERS) {
        const markers = [...savedChapter(chapter.id).matchAll(/\[FACT:([^\]]*)\]/g)].map((match) => match[1]);
        const kept = CITED[chapter.id].map(([, saved]) => saved);
        assert.deepEqual(markers, [...kept, ...kept], chapter.id);
      }
    });

    test("each chapter prompt's coverage note names exactly the files the prompt carries", () => {
      const prompts = server.requests.filter((request) => bookStepOf(request) === "chapter").map(userPromptOf);
      assert.equal(prompts.length, CHAPTERS.length);
      const expected = {
        "ch-server": { sliced: [BIG_FILE], whole: ["src/networking.c", "deps/lua/src/lapi.c", "README.md"], omitted: [] },
        "ch-vendored": { sliced: [], whole: ["deps/lua/src/lapi.c", "deps/hiredis/hiredis.c", "README.md"], omitted: [] },
      };
      CHAPTERS.forEach((chapter, index) => {
        const prompt = prompts[index];
        // What the note says, sentence by sentence.
        const named = { sliced: [], whole: [], omitted: [] };
        for (const line of prompt.split("\n")) {
          for (const [kind, opening] of Object.entries(NOTE_LISTS)) if (line.startsWith(opening)) named[kind] = line.slice(opening.length).split(", ");
        }
        if (prompt.includes(WHOLE_NOTE)) named.whole = [...chapter.keyFiles];
        // What the material holds: a whole file's block is numbered from 1 to its end, a sliced
        // one opens with its head, an omitted one is a header with the omission note.
        const carried = { sliced: [], whole: [], omitted: [] };
        for (const [, path, range] of prompt.matchAll(/^### File: (\S+) \((head )?1-\d+\)$/gm)) carried[range ? "sliced" : "whole"].push(path);
        for (const [, path] of prompt.matchAll(/^### File: (\S+)\n> 已省略/gm)) carried.omitted.push(path);
        assert.deepEqual(named, carried, `${chapter.id}: the note against the material`);
        assert.deepEqual(carried, expected[chapter.id], `${chapter.id}: every key file gets material`);
      });
    });

    test("the reader links exactly the markers the back end counts", async () => {
      await s().switchTo(mainHandle);
      await clickText("新窗口阅读", "[data-testid=book-workspace] button");
      readerHandle = await switchToLabel(s(), `reader-${BOOK_ID}`, 30_000);
      await recordConsole(s());
      const facts = JSON.parse(readFileSync(join(bookPath, "knowledge", "fact-map.json"), "utf8")).facts;
      for (const chapter of CHAPTERS) {
        await click(`.reader-toc [data-section-id="${chapter.id}"]`);
        await waitFor(async () => (await shownSection()) === chapter.id, { what: chapter.id, timeoutMs: 30_000 });
        const counted = await call(
          "(sourcePath, chapterMarkdown) => shell.invoke('validate_chapter_facts_command', { sourcePath, chapterMarkdown })",
          project,
          savedChapter(chapter.id),
        );
        assert.deepEqual(counted.invalid, [], chapter.id);
        const expected = counted.valid.map(label);
        const linked = await waitFor(async () => {
          const found = await texts("article button.fact-link");
          return found.length >= expected.length ? found : false;
        }, { what: `the links of ${chapter.id}` });
        assert.deepEqual(linked, expected, `${chapter.id}: links against the back end's markers`);
        const indexed = facts.filter((fact) => fact.chapterId === chapter.id).map((fact) => label({ path: fact.filePath, startLine: fact.startLine, endLine: fact.endLine }));
        assert.deepEqual(indexed, expected, `${chapter.id}: the knowledge index against the back end's markers`);
        // The credibility line counts each cited range once.
        const distinct = new Set(expected).size;
        assert.match(await text(".chapter-credibility-bar"), new RegExp(`本章 ${distinct} 处物理行号锚定`), chapter.id);
      }
      // The texts that are no markers stay text.
      await click('.reader-toc [data-section-id="ch-server"]');
      await waitFor(async () => (await shownSection()) === "ch-server", { what: "the first chapter" });
      assert.match(await text("article"), /\[FACT:src\/networking\.c\]/);
    });

    test("a citation of prototypes above a struct deep in the big file shows its lines in the source pane", async () => {
      await markLink(PROTOTYPES_AND_STRUCT_HEAD);
      await click("[data-road-link]");
      await waitText("[data-testid=source-label]", new RegExp(`^${rangeText(PROTOTYPES_AND_STRUCT_HEAD)}$`), "the source pane at the citation");
      const cited = Array.from({ length: PROTOTYPES_AND_STRUCT_HEAD.endLine - PROTOTYPES_AND_STRUCT_HEAD.startLine + 1 }, (_, index) => PROTOTYPES_AND_STRUCT_HEAD.startLine + index);
      const seen = await waitFor(async () => {
        const rows = await highlightedRowsInView(s(), "[data-testid=source-pane]");
        return rows?.length === cited.length ? rows : false;
      }, { what: "every cited row in view", timeoutMs: 30_000 }).catch(async (error) => {
        throw new Error(`${error.message}; rows in view: ${JSON.stringify(await highlightedRowsInView(s(), "[data-testid=source-pane]"))}`);
      });
      assert.deepEqual(seen, cited);
      await shotBothThemes("reader-source-pane");
    });

    test("the code window opened from a citation of the big file shows its first screen at once", async () => {
      await markLink(STRUCT_CLIENT);
      await s().clickWith(await s().find("[data-road-link]"), "\uE009");
      await switchToLabel(s(), `code-${BOOK_ID}`, 30_000);
      const cited = Array.from({ length: STRUCT_CLIENT.endLine - STRUCT_CLIENT.startLine + 1 }, (_, index) => STRUCT_CLIENT.startLine + index);
      const seen = await waitFor(async () => {
        const rows = await highlightedRowsInView(s(), "[data-testid=code-window]");
        return rows?.length === cited.length ? rows : false;
      }, { what: "the struct's rows in view in the code window", timeoutMs: 30_000 });
      assert.deepEqual(seen, cited);
      assert.match(await text("[data-testid=code-breadcrumb]"), /src\/server\.c/);
      // Only the file's first block of rows and the block holding the cited lines are built; the
      // rest wait as boxes of the right height until they come near.
      const built = await exec("return [...document.querySelectorAll('[data-testid=code-window] .source-line')].map((row) => Number(row.dataset.line))");
      assert.ok(built.length <= 400, `${built.length} rows built`);
      assert.ok(built.includes(1) && built.includes(STRUCT_CLIENT.startLine), "the first rows and the cited ones are built");
      assert.ok(await exists("[data-testid=code-window] .source-block-pending"), "the rest of the file waits");
      await shotBothThemes("code-window");
      await s().command("DELETE", "/window");
      await s().switchTo(readerHandle);
    });
  });
});
