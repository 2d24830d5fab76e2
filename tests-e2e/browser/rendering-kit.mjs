// The shared rendering components in headless Chromium, with their data from the real back end:
// a hostile chapter stays inert, diagrams draw in both themes and fall back when broken, an upward
// selection reports its lines in order, a citation's lines are read once for two hovers, and the
// tree, preview and credibility check work over a fixture source tree, and the book workspace's
// knowledge palette lists a place once, as text, and closes on Escape. Screenshots of every view, in
// both themes, go to test-results/rendering-kit/. Prints a summary and exits non-zero when any check
// fails.

import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, CHROMIUM_FLAGS, installShell, realBackend, root, serveKit } from "./kitSupport.mjs";

const artifacts = join(root, "test-results", "rendering-kit");
const results = [];
function check(name, ok, detail = "") {
  results.push({ name, ok, detail });
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ` — ${detail}` : ""}`);
}

// A book in the back end's data folder with a knowledge index: chapter 1 cites src/loop.rs:3-9 in two
// paragraphs (two facts at one place) and its title and snippets hold Markdown.
function writePaletteBook(dataDirectory) {
  const book = join(dataDirectory, "books", "demo", "palette-book");
  mkdirSync(join(book, "knowledge"), { recursive: true });
  const chapterTitle = "The `dispatch` loop";
  const fact = (id, startLine, endLine, contextSnippet) => ({ id, chapterId: "c1", chapterTitle, filePath: "src/loop.rs", startLine, endLine, paragraphId: `c1#block-${id}`, contextSnippet });
  const files = {
    "meta.json": { id: "palette-book", title: "Palette Book", projectName: "demo", chapterCount: 1, status: "completed" },
    "outline.json": { chapters: [{ id: "c1", order: 1, title: chapterTitle, summary: "How `dispatch` hands out work", keyFiles: ["src/loop.rs"] }] },
    // Names from code that Markdown would mangle, and a match inside a name.
    "knowledge/book-links.json": {
      links: [
        { filePath: "pkg/__init__.py", name: "__init__", kind: "function", startLine: 1, endLine: 4, chapterIds: ["c1"], factIds: [] },
        { filePath: "zod/array.ts", name: "$ZodArrayInternals", kind: "interface", startLine: 3, endLine: 20, chapterIds: ["c1"], factIds: [] },
        { filePath: "src/loop.rs", name: "dispatch_next", kind: "function", startLine: 3, endLine: 9, chapterIds: ["c1"], factIds: [] },
      ],
    },
    "knowledge/fact-map.json": {
      facts: [
        fact("c1-fact-1", 3, 9, "The `dispatch` loop **runs** each handler in turn. [FACT:src/loop.rs:12-20] [FACT:src/lo"),
        fact("c1-fact-2", 3, 9, "Each *dispatch* pass ends when the queue is empty.<br/>"),
        fact("c1-fact-3", 12, 20, "A failed `dispatch` is retried once."),
      ],
    },
  };
  for (const [name, value] of Object.entries(files)) writeFileSync(join(book, name), JSON.stringify(value));
  return book;
}

// A git project whose book was written from its first commit; a second commit then edits a line
// that chapter 2 cites (from a file that is not one of its key files).
async function writeChangedGitBook(backend) {
  const tree = join(backend.tree, "..", "git-project");
  mkdirSync(join(tree, "src"), { recursive: true });
  const server = "int serve(int port) {\n  return port + 1;\n}\n";
  writeFileSync(join(tree, "src", "server.c"), server);
  writeFileSync(join(tree, "src", "dict.c"), "int dictSdsKeyCompare(const char *a, const char *b) {\n  return a == b;\n}\n");
  const git = (...args) => execFileSync("git", ["-c", "user.name=Kit", "-c", "user.email=kit@test.invalid", "-c", "commit.gpgsign=false", ...args], { cwd: tree, stdio: "pipe", env: { ...process.env, GIT_CONFIG_NOSYSTEM: "1", HOME: tree } });
  git("init", "-q");
  git("add", "-A");
  git("commit", "-q", "-m", "first");
  const scan = await backend.invoke("scan_project_command", { sourcePath: tree });
  const chapters = [
    { id: "ch-01", order: 1, title: "Serving", summary: "serve", keyFiles: ["src/server.c"] },
    { id: "ch-02", order: 2, title: "Read `dictSdsKeyCompare`", summary: "dict", keyFiles: ["src/dict.c"] },
  ];
  const { bookPath } = await backend.invoke("save_book_outline_command", {
    sourcePath: tree,
    meta: { id: "git-book", title: "Git project", projectName: "git-project", sourcePath: tree, sourceHash: scan.sourceHash, status: "completed", chapterCount: 2 },
    outline: { bookTitle: "Git project", summary: "S", chapters },
    glossary: { terms: [] },
  });
  await backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-01", order: 1, title: "Serving", content: "The server adds one to its port. [FACT:src/server.c:1-2]" });
  await backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-02", order: 2, title: "Read `dictSdsKeyCompare`", content: "Keys compare by pointer. [FACT:src/dict.c:1-2] Callers start at the server. [FACT:src/server.c:2]" });
  await backend.invoke("rebuild_knowledge_index_command", { bookPath, sourcePath: tree });
  writeFileSync(join(tree, "src", "server.c"), server.replace("port + 1", "port + 2"));
  git("commit", "-q", "-am", "serve on the next port");
  return { bookPath, bookId: "git-book" };
}

