// Loads the built page in headless Chromium outside the desktop shell, where the in-page mock
// answers every command, and checks what a user would see: the built-in sample book on the shelf,
// the catalogue in each interface language and both themes. Screenshots go to
// test-results/browser/. Prints a summary and exits non-zero when any check fails.

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM, CHROMIUM_FLAGS as FLAGS, root, serveBuiltPage } from "./kitSupport.mjs";

const artifacts = join(root, "test-results", "browser");
const LANGUAGES = ["zh-CN", "en-US", "ja-JP", "ko-KR", "zh-TW", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU"];

const results = [];
function check(name, ok, detail = "") {
  results.push({ name, ok, detail });
  console.log(`${ok ? "PASS" : "FAIL"} ${name}${detail ? ` — ${detail}` : ""}`);
}

let served;
let browser;
try {
  served = await serveBuiltPage("lanternfly-page-");
  const { base } = served;
  mkdirSync(artifacts, { recursive: true });

  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
  const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
  const page = await context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(String(error)));

  // The first frame alone, with the page's modules held back: the home page in the system
  // language, styled, its shelf not yet claiming anything; then the page's own render replaces it.
  {
    const framePage = await context.newPage();
    await framePage.route(/\/assets\/index-[^/]*\.js$/, (route) => route.abort());
    await framePage.goto(base);
    const frame = await framePage.evaluate(() => ({
      marked: document.getElementById("root")?.hasAttribute("data-first-frame"),
      title: document.querySelector(".home-page h1")?.textContent ?? "",
      pending: document.querySelector("[data-testid=book-list-pending]") !== null,
      styled: getComputedStyle(document.querySelector(".app-shell")).display !== "block",
    }));
    check("the first frame shows the styled home page before any module runs", frame.marked && frame.title.startsWith("Turn an unfamiliar codebase") && frame.pending && frame.styled, JSON.stringify(frame));
    await framePage.screenshot({ path: join(artifacts, "first-frame-dark.png") });
    await framePage.unroute(/\/assets\/index-[^/]*\.js$/);
    await framePage.reload();
    await framePage.waitForFunction(() => !document.getElementById("root").hasAttribute("data-first-frame"), null, { timeout: 10000 });
    check("the page's first render replaces the frame", (await framePage.locator(".home-page").count()) === 1);
    await framePage.close();
  }

  await page.goto(base);
  const sample = page.locator('[data-book-id="official-sample-vue3-core"]');
  await sample.waitFor({ timeout: 10000 });
  const ids = await page.locator("[data-book-id]").evaluateAll((items) => items.map((item) => item.getAttribute("data-book-id")));
  check("the sample book is listed first, then the mock's fixture book", ids[0] === "official-sample-vue3-core" && ids.includes("a1111111-1111-4111-8111-111111111111"), ids.join(", "));
  check("no window opened the shell bridge", (await page.evaluate(() => window.__LANTERNFLY__ === undefined)) === true);
  check("starts dark before any choice is stored", (await page.evaluate(() => document.documentElement.dataset.theme)) === "dark");

  const taglines = new Map();
  // The first-start guide opens over the page; it has been seen once the shelf rendered above.
  await page.evaluate(() => localStorage.setItem("lnf_onboarding_completed_v1", "true"));
  for (const language of LANGUAGES) {
    await page.evaluate((code) => localStorage.setItem("lnf_ui_language", code), language);
    await page.reload();
    await sample.waitFor({ timeout: 10000 });
    const tagline = (await page.getByTestId("tagline").textContent())?.trim() ?? "";
    const sampleTitle = (await sample.locator(".book-card-title").textContent())?.trim() ?? "";
    taglines.set(language, tagline);
    check(`${language}: tagline and sample title render`, tagline !== "" && sampleTitle !== "", `${tagline} | ${sampleTitle}`);
    await page.screenshot({ path: join(artifacts, `language-${language}.png`) });
  }
  check("zh-CN shows the reference tagline", taglines.get("zh-CN") === "AI 架构洞察与体系化成书引擎");
  check("en-US shows the English tagline", taglines.get("en-US") === "AI Architectural Insight & Systematic Book Engine");
  check("every language shows its own tagline", new Set(taglines.values()).size === LANGUAGES.length);

  await page.evaluate(() => localStorage.setItem("lnf_ui_language", "en-US"));
  for (const theme of ["dark", "light"]) {
    await page.evaluate((value) => localStorage.setItem("lanternfly-theme", value), theme);
    await page.reload();
    await sample.waitFor({ timeout: 10000 });
    const applied = await page.evaluate(() => ({
      attribute: document.documentElement.dataset.theme,
      page: getComputedStyle(document.documentElement).getPropertyValue("--bg-page").trim(),
      text: getComputedStyle(document.body).color,
    }));
    const expectedPage = theme === "dark" ? "#090d16" : "#f4f6fb";
    check(`${theme} theme applies its tokens`, applied.attribute === theme && applied.page === expectedPage, JSON.stringify(applied));
    await page.screenshot({ path: join(artifacts, `theme-${theme}.png`) });
  }

  await page.getByRole("button", { name: "Dark" }).click();
  check("the theme switch changes the window and the stored choice", (await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem("lanternfly-theme")].join())) === "dark,dark");
  check("no page errors", pageErrors.length === 0, pageErrors.join("; "));
} catch (error) {
  check("browser check ran to the end", false, error instanceof Error ? error.message : String(error));
} finally {
  await browser?.close();
  served?.close();
}

const failed = results.filter((result) => !result.ok);
console.log(`\n${results.length - failed.length}/${results.length} browser checks passed${failed.length ? `; failed: ${failed.map((r) => r.name).join("; ")}` : ""}`);
process.exit(failed.length === 0 ? 0 : 1);
