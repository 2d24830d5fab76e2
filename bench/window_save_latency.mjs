#!/usr/bin/env node
// Prints how quickly the real window answers a quick command (get_app_paths, from the page) while
// chapter saves run for a book over a 20,000-file, 320 MB source tree: the quick command is sent
// over and over from the moment a save is sent until the save's index update after its answer has
// ended too (a read of the same book waits for it). Figures for the first save (the book's knowledge
// index and source manifest are built from nothing, the whole tree is read) and for later saves
// (second and further saves of chapters); target: every quick answer within 100 ms.
// Usage: xvfb-run -a dbus-run-session -- node bench/window_save_latency.mjs [saves]

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "../tests-e2e/support/app.mjs";
import { inPage } from "../tests-e2e/support/page.mjs";
import { waitFor } from "../tests-e2e/support/webdriver.mjs";

const saves = Number(process.argv[2] ?? 10);
const CHAPTERS = 25;

// 20,000 Rust files of 16 KiB in folders of 100, as bench/save_and_fingerprint.sh makes them.
function writeTree(root) {
  const fn = (i) => `pub fn item_${i}(x: u32) -> u32 {\n${"    let y = x + 1;\n".repeat(12)}    y\n}\n\n`;
  const body = Array.from({ length: 64 }, (_, i) => fn(i)).join("");
  const block = body.repeat(Math.ceil(16384 / body.length)).slice(0, 16384);
  for (let f = 0; f < 20_000; f += 1) {
    const folder = join(root, "src", `dir${Math.floor(f / 100)}`);
    if (f % 100 === 0) mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `file${f}.rs`), block);
  }
}

// Twenty citations into the tree for chapter `c`.
function chapterText(c) {
  return Array.from({ length: 20 }, (_, i) => {
    const f = (c * 20 + i) % 200;
    return `Claim ${i} [FACT:src/dir${Math.floor(f / 100)}/file${f}.rs:3-6].`;
  }).join(" ");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = mkdtempSync(join(tmpdir(), "lanternfly-window-save-"));
let app;
try {
  const tree = join(work, "tree");
  writeTree(tree);
  // A checked-out tree is on the disk already (otherwise the first write the app flushes waits for
  // the 320 MB being written back), and older than two seconds (younger files are not trusted by
  // their stamps yet).
  execFileSync("sync");
  await new Promise((done) => setTimeout(done, 2500));
  app = await launchApp();
  // The page's own start (first render, first data queries) holds its script thread for a few
  // hundred milliseconds; a quick command sent then waits for the page, not for the back end. The
  // saves are measured in a window that has finished starting, as a user's would be.
  await waitFor(
    () => app.session.execute("return document.querySelector('[data-testid=home-open-local]') !== null"),
    { timeoutMs: 20_000, what: "the home page" },
  );
  await new Promise((done) => setTimeout(done, 1500));

  const outline = {
    chapters: Array.from({ length: CHAPTERS }, (_, i) => ({
      id: `c${i + 1}`, order: i + 1, title: `C${i + 1}`, keyFiles: [`src/dir0/file${i + 1}.rs`],
    })),
  };
  const created = await inPage(
    app.session,
    `async (tree, outline) => (await shell.invoke("save_book_outline_command",
       { sourcePath: tree, meta: { id: "window-bench", title: "B", sourcePath: tree }, outline, glossary: {} })).bookPath`,
    tree,
    outline,
  );
  if (!created.value) throw new Error(JSON.stringify(created));
  const bookPath = created.value;

  // One save with the quick command sent again and again until the save's whole work has ended.
  const measureSave = async (order) => {
    const outcome = await inPage(
      app.session,
      `async (bookPath, order, content) => {
         const started = performance.now();
         let answeredAt = 0, doneAt = 0;
         const save = shell.invoke("save_chapter_command",
           { bookPath, chapterId: "c" + order, order, title: "C" + order, content })
           .then(() => { answeredAt = performance.now(); })
           // A read of the same book waits until the update after the save's answer has ended.
           .then(() => shell.invoke("load_book_command", { bookPath }))
           .then(() => { doneAt = performance.now(); });
         const quick = [];
         while (!doneAt) {
           const sent = performance.now();
           await shell.invoke("get_app_paths");
           quick.push(performance.now() - sent);
         }
         await save;
         return { quick, answeredMs: answeredAt - started, doneMs: doneAt - started };
       }`,
      bookPath,
      order,
      chapterText(order),
    );
    if (!outcome.value) throw new Error(JSON.stringify(outcome));
    return outcome.value;
  };

  const first = await measureSave(1);
  for (let c = 2; c <= CHAPTERS; c += 1) await measureSave(c);  // every chapter saved once
  const later = [];
  for (let run = 0; run < saves; run += 1) later.push(await measureSave(7));

  const line = (label, runs) => {
    const quick = runs.flatMap((run) => run.quick);
    console.log(
      `${label.padEnd(44)} ${median(runs.map((r) => r.answeredMs)).toFixed(0).padStart(6)} ms ${median(runs.map((r) => r.doneMs)).toFixed(0).padStart(7)} ms ` +
        `${String(quick.length).padStart(6)} ${median(quick).toFixed(1).padStart(8)} ms ${Math.max(...quick).toFixed(1).padStart(8)} ms`,
    );
    return Math.max(...quick);
  };
  console.log("real window, book of 25 chapters over 20,000 files / 320 MB");
  console.log(`${"".padEnd(44)} ${"answered".padStart(9)} ${"all done".padStart(10)} ${"quick".padStart(6)} ${"median".padStart(11)} ${"max".padStart(11)}`);
  const worst = Math.max(line("first save (index and manifest from nothing)", [first]), line(`later saves (median of ${saves})`, later));
  console.log(`slowest get_app_paths answer during a save: ${worst.toFixed(1)} ms (target: within 100 ms)`);
  // Waits for the processor count in these figures: read them against the machine's load.
  console.log(`load average over the last minute: ${loadavg()[0].toFixed(1)} on ${cpus().length} processors`);
} finally {
  await app?.stop();
  rmSync(work, { recursive: true, force: true });
}