const backend = realBackend();
let kit;
let browser;
try {
  kit = await serveKit();
  mkdirSync(artifacts, { recursive: true });
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const opened = await installShell(context, backend);
  const page = await context.newPage();
  const pageErrors = [];
  const dialogs = [];
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  const url = (query) => `${kit.base}?${new URLSearchParams(query)}`;
  const shot = (name, theme) => page.screenshot({ path: join(artifacts, `${name}-${theme}-en-US.png`), fullPage: false });
  const setTheme = (theme) => page.evaluate((value) => localStorage.setItem("lanternfly-theme", value), theme);
  const events = () => page.evaluate(() => window.__kitEvents);
  // A citation's popover is settled once it is shown and no longer reading: a read its hover
  // started has been answered, and so recorded.
  const popoverSettled = () =>
    page.waitForFunction(() => document.querySelector(".fact-hover-popover") !== null && document.querySelector(".fact-hover-popover .fact-hover-loading") === null, null, { timeout: 15000 });
  const popoverClosed = () => page.locator(".fact-hover-popover").waitFor({ state: "detached", timeout: 15000 });
  // Views pictured in one theme are pictured again in the other at the end, each reloaded in that
  // theme and brought back to the state of its first picture.
  const otherTheme = [];
  const shotBoth = async (name, theme, query, prepare) => {
    await shot(name, theme);
    otherTheme.push({ name, theme: theme === "dark" ? "light" : "dark", query, prepare });
  };

  // 1. The hostile chapter, with a real source tree behind it so a script could reach commands.
  await page.goto(url({ scene: "chapter", file: "hostile", source: backend.tree }));
  await page.locator(".markdown-render").waitFor();
  await page.locator(".mermaid-wrapper svg, .mermaid-fallback").first().waitFor({ timeout: 30000 });
  // Whatever the hostile text could start (a diagram's script, an image's error handler) must not
  // have run: only a window of time shows that.
  await page.waitForTimeout(800);
  for (const selector of ["#user-content-raw-link", ".markdown-render details", ".markdown-render div", ".mermaid-wrapper"]) {
    const target = page.locator(selector).first();
    if (await target.count()) await target.click({ force: true, timeout: 2000 }).catch(() => {});
  }
  await page.locator(".markdown-render").hover();
  // As above: a hover handler or a navigation that must not happen.
  await page.waitForTimeout(400);
  const hostile = await page.evaluate(() => ({
    ran: window.__hostileRan ?? null,
    mermaid: typeof window.__hostileMermaid,
    scripts: document.querySelectorAll(".markdown-render script, .markdown-render iframe, .markdown-render object, .markdown-render meta, .markdown-render form").length,
    handlers: [...document.querySelectorAll(".markdown-render *")].flatMap((e) => [...e.attributes].filter((a) => /^on/i.test(a.name)).map((a) => a.name)),
    scriptUrls: /javascript:|vbscript:/i.test(document.querySelector(".markdown-render").innerHTML),
    literalUnconfined: ["[FACT:/etc/passwd:1-3]", "[FACT:~/.ssh/id_rsa:1]", "[FACT:src/../../secret.txt:1-2]"].every((t) => document.body.textContent.includes(t)),
    bodyVisible: getComputedStyle(document.body).display !== "none",
    location: location.href,
  }));
  check("hostile chapter: no script ran (page flag unset)", hostile.ran === null, JSON.stringify(hostile.ran));
  check("hostile chapter: no executable element or handler left", hostile.scripts === 0 && hostile.handlers.length === 0 && !hostile.scriptUrls, JSON.stringify(hostile.handlers));
  check("hostile chapter: no command was called and no dialog or navigation happened", backend.calls.length === 0 && dialogs.length === 0 && hostile.location.includes("scene=chapter"), JSON.stringify(backend.calls.map((c) => c.command)));
  check("hostile chapter: absolute, home, drive and .. citations stay plain text", hostile.literalUnconfined);
  check("hostile chapter: its style element cannot hide the page", hostile.bodyVisible);
  await shotBoth("hostile-chapter", "dark", { scene: "chapter", file: "hostile", source: backend.tree }, async () => {
    await page.locator(".mermaid-wrapper svg, .mermaid-fallback").first().waitFor({ timeout: 30000 });
  });
  // Hovering every citation reads only the confined one.
  for (const link of await page.locator("button.fact-link").all()) {
    await page.mouse.move(5, 5);
    await popoverClosed();
    await link.hover();
    await popoverSettled();
  }
  await page.mouse.move(5, 5);
  await popoverClosed();
  const readPaths = [...new Set(backend.calls.map((c) => c.args?.filePath))];
  check("hostile chapter: hovering citations reads only paths inside the tree", readPaths.every((p) => p === "src/lib.rs"), JSON.stringify(readPaths));

  // 2. Hover snippet through the real back end, read once for two hovers.
  backend.calls.length = 0;
  await page.goto(url({ scene: "chapter", file: "safe", source: backend.tree }));
  const citation = page.getByRole("button", { name: "📎 src/lib.rs:1-3" }).first();
  await citation.waitFor();
  await citation.hover();
  await page.locator(".fact-hover-popover .fact-hover-code-html, .fact-hover-popover .fact-hover-pre").first().waitFor({ timeout: 15000 });
  const popover = await page.locator(".fact-hover-popover").textContent();
  await shotBoth("fact-hover", "dark", { scene: "chapter", file: "safe", source: backend.tree }, async () => {
    await page.getByRole("button", { name: "📎 src/lib.rs:1-3" }).first().hover();
    await page.locator(".fact-hover-popover .fact-hover-code-html, .fact-hover-popover .fact-hover-pre").first().waitFor({ timeout: 15000 });
  });
  await page.mouse.move(5, 5);
  await popoverClosed();
  await citation.hover();
  await popoverSettled();
  const snippetReads = backend.calls.filter((c) => c.command === "read_source_snippet_command").length;
  check("hover shows the cited lines from the real back end", popover.includes("pub fn greet") && popover.includes("src/lib.rs:1-3"), popover.slice(0, 120));
  check("two hovers read the snippet once", snippetReads === 1, `reads: ${snippetReads}`);
  await page.mouse.move(5, 5);
  await page.getByRole("link", { name: "the docs" }).click();
  check("an outside link goes to the system opener, the page stays", opened.includes("https://example.org/docs") && page.url().includes("scene=chapter"), JSON.stringify(opened));
  await page.getByRole("button", { name: "📎 src/lib.rs:1-3" }).first().click();
  check("a citation click reports its marker", (await events()).some((e) => e.factClick?.path === "src/lib.rs" && e.factClick.startLine === 1 && e.factClick.endLine === 3));
  await page.locator(".credibility-check-button").click();
  await page.locator(".credibility-score").waitFor({ timeout: 20000 });
  check("the spot check verifies the fixture's citations", (await page.locator(".credibility-score").textContent()).includes("100%"), await page.locator(".credibility-score").textContent());
  await shotBoth("chapter", "dark", { scene: "chapter", file: "safe", source: backend.tree }, async () => {
    await page.locator(".credibility-check-button").click();
    await page.locator(".credibility-score").waitFor({ timeout: 20000 });
  });

  // 3. Diagrams in both themes, the fallback, and the lightbox.
  for (const theme of ["dark", "light"]) {
    await setTheme(theme);
    await page.goto(url({ scene: "diagrams" }));
    await page.locator('[data-testid="good"] .mermaid-wrapper svg').waitFor({ timeout: 30000 });
    await page.locator('[data-testid="broken"] .mermaid-fallback-book').waitFor({ timeout: 30000 });
    const drawn = await page.evaluate(() => {
      const svg = document.querySelector('[data-testid="good"] svg');
      const node = svg.querySelector(".node rect, .node polygon, .node path");
      return { fill: node ? getComputedStyle(node).fill : "", labels: svg.textContent, scripts: svg.querySelectorAll("script").length };
    });
    // Node fill is the theme's mainBkg: #1e293b dark, #eff6ff light.
    const expected = theme === "dark" ? "rgb(30, 41, 59)" : "rgb(239, 246, 255)";
    check(`${theme}: the diagram draws in the theme's colours with its labels`, drawn.fill === expected && drawn.labels.includes("Reader (UI)") && drawn.scripts === 0, JSON.stringify(drawn).slice(0, 160));
    const sequence = await page.locator('[data-testid="sequence"] .mermaid-wrapper-project-map-compact svg').count();
    check(`${theme}: a sequence diagram draws in the compact project-map variant`, sequence === 1);
    await page.locator('[data-testid="broken"] summary').click();
    const fallback = await page.locator('[data-testid="broken"] .mermaid-fallback-source').textContent();
    check(`${theme}: a broken diagram shows its text in the fallback`, fallback === "flowchart LR\n  A -->> B ((( ]]", JSON.stringify(fallback));
    await shot("mermaid", theme);
  }
  await page.locator('[data-testid="good"] .mermaid-wrapper').dblclick();
  const zoom = page.getByTestId("mermaid-zoom");
  await zoom.waitFor();
  const before = await zoom.textContent();
  await page.locator(".mermaid-lightbox-body").hover();
  await page.mouse.wheel(0, -200);
  await page.waitForFunction((shown) => document.querySelector('[data-testid="mermaid-zoom"]')?.textContent !== shown, before, { timeout: 5000 }).catch(() => undefined);
  const after = await zoom.textContent();
  check("the lightbox opens on a double click and zooms with the wheel", before !== after && /^\d+%$/.test(after), `${before} → ${after}`);
  await shotBoth("mermaid-lightbox", "light", { scene: "diagrams" }, async () => {
    await page.locator('[data-testid="good"] .mermaid-wrapper svg').waitFor({ timeout: 30000 });
    await page.locator('[data-testid="good"] .mermaid-wrapper').dblclick();
    await page.getByTestId("mermaid-zoom").waitFor();
  });
  await page.keyboard.press("Escape");
  check("Escape closes the lightbox", (await page.locator(".mermaid-lightbox").count()) === 0);
  await setTheme("dark");

  // 4. Source viewer over the real back end: upward selection, AI on the selection, context menu.
  backend.calls.length = 0;
  await page.goto(url({ scene: "viewer", source: backend.tree, path: "src/lib.rs" }));
  await page.locator('.source-viewer[data-engine="shiki"]').waitFor({ timeout: 30000 });
  const box = async (line) => page.locator(`[data-line="${line}"] .source-line-content`).boundingBox();
  const from = await box(12);
  const to = await box(9);
  await page.mouse.move(from.x + from.width - 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(to.x + 2, to.y + to.height / 2, { steps: 8 });
  await page.mouse.up();
  await page
    .waitForFunction(() => { const last = window.__kitEvents.filter((e) => e.selection).pop()?.selection; return last?.startLine === 9 && last?.endLine === 12; }, null, { timeout: 5000 })
    .catch(() => undefined);
  const selections = (await events()).filter((e) => e.selection).map((e) => e.selection);
  const last = selections[selections.length - 1];
  check("an upward selection from line 12 to 9 reports 9-12", last?.startLine === 9 && last?.endLine === 12, JSON.stringify(last));
  await shotBoth("source-viewer", "dark", { scene: "viewer", source: backend.tree, path: "src/lib.rs" }, async () => {
    await page.locator('.source-viewer[data-engine="shiki"]').waitFor({ timeout: 30000 });
  });
  await page.locator(".source-ai-button").click();
  const explained = (await events()).filter((e) => e.explain).pop()?.explain;
  check("AI explains the pinned selection", explained?.startLine === 9 && explained?.endLine === 12 && explained.text.includes("return None"), JSON.stringify(explained));
  await page.locator('[data-line="10"] .source-line-content').click({ button: "right" });
  const menu = page.locator(".source-context-menu-item");
  await menu.waitFor({ timeout: 5000 });
  check("a right click on a selection offers the explanation", (await menu.count()) === 1);
  await page.keyboard.press("Escape");
  check("the viewer read its file through read_source_file_command", backend.calls.some((c) => c.command === "read_source_file_command"));
  const shikiInPage = await page.evaluate(() => document.querySelector('[data-line="1"] .source-line-content span[style*="color"]') !== null);
  check("lines carry Shiki colours", shikiInPage);

  // 5. File tree and chapter preview over the fixture tree.
  await page.goto(url({ scene: "tree", source: backend.tree, active: "src/lib.rs" }));
  await page.locator(".tree-file.is-active").waitFor({ timeout: 15000 });
  check("the tree lists the fixture and opens the active file's folder", (await page.locator(".tree-file.is-active").getAttribute("title")) === "src/lib.rs");
  await shotBoth("file-tree", "dark", { scene: "tree", source: backend.tree, active: "src/lib.rs" }, async () => {
    await page.locator(".tree-file.is-active").waitFor({ timeout: 15000 });
  });
  await setTheme("light");
  await page.goto(url({ scene: "preview", source: backend.tree }));
  await page.locator(".chapter-preview-text button.fact-link").first().click();
  await page.locator(".chapter-preview-snippet").waitFor({ timeout: 15000 });
  check("the preview shows the clicked citation's numbered lines", (await page.locator(".chapter-preview-snippet").textContent()).startsWith("1: pub fn greet"));
  await shotBoth("chapter-preview", "light", { scene: "preview", source: backend.tree }, async () => {
    await page.locator(".chapter-preview-text button.fact-link").first().click();
    await page.locator(".chapter-preview-snippet").waitFor({ timeout: 15000 });
  });

  // 6. The built-in sample book renders with its citations and diagrams.
  await page.goto(url({ scene: "chapter", file: "sample" }));
  await page.locator(".markdown-render").waitFor();
  await page
    .waitForFunction(() => document.querySelectorAll("button.fact-link").length > 0 && document.querySelector(".markdown-render").textContent.length > 200, null, { timeout: 15000 })
    .catch(() => undefined);
  const sample = await page.evaluate(() => ({ facts: document.querySelectorAll("button.fact-link").length, text: document.querySelector(".markdown-render").textContent.length }));
  check("the sample book's chapter renders with citations", sample.facts > 0 && sample.text > 200, JSON.stringify(sample));
  await shotBoth("sample-chapter", "light", { scene: "chapter", file: "sample" }, async () => {
    await page.locator(".mermaid-wrapper svg, .mermaid-fallback").first().waitFor({ timeout: 30000 });
  });

  // 7. The knowledge palette over a book whose chapter cites one range twice, in Markdown.
  await setTheme("dark");
  const paletteBook = writePaletteBook(backend.dataDirectory);
  const paletteQuery = { scene: "palette", book: paletteBook };
  const searchPalette = async () => {
    const input = page.getByTestId("knowledge-search-input");
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "knowledge-search-input", null, { timeout: 10000 });
    await input.pressSequentially("dispatch");
    await page.locator('[data-testid=knowledge-search-item][data-category="fact"]').first().waitFor({ timeout: 20000 });
  };
  await page.goto(url(paletteQuery));
  await searchPalette();
  const listed = await page.locator("[data-testid=knowledge-search-item]").evaluateAll((items) => items.map((item) => item.textContent));
  const twiceCited = listed.filter((item) => item.includes("src/loop.rs:L3-L9"));
  check("the palette lists a range a chapter cites twice once", twiceCited.length === 1, JSON.stringify(listed));
  check("the palette shows chapter Markdown as text, without citation markers", listed.length > 0 && listed.every((item) => !/\*\*|`|<br|\[FACT/.test(item)) && twiceCited[0]?.includes("The dispatch loop"), JSON.stringify(listed));
  check("the palette shows a title's inline code as code", (await page.locator("[data-testid=knowledge-search-item] code").count()) > 0);
  await shotBoth("knowledge-palette", "dark", paletteQuery, searchPalette);
  // Names from code as written, and a match that leaves a name's spacing alone.
  const searchNames = async () => {
    const input = page.getByTestId("knowledge-search-input");
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "knowledge-search-input", null, { timeout: 10000 });
    await input.fill("");
    await input.pressSequentially("array");
    await page.locator("[data-testid=knowledge-search-item] mark.search-highlight").first().waitFor({ timeout: 20000 });
  };
  await searchNames();
  const nameRow = page.locator('[data-testid=knowledge-search-item][data-category="symbol"]').first();
  const nameBox = await nameRow.locator("[class*=itemTitle] > span").first().evaluate((title) => {
    const mark = title.querySelector("mark");
    const range = document.createRange();
    range.selectNodeContents(title);
    return { text: title.textContent, mark: mark?.textContent, width: range.getBoundingClientRect().width, gapFree: mark?.previousSibling?.nodeType === 3 && mark?.nextSibling?.nodeType === 3 };
  });
  check("the palette shows $ZodArrayInternals as written, its match inside one run", nameBox.text === "$ZodArrayInternals" && nameBox.mark === "Array" && nameBox.gapFree, JSON.stringify(nameBox));
  await shotBoth("knowledge-palette-names", "dark", paletteQuery, searchNames);
  const focused = await page.evaluate(() => document.activeElement?.getAttribute("data-testid"));
  await page.keyboard.press("Escape");
  await page.getByTestId("palette-closed").waitFor({ timeout: 5000 }).catch(() => undefined);
  check(
    "Escape closes the palette while its input has focus",
    focused === "knowledge-search-input" && (await page.getByTestId("knowledge-search").count()) === 0 && (await events()).filter((e) => e.closed).length === 1,
    `focus: ${focused}`,
  );

  // 8. The project map's titles: inline code as code, never backticks.
  await page.goto(url({ scene: "map" }));
  await page.locator("[data-step-id='s1'].is-open").waitFor({ timeout: 15000 });
  const mapSteps = await page.locator("[data-step-id] button").first().textContent();
  check("the map's reading order shows a title's code without backticks", mapSteps.includes("Read dictSdsKeyCompare in redis-cli") && !(await page.locator("[data-testid=project-map-view]").textContent()).includes("`"), mapSteps);
  await shotBoth("project-map", "dark", { scene: "map" }, async () => {
    await page.locator("[data-step-id='s1'].is-open").waitFor({ timeout: 15000 });
  });

  // 9. The change check's dialog: the card follows the report; the back end's lines in the page's language.
  for (const report of ["full", "incremental", "none"]) {
    await page.goto(url({ scene: "incremental", report }));
    await page.getByTestId("incremental-dialog").waitFor({ timeout: 15000 });
    const strategy = await page.getByTestId("incremental-strategy").textContent();
    const expected = { full: "Regenerate the whole book", incremental: "Update the affected chapters", none: "No update needed" }[report];
    const dialogText = await page.getByTestId("incremental-dialog").textContent();
    check(`the change check's card for a ${report} report says ${expected}, in English throughout`, strategy === expected && !/[\u4e00-\u9fff]/.test(dialogText), `${strategy} | ${dialogText.slice(0, 160)}`);
    await shotBoth(`incremental-dialog-${report}`, "dark", { scene: "incremental", report }, async () => {
      await page.getByTestId("incremental-dialog").waitFor({ timeout: 15000 });
    });
  }

  // 10. The reader's change notice over a git project whose cited line a commit changed.
  const { bookPath: noticeBook, bookId: noticeBookId } = await writeChangedGitBook(backend);
  const readerQuery = { scene: "reader", book: noticeBook, bookId: noticeBookId, section: "ch-02" };
  const noticeShown = async () => {
    await page.locator(".reader-change-impact-banner").waitFor({ timeout: 30000 });
  };
  await page.goto(url(readerQuery));
  await noticeShown();
  const notice = await page.locator(".reader-change-impact-banner").textContent();
  check("the reader warns on a chapter citing a line a commit changed", notice.includes("src/server.c"), notice);
  await shotBoth("reader-change-notice", "dark", readerQuery, noticeShown);

  for (const view of otherTheme) {
    await setTheme(view.theme);
    await page.goto(url(view.query));
    await view.prepare();
    await shot(view.name, view.theme);
  }

  check("no page errors", pageErrors.length === 0, pageErrors.join("; "));
} catch (error) {
  check("rendering-kit checks ran to the end", false, error instanceof Error ? error.stack : String(error));
} finally {
  await browser?.close();
  kit?.close();
  backend.cleanup();
}

const failed = results.filter((result) => !result.ok);
console.log(`\n${results.length - failed.length}/${results.length} rendering-kit checks passed${failed.length ? `; failed: ${failed.map((r) => r.name).join("; ")}` : ""}`);
process.exit(failed.length === 0 ? 0 : 1);
