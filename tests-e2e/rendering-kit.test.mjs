// The shared rendering components inside the real application window (WebKitGTK, the page's own
// origin and content policy): the hostile chapter stays inert and reaches no command, a Mermaid
// diagram draws, and the highlighter's WebAssembly engine and the CSS custom highlight of the
// selection pin work. One application launch for the whole file.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { rolldown } from "rolldown";
import { launchApp, repoRoot } from "./support/app.mjs";
import { inPage } from "./support/page.mjs";
import { rawText, styleSheetsAsStyleElements } from "./support/page-bundle.mjs";

const artifacts = join(repoRoot, "test-results", "rendering-kit");
const src = (path) => JSON.stringify(join(repoRoot, path));

// The components as one script for WebDriver's execute: their stylesheets become <style> elements
// (the page policy allows inline styles) and lazily loaded chunks (Mermaid, Shiki, grammars) are
// inlined, since a script handed to the page cannot fetch chunks of its own.
const pagePlugins = [styleSheetsAsStyleElements, rawText];

async function bundleKit() {
  const folder = mkdtempSync(join(tmpdir(), "lanternfly-kit-entry-"));
  const entry = join(folder, "entry.tsx");
  writeFileSync(
    entry,
    `import { createElement } from "react";
     import { createRoot } from "react-dom/client";
     import ${src("src/styles/index.css")};
     import { ChapterMarkdown, MermaidDiagram, SourceViewer } from ${src("src/components/index.ts")};
     import { prepareChapterMarkdown } from ${src("src/lib/citations/index.ts")};
     import { highlightSourceLines } from ${src("src/lib/highlight/index.ts")};
     import { selectionPin } from ${src("src/lib/selection/index.ts")};
     import { initInterfaceLanguage } from ${src("src/i18n/index.ts")};
     import hostile from ${src("src/components/fixtures/hostileChapter.md?raw")};
     let root;
     function mount(element) {
       let host = document.getElementById("kit-host");
       if (!host) {
         host = document.createElement("div");
         host.id = "kit-host";
         host.style.cssText = "position:fixed;inset:0;z-index:50000;overflow:auto;padding:16px;background:var(--bg-page)";
         document.body.appendChild(host);
         root = createRoot(host);
       }
       root.render(element);
     }
     window.__kit = {
       ready: initInterfaceLanguage(),
       hostile: () => mount(createElement(ChapterMarkdown, { content: prepareChapterMarkdown(hostile, "en-US"), sourcePath: "", onFactClick: () => {} })),
       diagram: (chart) => mount(createElement(MermaidDiagram, { chart })),
       viewer: (content) => mount(createElement("div", { style: { height: "80vh" } }, createElement(SourceViewer, { filePath: "src/kit.ts", content, totalLines: content.split("\\n").length, language: "typescript" }))),
       highlightSourceLines,
       selectionPin,
     };`,
  );
  try {
    const bundle = await rolldown({ input: entry, platform: "browser", cwd: repoRoot, resolve: { modules: [join(repoRoot, "node_modules")] }, plugins: pagePlugins, logLevel: "silent", transform: { jsx: "react-jsx", define: { "import.meta.env": "{}" } } });
    const { output } = await bundle.generate({ format: "iife", codeSplitting: false, inlineDynamicImports: true });
    await bundle.close();
    return output[0].code;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const filesNamed = (folder, name) => {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true }).filter((entry) => String(entry).endsWith(name));
};

