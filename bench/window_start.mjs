// Prints, in the real window (WebKitWebDriver under Xvfb, CPU painting, as the window tests run it),
// how quickly the application's main window starts and how much memory it holds, beside a bare
// WebKitGTK window on a static page started the same way, pair by pair: window mapped, first paint,
// home page text shown (ms after the driver was asked for the session; and of that, the time from
// the page's navigation start, without the processes' start), and the proportional set
// size (PSS) of the program with its WebKit web and network processes after 5 s idle. The
// application's main window first shows a frame of its home page prerendered at build time, then its
// own first render takes over: the time of that is printed too. A third
// column starts the bare window on the same text put in by a script after the page has loaded: under
// Xvfb with CPU painting the window draws its first frame early but few frames in the second after,
// so text that a script puts in after the load waits for one of those, as the application's does.
// Then, in the
// application alone: opening the reader on a book of 30 chapters and switching chapters.
// Targets: home text and PSS within 1.3x the bare window's, reader open < 1 s, switch < 150 ms.
// Usage: bench/window_start.sh [runs]   (starts Xvfb, a session bus and a keyring when needed)

import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir, loadavg } from "node:os";
import { join } from "node:path";
import { launchApp, repoRoot } from "../tests-e2e/support/app.mjs";
import { waitFor } from "../tests-e2e/support/webdriver.mjs";

const runs = Number(process.argv[2] ?? 5);
// The application paints as users run it (directly, without the compositor): this bench takes no
// screenshots, which is what keeps the compositor on under the window tests' driver.
process.env.LANTERNFLY_AUTOMATION_DIRECT_PAINT = process.env.LANTERNFLY_AUTOMATION_DIRECT_PAINT ?? "1";
const IDLE_MS = 5000;
const INVOKE = process.env.LANTERNFLY_INVOKE ?? join(repoRoot, "build/backend/lanternfly-invoke");
const work = mkdtempSync(join(tmpdir(), "lanternfly-bench-window-"));
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const loadLine = () => readFileSync("/proc/loadavg", "utf8").trim();

// The bare window and the map watcher are built from their C sources for this run.
function buildHelpers() {
  const webkit = execFileSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1"], { encoding: "utf8" }).trim().split(/\s+/);
  const bare = join(work, "bare_window");
  const watch = join(work, "map_watch");
  execFileSync("cc", ["-O2", "-o", bare, join(repoRoot, "bench/window/bare_window.c"), ...webkit]);
  execFileSync("cc", ["-O2", "-o", watch, join(repoRoot, "bench/window/map_watch.c"), "-lX11"]);
  return { bare, watch };
}

// A static page of about the home page's size of text, on the same dark gradient; and the same
// text put in by a script a little after the page has loaded, as a page drawn by its script is.
function barePages() {
  const paragraphs = Array.from({ length: 12 }, (_, i) => `<p>第 ${i + 1} 段：打开本地项目，扫描源码，生成项目地图，再写成一本书，每个论断都引用到确切的源码行。</p>`).join("\n");
  const text = `<h1 style="padding:48px 48px 0">AI 帮你写代码，Lanternfly 帮你读懂代码。</h1>\n${paragraphs}`;
  const page = (name, body) => {
    const file = join(work, name);
    writeFileSync(
      file,
      `<!doctype html><html><head><meta charset="utf-8"><title>bare</title></head>
<body style="margin:0;min-height:100vh;background:linear-gradient(135deg,#0b1020,#1b2340);color:#e8ecf6;font-family:sans-serif">
${body}
</body></html>`,
    );
    return `file://${file}`;
  };
  return {
    static: page("bare.html", text),
    scripted: page("scripted.html", `<div id="root"></div><script>setTimeout(() => { document.getElementById("root").innerHTML = ${JSON.stringify(text)}; }, 200);</script>`),
  };
}

