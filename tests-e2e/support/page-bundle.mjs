// Bundles front-end modules into one script that a test hands to the page (WebDriver execute), so
// the real modules run in the real window against the shell's bridge and HTTP facility.

import { rolldown } from "rolldown";
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { tmpdir } from "node:os";
import { repoRoot } from "./app.mjs";

// Vite's "?raw" imports (a file's text as the default export), which the front end uses for the
// sample sources.
const RAW = "?raw";
export const rawText = {
  name: "raw-text",
  resolveId(source, importer) {
    if (!source.endsWith(RAW) || !importer) return null;
    return resolve(dirname(importer), source.slice(0, -RAW.length)) + RAW;
  },
  load(id) {
    if (!id.endsWith(RAW)) return null;
    return `export default ${JSON.stringify(readFileSync(id.slice(0, -RAW.length), "utf8"))};`;
  },
};

// Style sheets become <style> elements (the page policy allows inline styles). A CSS module's
// default export maps each class name to itself: a test page has no build step to rename them.
const STYLE = "?style";
export const styleSheetsAsStyleElements = {
  name: "css-as-style",
  resolveId(source, importer) {
    if (!source.endsWith(".css")) return null;
    return (importer && source.startsWith(".") ? resolve(dirname(importer), source) : source) + STYLE;
  },
  load(id) {
    if (!id.endsWith(".css" + STYLE)) return null;
    const path = id.slice(0, -STYLE.length);
    const css = readFileSync(path, "utf8");
    const inject = `const style = document.createElement("style"); style.textContent = ${JSON.stringify(css)}; document.head.appendChild(style);`;
    if (!path.endsWith(".module.css")) return inject;
    const classes = [...new Set([...css.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((match) => match[1]))];
    return `${inject}\nexport default ${JSON.stringify(Object.fromEntries(classes.map((name) => [name, name])))};`;
  },
};

// `entry` is module source; its imports name packages or absolute paths (see `sourceModule`).
// `plugins` are added to the raw-text one (e.g. for style sheets a view imports).
export async function bundleForPage(entry, { plugins = [] } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "lanternfly-page-entry-"));
  const file = join(folder, "entry.mjs");
  writeFileSync(file, entry);
  try {
    const bundle = await rolldown({
      input: file,
      platform: "browser",
      cwd: repoRoot,
      resolve: { modules: [join(repoRoot, "node_modules")] },
      plugins: [rawText, ...plugins],
      // Vite's build settings: none are set for a test page, as in a default build.
      transform: { define: { "import.meta.env": JSON.stringify({ MODE: "test", DEV: false, PROD: true }) } },
      logLevel: "silent",
    });
    const { output } = await bundle.generate({ format: "iife" });
    await bundle.close();
    return output[0].code;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The absolute path of a front-end module, for an entry's import.
export const sourceModule = (path) => JSON.stringify(join(repoRoot, path));

// The AI SDK's streamText and OpenAI-compatible provider as window.__testAi.
export function bundleAiSdk() {
  return bundleForPage(
    `import { streamText } from "ai";
     import { createOpenAI } from "@ai-sdk/openai";
     window.__testAi = { streamText, createOpenAI };`,
  );
}