describe("rendering kit in the application window", { timeout: 240_000 }, () => {
  let app;

  before(async () => {
    mkdirSync(artifacts, { recursive: true });
    const script = await bundleKit();
    app = await launchApp();
    await app.session.execute(script);
    assert.deepEqual(await inPage(app.session, "() => window.__kit.ready.then(() => null)"), { value: null });
  });

  after(async () => {
    await app?.stop();
  });

  // Polls from here: the page's policy forbids building functions from strings inside it.
  async function waitInPage(condition, ms = 30_000) {
    const limit = Date.now() + ms;
    for (;;) {
      const answer = await inPage(app.session, `async () => (${condition})`);
      if (answer.value) return answer;
      if (Date.now() > limit) throw new Error(`timed out waiting for ${condition}: ${JSON.stringify(answer)}`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }

  test("the hostile chapter renders inert: no script runs and no command or store write happens", async () => {
    await inPage(app.session, "async () => { window.__kit.hostile(); }");
    await waitInPage(`document.querySelector("#kit-host .mermaid-wrapper svg, #kit-host .mermaid-fallback")`);
    // What the hostile text could start (a diagram's script, an image's error handler, a click's
    // navigation) must not have run: only a window of time shows that, here and after the clicks.
    await new Promise((done) => setTimeout(done, 1500));
    const state = await inPage(
      app.session,
      `async () => {
         const host = document.getElementById("kit-host");
         for (const element of host.querySelectorAll("a, div, details, .mermaid-wrapper")) element.click?.();
         await new Promise((done) => setTimeout(done, 300));
         return {
           ran: window.__hostileRan ?? null,
           dangerous: host.querySelectorAll("script, iframe, object, embed, meta, form").length,
           handlers: [...host.querySelectorAll("*")].flatMap((e) => [...e.attributes].filter((a) => /^on/i.test(a.name)).map((a) => a.name)),
           scriptUrls: /javascript:|vbscript:/i.test(host.innerHTML),
           text: host.textContent.includes("[FACT:/etc/passwd:1-3]"),
           href: location.href,
         };
       }`,
    );
    writeFileSync(join(artifacts, "window-hostile-chapter-dark-en-US.png"), await app.session.screenshot());
    assert.deepEqual(state.value, { ran: null, dangerous: 0, handlers: [], scriptUrls: false, text: true, href: state.value.href });
    assert.match(state.value.href, /^lanternfly:\/\/app\//);
    assert.deepEqual(filesNamed(app.home, "hostile.json"), [], "a store write from the chapter reached the shell");
  });

  test("a Mermaid diagram draws in the window", async () => {
    await inPage(app.session, `async () => { window.__kit.diagram("flowchart LR\\n  A[Page (WebKit)] --> B{Bridge}\\n  B --> C[Back end]"); }`);
    const drawn = await waitInPage(`(() => { const svg = document.querySelector("#kit-host .mermaid-wrapper svg"); const node = svg?.querySelector(".node rect, .node polygon"); return svg && node && svg.textContent.includes("Bridge") && { labels: svg.textContent, fill: getComputedStyle(node).fill }; })()`);
    writeFileSync(join(artifacts, "window-mermaid-dark-en-US.png"), await app.session.screenshot());
    assert.ok(drawn.value, JSON.stringify(drawn));
    assert.match(drawn.value.labels, /Page \(WebKit\)/);
    assert.equal(drawn.value.fill, "rgb(30, 41, 59)");
  });

  test("Shiki's WebAssembly engine highlights, and the selection pin paints through CSS custom highlights", async () => {
    const lines = await inPage(app.session, `() => window.__kit.highlightSourceLines("const answer: number = 42; // <b>", "typescript", "a.ts", "dark")`);
    assert.ok(Array.isArray(lines.value), JSON.stringify(lines));
    assert.match(lines.value[0], /<span style="color:#[0-9A-Fa-f]{6}">const<\/span>/);
    assert.match(lines.value[0], /&lt;b&gt;/);
    const code = Array.from({ length: 40 }, (_, i) => `export const value${i} = ${i} * 2; // line ${i + 1}`).join("\n");
    await inPage(app.session, "async (code) => { window.__kit.viewer(code); }", code);
    await waitInPage(`document.querySelector('#kit-host .source-viewer[data-engine="shiki"] [data-line="40"] span[style]')`);
    const pinned = await inPage(
      app.session,
      `async () => {
         const start = document.querySelector('[data-line="12"] [data-line-content]');
         const end = document.querySelector('[data-line="9"] [data-line-content]');
         const range = document.createRange();
         range.setStart(end.firstChild, 0);
         range.setEnd(start.lastChild, start.lastChild.childNodes.length || start.lastChild.textContent.length);
         const selection = document.getSelection();
         selection.removeAllRanges();
         selection.addRange(range);
         const pinnedNow = window.__kit.selectionPin.pinCurrentSelection();
         selection.removeAllRanges();
         await new Promise((done) => requestAnimationFrame(done));
         return { pinnedNow, highlights: typeof CSS.highlights !== "undefined" && CSS.highlights.has("lanternfly-selection-pin"), text: window.__kit.selectionPin.pinnedText().split("\\n").length, pinned: window.__kit.selectionPin.pinnedText(), rects: document.querySelectorAll(".lanternfly-selection-pin-rect").length };
       }`,
    );
    writeFileSync(join(artifacts, "window-source-viewer-dark-en-US.png"), await app.session.screenshot());
    assert.equal(pinned.value.pinnedNow, true);
    assert.equal(pinned.value.highlights, true, "CSS.highlights is missing or the pin was not registered");
    assert.equal(pinned.value.text, 4, JSON.stringify(pinned.value));
    assert.ok(pinned.value.rects > 0);
  });
});
