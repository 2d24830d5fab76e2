#!/usr/bin/env node
// Renders the main window's first frame (src/main/firstFrame) in every interface language after the
// page's build, and puts it into dist: the frames, with the script that shows the window's own,
// as dist/first-frame.js, run right after the root element (it also titles every window in its
// language from the words of the window titles put in beside the frames); and the style sheets the frame's views
// use, linked in the page's head so the first paint is styled. The frames are rendered by the
// page's own views under a DOM stand-in, from the same build's style modules.
// Usage: node scripts/build-first-frame.mjs [built page folder, default dist]
// (npm run build runs it after vite build)

import { mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { JSDOM } from "jsdom";
import { rolldown } from "rolldown";
import { build } from "vite";

const root = resolve(fileURLToPath(new URL("..", import.meta.url)));
const dist = resolve(process.argv[2] ?? join(root, "dist"));
const fail = (message) => {
  console.error(`first frame: ${message}`);
  process.exit(1);
};

// The style sheets of the main window's view and every chunk it imports statically, from the
// page build's manifest (which is not shipped).
function mainWindowStyleSheets() {
  const manifestFile = join(dist, ".vite/manifest.json");
  const manifest = JSON.parse(readFileSync(manifestFile, "utf8"));
  rmSync(join(dist, ".vite"), { recursive: true, force: true });
  const start = Object.keys(manifest).find((key) => manifest[key].src === "src/main/MainWindow.tsx");
  if (!start) fail("the build has no chunk for the main window's view");
  const sheets = new Set();
  const seen = new Set();
  const visit = (key) => {
    if (seen.has(key) || !manifest[key]) return;
    seen.add(key);
    (manifest[key].css ?? []).forEach((sheet) => sheets.add(sheet));
    (manifest[key].imports ?? []).forEach(visit);
  };
  visit(start);
  // The entry's own sheets are linked by the build already.
  const entry = Object.values(manifest).find((chunk) => chunk.isEntry);
  (entry?.css ?? []).forEach((sheet) => sheets.delete(sheet));
  return [...sheets];
}

// A DOM stand-in as the page's globals, the way the unit tests run the views.
function installDom() {
  const dom = new JSDOM("<!doctype html><html><body></body></html>", { url: "http://localhost/", pretendToBeVisual: true });
  for (const key of Object.getOwnPropertyNames(dom.window)) {
    if (key in globalThis) continue;
    Object.defineProperty(globalThis, key, { configurable: true, get: () => dom.window[key] });
  }
  // Node has event classes of its own; the stand-in's elements take only the stand-in's events
  // (the first-start welcome's focus handling dispatches one).
  for (const key of ["window", "document", "navigator", "localStorage", "sessionStorage", "location", "Event", "CustomEvent"]) {
    Object.defineProperty(globalThis, key, { configurable: true, get: () => dom.window[key] });
  }
}

async function renderFrames() {
  // Inside the project, so the rendering module finds the page's libraries.
  const out = mkdtempSync(join(root, "node_modules", ".first-frame-"));
  try {
    await build({
      root,
      logLevel: "warn",
      build: { ssr: "src/main/firstFrame/renderFirstFrame.tsx", outDir: out, emptyOutDir: true, manifest: false, copyPublicDir: false },
    });
    installDom();
    const { renderFirstFrame, firstRenderInputs, windowTitleWordsIn, INTERFACE_LANGUAGES } = await import(pathToFileURL(join(out, "renderFirstFrame.js")).href);
    const frames = {};
    const titles = {};
    for (const { code } of INTERFACE_LANGUAGES) {
      frames[code] = await renderFirstFrame(code);
      if (!frames[code].includes("home-page")) fail(`the ${code} frame holds no home page`);
      titles[code] = await windowTitleWordsIn(code);
    }
    // Nothing is stored under the stand-in: the frames are a first start's.
    return { frames, titles, inputs: firstRenderInputs() };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// Every style-module class the frames use must be defined in a sheet the page links at start, or
// the first paint would be unstyled.
function checkClasses(frames, sheets) {
  const css = [...readFileSync(join(dist, "index.html"), "utf8").matchAll(/href="\.\/(assets\/[^"]+\.css)"/g)]
    .map((match) => match[1])
    .concat(sheets)
    .map((sheet) => readFileSync(join(dist, sheet), "utf8"))
    .join("\n");
  for (const [language, frame] of Object.entries(frames)) {
    for (const [, list] of frame.matchAll(/class="([^"]*)"/g)) {
      for (const name of list.split(/\s+/)) {
        if (/^_[\w-]+_[a-z0-9]{5}_\d+$/.test(name) && !css.includes(`.${name}`)) fail(`the ${language} frame uses .${name}, which no start sheet defines`);
      }
    }
  }
}

async function writeScript(frames, titles, inputs) {
  const bundle = await rolldown({
    input: join(root, "src/main/firstFrame/firstFrameBoot.ts"),
    cwd: root,
    transform: { define: { FIRST_FRAMES: JSON.stringify({ inputs, byLanguage: frames, titles }) } },
    logLevel: "silent",
  });
  await bundle.write({ file: join(dist, "first-frame.js"), format: "iife", minify: true });
  await bundle.close();
}

function linkIntoPage(sheets) {
  const file = join(dist, "index.html");
  let page = readFileSync(file, "utf8");
  const rootElement = '<div id="root"></div>';
  if (!page.includes(rootElement) || !page.includes("</head>")) fail("the built page has no empty root or no head");
  const links = sheets.map((sheet) => `    <link rel="stylesheet" crossorigin href="./${sheet}">\n`).join("");
  page = page.replace(/\n\s*<\/head>/, `\n${links}  </head>`).replace(rootElement, `${rootElement}\n    <script src="./first-frame.js"></script>`);
  writeFileSync(`${file}.tmp`, page);
  renameSync(`${file}.tmp`, file);
}

const sheets = mainWindowStyleSheets();
process.env.NODE_ENV = "production";
const { frames, titles, inputs } = await renderFrames();
checkClasses(frames, sheets);
await writeScript(frames, titles, inputs);
linkIntoPage(sheets);
const size = Object.values(frames).reduce((sum, frame) => sum + frame.length, 0);
console.log(`first frame: ${Object.keys(frames).length} languages, ${Math.round(size / 1024)} KiB of markup, ${sheets.length} start sheets`);
// The views' timers and the DOM stand-in would keep the process alive.
process.exit(0);
