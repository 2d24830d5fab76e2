// Loads the built page in headless Chromium with its commands answered by the real back end
// (build/backend/lanternfly-invoke, through the bridge's answer with a failure's code and facts)
// and walks the settings' four tabs with the account service unreachable and refusing (HTTP 401,
// 403 and 500 from a stand-in on 127.0.0.1), in English and in Simplified Chinese, in both themes.
// In English no screen may hold a Chinese character outside text marked with a language of its
// own (the language menu's names); in Simplified Chinese the account banner and the storage hint
// read exactly as the back end and the page's fixed texts write them. Screenshots go to
// test-results/browser/failures-<screen>-<language>-<theme>.png. Exits non-zero when a check fails.

import { join } from "node:path";
import { chromium } from "playwright-core";
import { startRefusingAccountService } from "../support/servers.mjs";
import { CHROMIUM, CHROMIUM_FLAGS as FLAGS, checkList, installAnsweringShell, openSettingsTab, realBackend, screenLooker, serveBuiltPage, useAccountService } from "./kitSupport.mjs";

const UNREACHABLE = "https://account.example.invalid";

const checks = checkList();
const { check } = checks;

let served;
let browser;
let backend;
let service;
try {
  backend = realBackend();
  const setApiBase = (apiBase) => useAccountService(backend, apiBase);

  served = await serveBuiltPage("lanternfly-failures-");
  service = await startRefusingAccountService();
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });

  for (const language of ["en-US", "zh-CN"]) {
    for (const theme of ["dark", "light"]) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      await installAnsweringShell(context, backend, language, theme);
      const page = await context.newPage();
      const pageErrors = [];
      page.on("pageerror", (error) => pageErrors.push(String(error)));
      const at = `${language} ${theme}`;
      const look = screenLooker(page, check, { prefix: "failures", language, theme });
      const openSettings = (tab) => openSettingsTab(page, served.base, tab);

      // The four tabs, the account service unreachable (its address names no host that resolves).
      await setApiBase(UNREACHABLE);
      await openSettings("model");
      await page.getByTestId("model-config-panel").waitFor({ timeout: 20_000 });
      await look("settings-model");

      await page.getByTestId("settings-tab-storage").click();
      const hint = page.getByTestId("export-directory-hint");
      await hint.waitFor({ timeout: 20_000 });
      const hintText = ((await hint.textContent()) ?? "").trim();
      const exportsFolder = join(backend.dataDirectory, "exports");
      if (language === "zh-CN") {
        check(`${at}: the storage hint is the back end's own`, hintText === `未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（${exportsFolder}）`, hintText);
      } else {
        check(`${at}: the storage hint names the exports folder in English`, hintText.includes(exportsFolder) && hintText.startsWith("When none is chosen"), hintText);
      }
      await look("settings-storage");

      await page.getByTestId("settings-tab-feedback").click();
      await page.waitForFunction(() => document.querySelector("[data-testid=settings-page]")?.getAttribute("data-tab") === "feedback", null, { timeout: 20_000 });
      await look("settings-feedback");

      await page.getByTestId("settings-tab-account").click();
      const banner = page.getByTestId("account-unreachable");
      await banner.waitFor({ timeout: 30_000 });
      const unreachable = ((await banner.textContent()) ?? "").trim();
      const address = `${UNREACHABLE}/v1/meta`;
      if (language === "zh-CN") {
        check(
          `${at}: the unreachable banner reads as the page and the back end write it`,
          /^无法连接到账号服务器，请检查网络连接后重试。（连不上账号服务 https:\/\/account\.example\.invalid\/v1\/meta。请检查网络连接或稍后重试。详情：.+）$/.test(unreachable),
          unreachable,
        );
      } else {
        check(
          `${at}: the unreachable banner names the address and the client's cause`,
          unreachable.startsWith("Cannot reach the account server.") && unreachable.includes(`Cannot reach the account service at ${address}.`) && /Details: \S/.test(unreachable),
          unreachable,
        );
      }
      await look("account-unreachable");

      // The service answers, but refuses.
      await setApiBase(service.origin);
      for (const status of [401, 403, 500]) {
        service.setStatus(status);
        await openSettings("account");
        const refused = page.getByTestId("account-unreachable");
        await refused.waitFor({ timeout: 30_000 });
        const text = ((await refused.textContent()) ?? "").trim();
        const expected =
          language === "zh-CN"
            ? `无法连接到账号服务器，请检查网络连接后重试。（HTTP ${status} ${service.origin}/v1/meta：stand-in refused with ${status}）`
            : `Cannot reach the account server. Check the network connection and try again. (The account service answered HTTP ${status} (${service.origin}/v1/meta): stand-in refused with ${status})`;
        check(`${at}: the account refused with ${status} reads in its language`, text === expected, text);
        await look(`account-http-${status}`);
      }

      check(`${at}: no page errors`, pageErrors.length === 0, pageErrors.join("; "));
      await context.close();
    }
  }
} catch (error) {
  check("the failure views ran to the end", false, error instanceof Error ? error.stack ?? error.message : String(error));
} finally {
  await browser?.close();
  served?.close();
  await service?.stop();
  backend?.cleanup();
}
process.exit(checks.failed ? 1 : 0);
