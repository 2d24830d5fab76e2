// Loads the built page's representation window in headless Chromium (the in-page mock answers the
// scan and file reads), checks both tiers and a tier link, and keeps screenshots of each tier in
// both themes under test-results/browser/. Exits non-zero when a check fails.

import { createServer } from "node:http";
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const dist = join(root, "dist");
const artifacts = join(root, "test-results", "browser");
const CHROMIUM = process.env.LANTERNFLY_CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"];
// The built page from scripts/build.sh; built here when a suite runs without it.
if (!existsSync(join(dist, "index.html"))) await build({ root, logLevel: "warn" });
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".json": "application/json", ".md": "text/markdown" };

let failures = 0;
function check(name, ok, detail = "") {
  if (!ok) failures++;
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ` — ${detail}` : ""}`);
}

const server = createServer((request, response) => {
  const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
  const file = normalize(join(dist, path === "/" ? "index.html" : path));
  if (!file.startsWith(dist + sep)) return void response.writeHead(403).end();
  try {
    if (!statSync(file).isFile()) throw new Error("not a file");
    response.writeHead(200, { "Content-Type": MIME[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;
mkdirSync(artifacts, { recursive: true });
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
try {
  for (const tier of ["paragraphs", "topics"]) {
    for (const theme of ["light", "dark"]) {
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      await page.addInitScript((value) => localStorage.setItem("lanternfly-theme", value), theme);
      const query = new URLSearchParams({ view: "representation", tier, sourcePath: "/fixtures/demo", projectName: "demo" });
      await page.goto(`${origin}/?${query}`);
      const tierView = page.locator(`[data-testid=${tier}-tier]`);
      await tierView.waitFor({ timeout: 20_000 }).catch(() => undefined);
      check(`${tier} (${theme}) shows the tier`, await tierView.isVisible());
      const link = page.locator(tier === "paragraphs" ? "[data-testid=fact-anchor]" : "[data-testid=topic-file]").first();
      if (await link.count()) {
        await link.click();
        const path = page.locator("[data-testid=source-pane-path]");
        await path.waitFor({ timeout: 10_000 }).catch(() => undefined);
        check(`${tier} (${theme}) link opens the source pane`, (await path.count()) > 0 && (await path.textContent()) !== "");
      } else {
        check(`${tier} (${theme}) has a source link`, false);
      }
      await page.screenshot({ path: join(artifacts, `representation-${tier}-${theme}-zh-CN.png`) });
      await page.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failures ? 1 : 0);
