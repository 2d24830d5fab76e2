#!/usr/bin/env node
// Prints how long the real window takes for a warm knowledge search, sent from the page as the
// palette sends it and timed until its answer is back in the page, over books of 1,000 / 10,000 /
// 100,000 cited facts (25 chapters, a symbol link per ten facts, 200 glossary terms, 40 learning
// steps). Each book is searched once first (the back end prepares its index), then every query of
// the list `runs` times; medians. Target: 100,000 facts within 3x of 1,000 and under 100 ms.
// Usage: xvfb-run -a dbus-run-session -- node bench/knowledge_palette/window_search.mjs [runs]

import { mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "../../tests-e2e/support/app.mjs";
import { inPage } from "../../tests-e2e/support/page.mjs";
import { waitFor } from "../../tests-e2e/support/webdriver.mjs";

const runs = Number(process.argv[2] ?? 7);
const QUERIES = ["dispatch", "handler_12", "Chapter 2", "Step 3", "zzz-no-hit"];
const WORDS = ["dispatch", "handler", "render", "parse", "index", "store", "query", "cache"];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The knowledge files of a written book, dated ten minutes back as a book written earlier is.
function writeKnowledge(book, factCount) {
  const facts = [], links = [];
  for (let i = 0; i < factCount; i += 1) {
    const c = (i % 25) + 1;
    const filePath = `src/${WORDS[i % 8]}/file_${i % 997}.rs`;
    facts.push({
      id: `c${c}-fact-${Math.floor(i / 25) + 1}`, chapterId: `c${c}`, chapterTitle: `Chapter ${c}`, filePath,
      startLine: (i % 400) + 1, endLine: (i % 400) + 9, paragraphId: `c${c}#block-${(i % 40) + 1}`,
      contextSnippet: `The ${WORDS[Math.floor(i / 8) % 8]} step hands its result to handler_${i % 500} before the next stage runs; see the notes.`,
    });
    if (i % 10 === 0) {
      links.push({ filePath, name: `${WORDS[i % 8]}_${i}`, kind: "function", startLine: (i % 400) + 1, endLine: (i % 400) + 5, chapterIds: [`c${c}`], factIds: [`c${c}-fact-1`] });
    }
  }
  const terms = Array.from({ length: 200 }, (_, t) => ({ term: `${WORDS[t % 8]} term ${t}`, definition: "What it means", aliases: [`alias ${t}`] }));
  const learningPath = Array.from({ length: 40 }, (_, s) => ({ id: `s${s}`, title: `Step ${s}`, reason: "Read it first" }));
  mkdirSync(join(book, "knowledge"), { recursive: true });
  const files = {
    "knowledge/fact-map.json": { facts },
    "knowledge/book-links.json": { links },
    "glossary.json": { terms },
    "project-map.json": { learningPath },
  };
  const past = new Date(Date.now() - 600_000);
  for (const [name, record] of Object.entries(files)) {
    writeFileSync(join(book, name), JSON.stringify(record, null, 2));
    utimesSync(join(book, name), past, past);
  }
}

const work = mkdtempSync(join(tmpdir(), "lanternfly-window-search-"));
let app;
try {
  const tree = join(work, "tree");
  mkdirSync(tree);
  app = await launchApp();
  await waitFor(
    () => app.session.execute("return document.querySelector('[data-testid=home-open-local]') !== null"),
    { timeoutMs: 20_000, what: "the home page" },
  );
  const rows = [];
  for (const factCount of [1_000, 10_000, 100_000]) {
    const chapters = Array.from({ length: 25 }, (_, i) => ({ id: `c${i + 1}`, order: i + 1, title: `Chapter ${i + 1}`, summary: `How the ${WORDS[(i + 1) % 8]} works`, keyFiles: [] }));
    const created = await inPage(
      app.session,
      `async (tree, id, outline) => (await shell.invoke("save_book_outline_command",
         { sourcePath: tree, meta: { id, title: "B", sourcePath: tree }, outline, glossary: {} })).bookPath`,
      tree,
      `search-${factCount}`,
      { chapters },
    );
    if (!created.value) throw new Error(JSON.stringify(created));
    const bookPath = created.value;
    // The outline as the app wrote it is dated back as well.
    const past = new Date(Date.now() - 600_000);
    utimesSync(join(bookPath, "outline.json"), past, past);
    writeKnowledge(bookPath, factCount);
    const outcome = await inPage(
      app.session,
      `async (bookPath, queries, runs) => {
         const timed = async (query) => {
           const sent = performance.now();
           const answer = await shell.invoke("search_unified_knowledge_command", { bookPath, query });
           return { ms: performance.now() - sent, total: answer.total };
         };
         const first = await timed(queries[0]);
         const times = [];
         for (let run = 0; run < runs; run += 1) for (const query of queries) times.push((await timed(query)).ms);
         return { first, times };
       }`,
      bookPath,
      QUERIES,
      runs,
    );
    if (!outcome.value) throw new Error(JSON.stringify(outcome));
    rows.push({ factCount, first: outcome.value.first.ms, warm: median(outcome.value.times), max: Math.max(...outcome.value.times) });
  }
  console.log(`real window, knowledge search from the page, ${runs} runs of ${QUERIES.length} queries per book`);
  console.log(`${"facts".padStart(8)} ${"first".padStart(10)} ${"warm median".padStart(12)} ${"warm max".padStart(10)}`);
  for (const row of rows) {
    console.log(`${String(row.factCount).padStart(8)} ${row.first.toFixed(0).padStart(7)} ms ${row.warm.toFixed(1).padStart(9)} ms ${row.max.toFixed(1).padStart(7)} ms`);
  }
  const ratio = rows[2].warm / rows[0].warm;
  console.log(`100,000 vs 1,000 facts, warm median: ${ratio.toFixed(2)}x (target: within 3x and under 100 ms)`);
  console.log(`load average over the last minute: ${loadavg()[0].toFixed(1)} on ${cpus().length} processors`);
} finally {
  await app?.stop();
  rmSync(work, { recursive: true, force: true });
}
