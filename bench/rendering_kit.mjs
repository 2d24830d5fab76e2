#!/usr/bin/env node
// Prints, for headless Chromium, how long the rendering components take on large inputs:
//   - a 10,000-line TypeScript file shown in the source viewer: all rows present with the first
//     screen highlighted (Prism or Shiki), Shiki on the first screen, Shiki on every line (target: under 1 s);
//   - a chapter with 30 Mermaid diagrams: until the first screen's diagrams are drawn, and until all
//     30 are drawn while the page is scrolled to each waiting diagram in turn (target: under 2 s).
// Times start when the page hands the input to the component (after the page itself has loaded)
// and are the minimum, median and maximum of several runs. Usage: node bench/rendering_kit.mjs [runs]

import { chromium } from "playwright-core";
import { CHROMIUM, CHROMIUM_FLAGS, serveKit } from "../tests-e2e/browser/kitSupport.mjs";

const runs = Number(process.argv[2] ?? 5);
const summary = (label, times) => {
  const sorted = [...times].sort((a, b) => a - b);
  console.log(`${label.padEnd(66)} min ${sorted[0].toFixed(0).padStart(5)} ms  median ${sorted[Math.floor(sorted.length / 2)].toFixed(0).padStart(5)} ms  max ${sorted[sorted.length - 1].toFixed(0).padStart(5)} ms`);
};

// Polls inside the page on every frame until `ready` holds; answers ms since __kitStarted.
const untilReady = (page, ready, timeout = 60000) =>
  page.evaluate(
    ({ ready, timeout }) =>
      new Promise((resolve, reject) => {
        const test = new Function(`return (${ready})`);
        const limit = performance.now() + timeout;
        const tick = () => {
          if (window.__kitStarted !== undefined && test()) return resolve(performance.now() - window.__kitStarted);
          if (performance.now() > limit) return reject(new Error(`not ready: ${ready}`));
          requestAnimationFrame(tick);
        };
        tick();
      }),
    { ready, timeout },
  );

const kit = await serveKit();
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const prism = [];
  const shiki = [];
  const shikiFirst = [];
  const diagrams = [];
  const firstScreen = [];
  // One unmeasured load first, so every measured run finds Shiki's and Mermaid's chunks in the cache like a second view would.
  for (let run = 0; run <= runs; run += 1) {
    await page.goto(`${kit.base}?scene=viewer&generate=10000`);
    const first = await untilReady(page, `document.querySelectorAll(".source-line").length === 10000 && document.querySelector('[data-line="40"] .token, [data-line="40"] span[style]') !== null`);
    const visible = await untilReady(page, `document.querySelector('[data-line="40"] .source-line-content span[style]') !== null`);
    const full = await untilReady(page, `document.querySelector('.source-viewer[data-engine="shiki"] [data-line="10000"] span[style]') !== null`);
    await page.goto(`${kit.base}?scene=bench-diagrams&count=30`);
    const screen = await untilReady(
      page,
      `document.querySelectorAll(".mermaid-wrapper svg").length > 0 && [...document.querySelectorAll(".mermaid-loading")].every((e) => e.getBoundingClientRect().top > innerHeight)`,
    );
    // Scroll to whichever diagram still waits, until all are drawn.
    const drawn = await untilReady(page, `(() => { const waiting = document.querySelector(".mermaid-loading"); if (waiting) waiting.scrollIntoView(); return document.querySelectorAll(".mermaid-wrapper svg").length === 30; })()`);
    if (run === 0) continue;
    firstScreen.push(screen);
    prism.push(first);
    shikiFirst.push(visible);
    shiki.push(full);
    diagrams.push(drawn);
  }
  console.log(`Chromium ${browser.version()}, ${runs} runs`);
  summary("10,000-line TypeScript file: all rows, first screen highlighted", prism);
  summary("10,000-line TypeScript file: Shiki colours on the first screen", shikiFirst);
  summary("10,000-line TypeScript file: Shiki colours on every line", shiki);
  summary("chapter with 30 Mermaid diagrams: first screen drawn", firstScreen);
  summary("chapter with 30 Mermaid diagrams: all 30 drawn (scrolling to each)", diagrams);
} finally {
  await browser.close();
  kit.close();
}
