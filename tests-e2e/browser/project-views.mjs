// Loads the built page's representation window in headless Chromium (the in-page mock answers the
// scan and file reads), checks both tiers and a tier link, and keeps screenshots of each tier in
// both themes under test-results/browser/. Exits non-zero when a check fails.

import { existsSync, mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { serveFolder } from "../support/static-server.mjs";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const dist = join(root, "dist");
const artifacts = join(root, "test-results", "browser");
const CHROMIUM = process.env.LANTERNFLY_CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"];
// The built page from scripts/build.sh; built here when a suite runs without it.
if (!existsSync(join(dist, "index.html"))) await build({ root, logLevel: "warn" });

let failures = 0;
function check(name, ok, detail = "") {
  if (!ok) failures++;
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ` — ${detail}` : ""}`);
}

const server = await serveFolder(dist);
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