// Map events of top-level windows: "<epoch ms> <pid>" lines from the watcher.
function startMapWatch(binary) {
  const child = spawn(binary, [], { stdio: ["ignore", "pipe", "inherit"] });
  const maps = [];
  let buffer = "";
  let ready;
  const readyPromise = new Promise((done) => (ready = done));
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    const lines = buffer.split("\n");
    buffer = lines.pop();
    for (const line of lines) {
      if (line === "ready") ready();
      const [at, pid] = line.split(" ").map(Number);
      if (pid) maps.push({ at, pid });
    }
  });
  return { child, maps, ready: readyPromise };
}

// Run in the page on every poll: the first call installs an observer that notes the frame after
// the text under `selector` first appears; every call answers what is known so far.
const PROBE = `
  const selector = arguments[0];
  if (!window.__bench) {
    const bench = (window.__bench = { installedAt: performance.now() });
    const present = () => (document.querySelector(selector)?.textContent ?? "").trim() !== "";
    const check = () => {
      if (bench.seen === undefined && present()) {
        bench.seen = performance.now();
        requestAnimationFrame(() => (bench.shown = performance.now()));
      }
    };
    bench.presentAtInstall = present();
    bench.seen = undefined;
    check();
    if (bench.seen === undefined) new MutationObserver(check).observe(document, { childList: true, subtree: true, characterData: true });
  }
  return {
    origin: performance.timeOrigin,
    seen: window.__bench.seen ?? null,
    shown: window.__bench.shown ?? null,
    presentAtInstall: window.__bench.presentAtInstall ?? null,
    paint: performance.getEntriesByType("paint").map((entry) => [entry.name, entry.startTime]),
    live: performance.getEntriesByName("first-render")[0]?.startTime ?? null,
  };`;

// PSS in MiB of each process, by name.
function pssByProcess(pids) {
  const parts = {};
  for (const pid of pids) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (match) parts[name] = (parts[name] ?? 0) + Number(match[1]) / 1024;
    } catch {
      // A helper that ended meanwhile holds nothing.
    }
  }
  return parts;
}

async function startOnce({ binary, args, browserName, selector, mapWatch }) {
  const asked = Date.now();
  const app = await launchApp({ binary, args, browserName });
  try {
    const probe = await waitFor(
      async () => {
        const answer = await app.session.execute(PROBE, selector);
        return answer.shown !== null ? answer : undefined;
      },
      { timeoutMs: 30_000, intervalMs: 10, what: `text under ${selector}` },
    );
    const pids = app.processes();
    const mapped = mapWatch.maps.find((event) => pids.includes(event.pid) && event.at >= asked - 50);
    const paint = probe.paint.find(([name]) => name === "first-paint") ?? probe.paint.find(([name]) => name === "first-contentful-paint");
    const contentful = probe.paint.find(([name]) => name === "first-contentful-paint");
    // The text is shown by the first paint with content once it is in the document (text already
    // there when the probe arrived, as on a static page, counts as in); when other text painted
    // first, by the frame after it entered the document.
    const shown = contentful && (probe.presentAtInstall || contentful[1] >= probe.seen) ? contentful[1] : probe.shown;
    await pause(IDLE_MS);
    const parts = pssByProcess(app.processes());
    return {
      map: mapped ? mapped.at - asked : NaN,
      paint: paint ? probe.origin + paint[1] - asked : NaN,
      text: probe.origin + shown - asked,
      // The page's own share: from its navigation start to the text, without the processes' start.
      page: shown,
      // The application's own first render, which replaces the prerendered first frame.
      live: probe.live === null ? NaN : probe.origin + probe.live - asked,
      pss: Object.values(parts).reduce((sum, value) => sum + value, 0),
      parts,
    };
  } finally {
    await app.stop();
  }
}

function chapterText(order) {
  const paragraphs = [];
  for (let p = 0; p < 40; p += 1) {
    paragraphs.push(`第 ${p + 1} 段：事件循环把第 ${order} 章的任务交给处理器 handler_${p}，并在完成后唤醒等待者。[FACT:src/mod.ts:1-3]`);
    if (p % 10 === 5) paragraphs.push("```ts\nexport function run(task: Task) {\n  return task.execute();\n}\n```");
  }
  return `## 小节\n\n${paragraphs.join("\n\n")}`;
}

