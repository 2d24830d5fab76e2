// Loads the built page in headless Chromium in English, where the in-page mock answers every
// command, and walks the views whose texts follow the interface language: the shelf, the project's
// book tab with the workbench above it, the book workspace, its learning path and the settings.
// Checks that none of them shows a Chinese interface text or a date in another language's form,
// and keeps a screenshot of each in both themes under test-results/browser/. Exits non-zero when a
// check fails.

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";
import { serveFolder } from "../support/static-server.mjs";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const artifacts = join(root, "test-results", "browser");
const CHROMIUM = process.env.LANTERNFLY_CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-sync"];
const FIXTURE_BOOK = '[data-book-id="a1111111-1111-4111-8111-111111111111"]';
// Chinese characters and full-width punctuation; the fixture book's own title and chapters are
// user content and stay as written, so checks look only at interface texts.
const CJK = /[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]/;

let failures = 0;
function check(name, ok, detail = "") {
  if (!ok) failures++;
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ` — ${detail}` : ""}`);
}

const outDir = mkdtempSync(join(tmpdir(), "lanternfly-english-"));
let server;
let browser;
try {
  await build({ root, logLevel: "warn", build: { outDir, emptyOutDir: true } });
  execFileSync(process.execPath, [join(root, "scripts/build-first-frame.mjs"), outDir], { stdio: "inherit" });
  server = await serveFolder(outDir);
  const base = `http://127.0.0.1:${server.address().port}/`;
  mkdirSync(artifacts, { recursive: true });
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });

  for (const theme of ["dark", "light"]) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    await page.addInitScript((chosen) => {
      localStorage.setItem("lnf_ui_language", "en-US");
      localStorage.setItem("lnf_onboarding_completed_v1", "true");
      localStorage.setItem("lanternfly-theme", chosen);
      localStorage.setItem(
        "lanternfly-recent-projects",
        JSON.stringify([{ path: "fixtures/sample-project", name: "sample-project", lastOpenedAt: "2025-01-01T00:00:00.000Z", kind: "local" }]),
      );
    }, theme);
    const shot = (name) => page.screenshot({ path: join(artifacts, `english-${name}-${theme}.png`) });
    const textOf = async (selector) => ((await page.locator(selector).first().textContent()) ?? "").trim();

    // The shelf on the home page.
    await page.goto(base);
    await page.locator(FIXTURE_BOOK).waitFor({ timeout: 15_000 });
    await page.locator(".book-shelf-panel").scrollIntoViewIfNeeded();
    check(`${theme}: the shelf's header is English`, !CJK.test(await textOf(".book-shelf-panel header")), await textOf(".book-shelf-panel header"));
    await shot("shelf");

    // The project's book tab: sub-tabs, the book row with its state and date.
    await page.locator(".recent-project-chip").first().click();
    // Without a key the workbench's AI run is refused; the refusal reads in English.
    const aiStatus = page.getByTestId("ai-status");
    await page.waitForFunction(() => document.querySelector("[data-testid=ai-status]")?.textContent?.startsWith("⚠️"), null, { timeout: 15_000 }).catch(() => undefined);
    const refusal = ((await aiStatus.textContent()) ?? "").trim();
    check(`${theme}: the workbench's refusal without a key is English`, refusal.startsWith("⚠️ The model API key is missing or invalid (current provider: deepseek)") && !CJK.test(refusal), refusal);
    await page.getByRole("tab", { name: /Full Monograph/ }).or(page.getByText(/Full Monograph/).first()).first().click();
    await page.getByTestId("subtab-books").click();
    await page.getByTestId("book-row-state").first().waitFor({ timeout: 15_000 });
    const tabs = await page.locator("[data-testid^=subtab-]").allTextContents();
    check(`${theme}: the book tab's sub-tabs are English`, tabs.join("|").startsWith("Project Books (1)|Book Generation|Concept Topics"), tabs.join("|"));
    const state = await textOf("[data-testid=book-row-state]");
    check(`${theme}: the book row's state is English`, /^2 \/ 2 chapters · /.test(state) && !CJK.test(state), state);
    const updated = await textOf("[data-testid=book-row-updated]");
    check(`${theme}: the book row's date is written the English way`, /^Updated [A-Z][a-z]{2} \d{1,2}, 202[45], \d{1,2}:\d{2}\s[AP]M$/.test(updated), updated);
    check(`${theme}: the row's action is English`, (await textOf("[data-testid=continue-book]")) === "Continue This Book");
    await shot("project-books");

    // The book workspace and its learning path.
    await page.getByTestId("continue-book").click();
    await page.getByTestId("book-workspace").waitFor({ timeout: 15_000 });
    await shot("workspace");
    await page.getByText("🎓 Learning Path").first().click();
    const progress = page.getByTestId("learning-path-progress");
    await progress.waitFor({ timeout: 15_000 });
    check(`${theme}: the learning path counts steps in English`, (await progress.textContent()) === "0 / 2 steps completed", await progress.textContent());
    const card = await textOf("[data-testid=learning-step-card]");
    check(`${theme}: a step without goals says what reading it brings`, card.includes("• After reading, you will understand: how the program hands a name to greet"), card.slice(0, 200));
    check(`${theme}: the step card has no Chinese interface text`, !CJK.test(card), card.match(CJK)?.[0] ?? "");
    await shot("learning-path");

    // The settings page with its model panel.
    await page.locator(".nav-item").nth(2).click();
    await page.getByTestId("model-config-panel").waitFor({ timeout: 15_000 }).catch(() => {
      throw new Error(`the settings page did not show: ${pageErrors.join("; ") || "no page error"}`);
    });
    check(`${theme}: the model panel has one test button`, (await page.getByTestId("model-test").count()) === 1);
    const panel = await textOf("[data-testid=model-config-panel]");
    check(`${theme}: the model panel has no Chinese interface text`, !CJK.test(panel), panel.match(new RegExp(`.{0,30}${CJK.source}.{0,30}`))?.[0] ?? "");
    await shot("settings");

    check(`${theme}: no page errors`, pageErrors.length === 0, pageErrors.join("; "));
    await page.close();
  }
} catch (error) {
  check("the English views ran to the end", false, error instanceof Error ? error.message : String(error));
} finally {
  await browser?.close();
  server?.close();
  rmSync(outDir, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
