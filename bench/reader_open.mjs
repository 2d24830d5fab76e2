// Prints how long the reader takes, in headless Chromium, to open a book of 30 chapters (until the
// first chapter's text is on screen) and to switch chapters (click in the table of contents until
// the new chapter's text is on screen). The page is the built front end; a stand-in shell installed
// before the page loads answers the book commands, so the figures are the page's own work.
// Targets: open under 1 s, switch under 200 ms. Usage: node bench/reader_open.mjs [runs]

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";
import { serveFolder } from "../tests-e2e/support/static-server.mjs";

const root = resolve(fileURLToPath(new URL("..", import.meta.url)));
const runs = Number(process.argv[2] ?? 5);
const CHROMIUM = process.env.LANTERNFLY_CHROMIUM ?? "/usr/bin/chromium";

function chapterText(order) {
  const paragraphs = [];
  for (let p = 0; p < 40; p += 1) {
    paragraphs.push(`第 ${p + 1} 段：事件循环把第 ${order} 章的任务交给处理器 handler_${p}，并在完成后唤醒等待者。[FACT:src/mod${order}.ts:${p + 1}-${p + 3}]`);
    if (p % 10 === 5) paragraphs.push("```ts\nexport function run(task: Task) {\n  return task.execute();\n}\n```");
  }
  return `## 小节\n\n${paragraphs.join("\n\n")}`;
}

// Installed before any page script: answers the reader's commands for one generated book.
function shellScript(book) {
  return `(() => {
    const book = ${JSON.stringify(book)};
    const answers = {
      load_book_command: () => book,
      load_reading_state_command: () => null,
      save_reading_state_command: () => null,
      detect_incremental_changes_command: () => ({ bookId: "bench", oldSourceHash: "", newSourceHash: "", changedFiles: [], affectedChapterIds: [], affectedChapterTitles: [], totalChapters: 30, canIncremental: true, recommendation: "" }),
      read_source_file_command: () => Promise.reject("not found"),
      load_book_notes_command: () => [],
      get_api_key_status: () => ({ configured: false }),
    };
    const never = () => new Promise(() => {});
    window.__LANTERNFLY__ = {
      invoke: async (command) => (answers[command] ? answers[command]() : null),
      window: { currentLabel: "reader-bench", create: never, list: async () => [], show: async () => {}, focus: async () => {}, unminimize: async () => {} },
      event: { emit: async () => {}, emitTo: async () => {}, listen: async () => () => {} },
      dialog: { openFolder: async () => null, message: async () => {}, confirm: async () => false },
      opener: { openUrl: async () => {}, openPath: async () => {} },
      store: { get: async () => null, set: async () => {}, delete: async () => false, save: async () => {} },
      http: { fetch: (...args) => fetch(...args) },
    };
  })();`;
}

function makeBook() {
  const chapters = Array.from({ length: 30 }, (_, index) => ({ id: `ch-${index + 1}`, order: index + 1, title: `第 ${index + 1} 章的标题`, fileName: `${index + 1}.md`, content: chapterText(index + 1) }));
  return {
    bookPath: "/bench/book",
    meta: { id: "bench", title: "Bench", projectName: "bench", sourcePath: "/bench/src", sourceHash: "", version: 1, status: "completed", chapterCount: 30, completedChapterCount: 30 },
    outline: { bookTitle: "三十章之书", summary: "基准", chapters: chapters.map((chapter) => ({ id: chapter.id, order: chapter.order, title: chapter.title, summary: "概要", keyFiles: [] })) },
    glossary: { terms: [] },
    state: null,
    chapters,
    fullBookContent: null,
  };
}

