#!/usr/bin/env node
// Prints the book pipeline's own time per chapter (everything but the model) for a 25-chapter book
// over a generated 2,000-file tree, with its parts: the back-end commands a chapter calls (slice,
// fact validation, save with its knowledge-index follow-up, state records, book reloads).
// Every command runs in one long-lived back-end process, as in the application.
// Usage: node bench/pipeline/chapter_time.mjs [build-dir] [chapters]

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { rolldown } from "rolldown";
import { rawText } from "../../tests-e2e/support/page-bundle.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const build = resolve(process.argv[2] ?? join(repo, "build"));
const chapters = Number(process.argv[3] ?? 25);
process.env.LANTERNFLY_INVOKE = join(build, "backend", "lanternfly-invoke");
process.env.LANTERNFLY_BENCH_COMMANDS = join(build, "backend", "lanternfly-bench-commands");
execFileSync("cmake", ["--build", build, "--target", "lanternfly-bench-commands"], { stdio: ["ignore", "ignore", "inherit"] });

const work = mkdtempSync(join(tmpdir(), "lanternfly-pipeline-bench-"));
try {
  const tree = join(work, "tree");
  // Enough source files for every chapter's five key files.
  execFileSync("python3", [join(repo, "bench/generate_tree.py"), tree, "--files", String(Math.max(2000, chapters * 10))], { stdio: "inherit" });
  const bundle = await rolldown({
    input: join(here, "chapter_time_entry.ts"),
    platform: "node",
    cwd: repo,
    external: [/^node:/, "rolldown"],
    plugins: [rawText],
    // Build-time settings the page reads from Vite; none are set for the benchmark.
    transform: { define: { "import.meta.env": "{}" } },
    logLevel: "silent",
  });
  const { output } = await bundle.generate({ format: "esm", entryFileNames: "bench.mjs" });
  await bundle.close();
  // Lazily loaded modules come out as chunks of their own, next to the entry.
  for (const chunk of output) writeFileSync(join(work, chunk.fileName), chunk.type === "chunk" ? chunk.code : chunk.source);
  const file = join(work, "bench.mjs");
  const { runBench } = await import(pathToFileURL(file).href);
  const figures = await runBench(tree, join(repo, "public"), chapters);

  const perChapter = (ms) => (ms / figures.chapters).toFixed(1);
  const own = figures.totalMs - figures.modelMs;
  console.log(`book pipeline: ${figures.chapters} chapters over ${figures.sourceFiles} source files, ${figures.modelRequests} model requests`);
  console.log(`  whole run                          ${figures.totalMs.toFixed(0)} ms`);
  console.log(`  model (stand-in, answers at once)  ${figures.modelMs.toFixed(0)} ms`);
  console.log(`pipeline per chapter, everything but the model:    ${perChapter(own)} ms   (target < 150 ms)`);
  console.log("parts per chapter (command time):");
  for (const [name, entry] of Object.entries(figures.commands).sort((a, b) => b[1].ms - a[1].ms)) {
    console.log(`  ${name.padEnd(36)} ${perChapter(entry.ms).padStart(8)} ms  ${entry.count} calls`);
  }
  // Whether a chapter costs the same at the end of the book as at its start (the model included):
  // the first and the last 25 chapters (a third of a shorter book), each as median and mean.
  const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)] ?? 0;
  const mean = (times) => times.reduce((sum, time) => sum + time, 0) / Math.max(1, times.length);
  const span = Math.max(1, Math.min(25, Math.floor(figures.chapterMs.length / 3)));
  const first = figures.chapterMs.slice(0, span);
  const last = figures.chapterMs.slice(-span);
  const count = figures.chapterMs.length;
  console.log(`time per chapter, chapters 1-${span} vs ${count - span + 1}-${count}:`);
  console.log(`  median  ${median(first).toFixed(1)} ms vs ${median(last).toFixed(1)} ms   (end/start ${(median(last) / Math.max(median(first), 0.1)).toFixed(2)}x)`);
  console.log(`  mean    ${mean(first).toFixed(1)} ms vs ${mean(last).toFixed(1)} ms   (end/start ${(mean(last) / Math.max(mean(first), 0.1)).toFixed(2)}x)`);
  // The whole line in tenths of the book, so that a slope between the ends shows as well.
  const tenths = Array.from({ length: 10 }, (_, t) => median(figures.chapterMs.slice(Math.floor((t * count) / 10), Math.floor(((t + 1) * count) / 10))));
  for (const [name, entry] of Object.entries(figures.commands)) {
    const c = entry.calls.length;
    if (c < 100) continue;
    const t = Array.from({ length: 10 }, (_, k) => median(entry.calls.slice(Math.floor((k * c) / 10), Math.floor(((k + 1) * c) / 10))));
    console.log(`  ${name.padEnd(34)} per tenth: ${t.map((ms) => ms.toFixed(0)).join(" ")} ms`);
  }
  console.log(`  median per tenth of the book: ${tenths.map((ms) => ms.toFixed(0)).join(" ")} ms`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
