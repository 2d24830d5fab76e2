#!/usr/bin/env node
// Prints the book pipeline's own time per chapter (everything but the model) for a 25-chapter book
// over a generated 2,000-file tree, with its parts: the back-end commands a chapter calls (slice,
// fact validation, save with its knowledge-index follow-up, state records).
// Every command runs in one long-lived back-end process, as in the application.
// Usage: node bench/pipeline/chapter_time.mjs [build-dir] [chapters]

import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, utimesSync, writeFileSync } from "node:fs";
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
  // A project's files were written long before its book: files changed moments ago are read again
  // by every index build until their stamps settle, which would slow only the first chapters.
  const past = new Date(Date.now() - 600_000);
  for (const entry of readdirSync(tree, { recursive: true, withFileTypes: true })) {
    if (entry.isFile()) utimesSync(join(entry.parentPath ?? entry.path, entry.name), past, past);
  }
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
  // Whether a chapter costs the same at the end of the book as at its start: the first and the last
  // 25 chapters (a third of a shorter book), each as median and mean, with and without the model.
  const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)] ?? 0;
  const mean = (times) => times.reduce((sum, time) => sum + time, 0) / Math.max(1, times.length);
  const count = figures.chapterMs.length;
  const span = Math.max(1, Math.min(25, Math.floor(count / 3)));
  const tenthsOf = (times) =>
    Array.from({ length: 10 }, (_, t) => median(times.slice(Math.floor((t * times.length) / 10), Math.floor(((t + 1) * times.length) / 10))));
  // The slope of a line, robust to the odd slow chapter (a collection, a busy disk): the median of
  // the slopes between every two chapters, past the first chapters' warm-up.
  const slopeOf = (times) => {
    const line = times.slice(span);
    const slopes = [];
    for (let i = 0; i < line.length; i++) {
      for (let j = i + 1; j < line.length; j++) slopes.push((line[j] - line[i]) / (j - i));
    }
    return median(slopes);
  };
  const ownMs = figures.chapterMs.map((ms, i) => ms - figures.chapterModelMs[i]);
  for (const [label, times] of [["time per chapter", figures.chapterMs], ["time per chapter without the model", ownMs]]) {
    const first = times.slice(0, span);
    const last = times.slice(-span);
    const slope = slopeOf(times);
    console.log(`${label}, chapters 1-${span} vs ${count - span + 1}-${count}:`);
    console.log(`  median  ${median(first).toFixed(1)} ms vs ${median(last).toFixed(1)} ms   (end/start ${(median(last) / Math.max(median(first), 0.1)).toFixed(2)}x)`);
    console.log(`  mean    ${mean(first).toFixed(1)} ms vs ${mean(last).toFixed(1)} ms   (end/start ${(mean(last) / Math.max(mean(first), 0.1)).toFixed(2)}x)`);
    console.log(`  median per tenth of the book: ${tenthsOf(times).map((ms) => ms.toFixed(0)).join(" ")} ms`);
    console.log(`  slope over chapters ${span + 1}-${count}: ${slope >= 0 ? "+" : ""}${(slope * 100).toFixed(2)} ms per 100 chapters (median chapter ${median(times.slice(span)).toFixed(1)} ms)`);
  }
  console.log("commands, median call per tenth of the book:");
  for (const [name, entry] of Object.entries(figures.commands)) {
    if (entry.calls.length < 100) continue;
    console.log(`  ${name.padEnd(34)} ${tenthsOf(entry.calls).map((ms) => ms.toFixed(0)).join(" ")} ms`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