// The chunks the reader window loads before its first paint: the reader's chunk and everything it
// imports statically, with their size and how many of their modules belong to the model client.
function readerClosure(built) {
  const chunks = new Map([built].flat().flatMap((result) => result.output).filter((item) => item.type === "chunk").map((chunk) => [chunk.fileName, chunk]));
  const reader = [...chunks.values()].find((chunk) => chunk.isDynamicEntry && chunk.name === "reader");
  const seen = new Set();
  const visit = (name) => {
    if (seen.has(name) || !chunks.has(name)) return;
    seen.add(name);
    chunks.get(name).imports.forEach(visit);
  };
  if (reader) visit(reader.fileName);
  const loaded = [...seen].map((name) => chunks.get(name));
  return {
    chunks: loaded.length,
    bytes: loaded.reduce((sum, chunk) => sum + chunk.code.length, 0),
    modelClientModules: loaded.flatMap((chunk) => chunk.moduleIds).filter((id) => /node_modules\/(ai|@ai-sdk)\//.test(id)).length,
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const outDir = mkdtempSync(join(tmpdir(), "lanternfly-bench-page-"));
let server;
let browser;
try {
  const built = await build({ root, logLevel: "warn", build: { outDir, emptyOutDir: true } });
  const closure = readerClosure(built);
  server = await serveFolder(outDir);
  const url = `http://127.0.0.1:${server.address().port}/index.html?view=reader&bookId=bench&bookPath=%2Fbench%2Fbook&sectionId=ch-1`;
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  const opens = [];
  const switches = [];
  const pageReady = [];
  for (let run = 0; run < runs; run += 1) {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await context.addInitScript(shellScript(makeBook()));
    await context.addInitScript(() => {
      window.__milestones = {};
      const seen = (name, selector) => !window.__milestones[name] && document.querySelector(selector) && (window.__milestones[name] = performance.now());
      new MutationObserver(() => {
        seen("window", "[data-testid=reader-window]");
        seen("toc", ".reader-toc [data-section-id]");
        seen("article", "article[data-section-id]");
        seen("firstChapterText", 'article[data-section-id="ch-1"] p');
      }).observe(document, { childList: true, subtree: true });
    });
    const page = await context.newPage();
    await page.goto(url, { waitUntil: "commit" });
    await page.waitForSelector('article[data-section-id="ch-1"] p', { timeout: 20000 });
    // Measured in the page, when the first chapter's text enters the document (from navigation start).
    const timing = await page.evaluate(() => {
      const navigation = performance.getEntriesByType("navigation")[0];
      return { shown: window.__milestones.firstChapterText, domReady: navigation?.domContentLoadedEventEnd ?? 0 };
    });
    opens.push(timing.shown);
    if (process.env.BENCH_VERBOSE) console.log(JSON.stringify({ ...timing, ...(await page.evaluate(() => window.__milestones)) }));
    pageReady.push(timing.domReady);
    for (const target of ["ch-15", "ch-30", "ch-2"]) {
      const elapsed = await page.evaluate(
        (id) =>
          new Promise((done) => {
            const start = performance.now();
            const shown = () => document.querySelector(`article[data-section-id="${id}"] p`);
            const observer = new MutationObserver(() => {
              if (shown()) {
                observer.disconnect();
                // The frame after the change is the one the user sees.
                requestAnimationFrame(() => done(performance.now() - start));
              }
            });
            // The next chapter may reuse the elements of the one before (same structure): its
            // text and the article's section id change in place, so those changes count too.
            observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
            document.querySelector(`button[data-section-id="${id}"]`).click();
          }),
        target,
      );
      switches.push(elapsed);
    }
    await context.close();
  }
  const open = median(opens);
  const change = median(switches);
  console.log(`reader open (30 chapters, first chapter shown): median ${open.toFixed(0)} ms over ${runs} runs (target < 1000 ms)`);
  console.log(`  of which the page's own scripts loaded (DOMContentLoaded): median ${median(pageReady).toFixed(0)} ms`);
  console.log(
    `  reader chunks loaded up front: ${closure.chunks} (${(closure.bytes / 1024).toFixed(0)} KiB), model client modules among them: ${closure.modelClientModules}`,
  );
  console.log(`chapter switch: median ${change.toFixed(0)} ms over ${switches.length} switches, max ${Math.max(...switches).toFixed(0)} ms (target < 200 ms)`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