// A finished book of 30 chapters in a data directory of its own, written through the back end.
function makeBookHome() {
  const home = join(work, "reader-home");
  const project = join(work, "reader-src");
  mkdirSync(join(project, "src"), { recursive: true });
  writeFileSync(join(project, "src/mod.ts"), "export function run(task) {\n  return task.execute();\n}\n");
  const env = { PATH: process.env.PATH, LANG: "C.UTF-8", HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"), XDG_STATE_HOME: join(home, "state") };
  const invoke = (command, args) => {
    const result = spawnSync(INVOKE, [command, "-"], { env, input: JSON.stringify(args), encoding: "utf8", timeout: 60_000 });
    if (result.status !== 0) throw new Error(`${command}: ${result.stdout} ${result.stderr}`);
    return result.stdout.trim() ? JSON.parse(result.stdout) : null;
  };
  const chapters = Array.from({ length: 30 }, (_, i) => ({ id: `ch-${i + 1}`, order: i + 1, title: `第 ${i + 1} 章的标题`, summary: "概要", keyFiles: ["src/mod.ts"] }));
  const saved = invoke("save_book_outline_command", {
    sourcePath: project,
    meta: { id: "bench-book", title: "三十章之书", projectName: "bench", sourcePath: project, bookLanguage: "zh-CN", status: "completed" },
    outline: { bookTitle: "三十章之书", summary: "基准", chapters },
    glossary: { terms: [] },
  });
  chapters.forEach((chapter) => invoke("save_chapter_command", { bookPath: saved.bookPath, chapterId: chapter.id, order: chapter.order, title: chapter.title, content: chapterText(chapter.order) }));
  invoke("update_generation_state_command", { bookPath: saved.bookPath, state: { bookId: "bench-book", phase: "done", currentChapterId: null, completedChapterIds: chapters.map((c) => c.id), failedChapterIds: [] } });
  return { home, bookPath: saved.bookPath };
}

// Opens the reader in the application's window on the book's first chapter and switches chapters
// from the table of contents, timed in the page from navigation start / from the click.
async function readerOnce({ home, bookPath }) {
  const app = await launchApp({ home, keepHome: true });
  try {
    await app.session.execute("localStorage.setItem('lnf_ui_language', 'zh-CN'); localStorage.setItem('lnf_onboarding_completed_v1', 'true');");
    const url = `lanternfly://app/index.html?view=reader&bookId=bench-book&bookPath=${encodeURIComponent(bookPath)}&sectionId=ch-1`;
    await app.session.execute("location.href = arguments[0]", url);
    const probe = await waitFor(
      async () => {
        if (!(await app.session.execute("return location.search.includes('view=reader')"))) return undefined;
        const answer = await app.session.execute(PROBE, 'article[data-section-id="ch-1"] p');
        return answer.shown !== null ? answer : undefined;
      },
      { timeoutMs: 30_000, intervalMs: 10, what: "the first chapter" },
    );
    const switches = [];
    for (const target of ["ch-15", "ch-30", "ch-2"]) {
      switches.push(
        await app.session.executeAsync(
          `const id = arguments[0]; const done = arguments[arguments.length - 1];
           const start = performance.now();
           const shown = () => document.querySelector('article[data-section-id="' + id + '"] p');
           const observer = new MutationObserver(() => {
             if (shown()) { observer.disconnect(); requestAnimationFrame(() => done(performance.now() - start)); }
           });
           observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
           document.querySelector('button[data-section-id="' + id + '"]').click();`,
          target,
        ),
      );
    }
    return { open: probe.shown, presentAtInstall: probe.presentAtInstall, switches };
  } finally {
    await app.stop();
  }
}

const format = (values, digits = 0) => `${median(values).toFixed(digits).padStart(7)}`;

const helpers = buildHelpers();
const bareUrls = barePages();
const mapWatch = startMapWatch(helpers.watch);
try {
  await mapWatch.ready;
  const loads = [loadLine()];
  const results = { app: [], bare: [], scripted: [] };
  const bare = () => startOnce({ binary: helpers.bare, args: ["--automation", bareUrls.static], browserName: "bare-window", selector: "h1", mapWatch });
  const scripted = () => startOnce({ binary: helpers.bare, args: ["--automation", bareUrls.scripted], browserName: "bare-window", selector: "h1", mapWatch });
  // A fresh home per start, as at a first start. The session's first window also starts the
  // accessibility bus and fills the file cache: one untimed start of each goes first.
  const app = () => startOnce({ selector: ".home-page h1", mapWatch });
  await bare();
  await app();
  await scripted();
  for (let run = 0; run < runs; run += 1) {
    // The order rotates, so no side always runs on the machine another just warmed.
    const order = [["bare", bare], ["app", app], ["scripted", scripted]];
    for (let turn = 0; turn < order.length; turn += 1) {
      const [side, start] = order[(turn + run) % order.length];
      results[side].push(await start());
    }
    loads.push(loadLine());
    if (process.env.BENCH_VERBOSE) console.log(JSON.stringify({ run, bare: results.bare.at(-1), app: results.app.at(-1), scripted: results.scripted.at(-1) }));
  }
  console.log(`window start, medians of ${runs} runs (ms after the driver was asked for a session; PSS in MiB after ${IDLE_MS / 1000} s idle)`);
  console.log(`bare: the static page; scripted: the bare window with the same text put in by a script 200 ms after the page loaded`);
  console.log(`${"".padEnd(22)}${"bare".padStart(7)}${"app".padStart(9)}${"scripted".padStart(10)}   app/bare   app/scripted (medians of pair ratios)`);
  for (const [key, label] of [["map", "window mapped"], ["paint", "first paint"], ["text", "home text shown"], ["page", "  of it in the page"], ["pss", "PSS (MiB)"]]) {
    const ratio = (other) => median(results.app.map((app, i) => app[key] / other[i][key])).toFixed(2);
    console.log(
      `${label.padEnd(22)}${format(results.bare.map((r) => r[key]))}  ${format(results.app.map((r) => r[key]))}   ${format(results.scripted.map((r) => r[key]))}   ${ratio(results.bare).padStart(7)}x   ${ratio(results.scripted).padStart(7)}x`,
    );
  }
  console.log(`home page live (the page's own first render in place of the prerendered frame): app ${format(results.app.map((r) => r.live)).trim()} ms`);
  const partMedians = (list) => Object.keys(list[0].parts).map((name) => `${name} ${median(list.map((r) => r.parts[name] ?? 0)).toFixed(0)}`).join(", ");
  console.log(`PSS by process (MiB, medians): app: ${partMedians(results.app)}; bare: ${partMedians(results.bare)}`);

  const book = makeBookHome();
  const opens = [];
  const switches = [];
  for (let run = 0; run < runs; run += 1) {
    const reader = await readerOnce(book);
    opens.push(reader.open);
    switches.push(...reader.switches);
    if (process.env.BENCH_VERBOSE) console.log(JSON.stringify({ run, reader }));
  }
  loads.push(loadLine());
  console.log(`reader open (30 chapters, first chapter shown, from navigation start): median ${median(opens).toFixed(0)} ms (target < 1000 ms)`);
  console.log(`chapter switch: median ${median(switches).toFixed(0)} ms over ${switches.length}, max ${Math.max(...switches).toFixed(0)} ms (target < 150 ms)`);
  console.log(`machine load (/proc/loadavg) before, after each pair, after the reader:\n  ${loads.join("\n  ")}`);
  console.log(`cpus: ${execFileSync("nproc", { encoding: "utf8" }).trim()}, 1-min load now ${loadavg()[0].toFixed(2)}`);
} finally {
  mapWatch.child.kill();
  rmSync(work, { recursive: true, force: true });
}
