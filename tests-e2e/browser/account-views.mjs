// Loads the built page in headless Chromium with its commands answered by the real back end
// (build/backend/lanternfly-invoke, with a private bus and unlocked keyring for the sign-in tokens)
// and the stand-in account service on 127.0.0.1, in English and in Simplified Chinese, in both
// themes: signs in with a password through the account panel, opens the delete-account dialog and
// checks that it asks for the catalogue's confirmation words in the interface language, that the
// delete button stays disabled for any other words and is enabled by those, and that deleting
// reaches the service with the session and leaves the page signed out. In English no screen may
// hold a Chinese character outside text in a language of its own. Screenshots go to
// test-results/browser/account-<screen>-<language>-<theme>.png. Exits non-zero when a check fails.

import { chromium } from "playwright-core";
import { startAccountService, STAND_IN_PASSWORD } from "../../src/testing/accountServer.mjs";
import { catalogue } from "../support/catalogue.mjs";
import {
  CHROMIUM,
  CHROMIUM_FLAGS as FLAGS,
  checkList,
  installAnsweringShell,
  openSettingsTab,
  realBackend,
  screenLooker,
  serveBuiltPage,
  useAccountService,
} from "./kitSupport.mjs";

const LANGUAGES = ["en-US", "zh-CN"];
// The Simplified Chinese words are the reference ones and kept exactly.
const ZH_CN_KEYWORD = "我确认注销账号";

const checks = checkList();
const { check } = checks;

let served;
let browser;
let backend;
let service;
try {
  backend = realBackend();
  await backend.startKeyring();
  service = await startAccountService();
  await useAccountService(backend, service.origin);
  served = await serveBuiltPage("lanternfly-account-");
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });

  const keywords = Object.fromEntries(LANGUAGES.map((language) => [language, catalogue(language)("account.deleteConfirmKeyword")]));
  check("the zh-CN catalogue's confirmation words are the reference ones", keywords["zh-CN"] === ZH_CN_KEYWORD, keywords["zh-CN"]);

  for (const language of LANGUAGES) {
    const keyword = keywords[language];
    const otherKeyword = keywords[LANGUAGES.find((other) => other !== language)];
    const prompt = catalogue(language)("accountPanel.deletePrompt", { keyword });
    const deleted = catalogue(language)("account.accountDeleted");
    // Words that must not enable the button: nothing, the other language's words, and near misses.
    const wrongWords = [
      ["nothing typed", ""],
      ["the other language's words", otherKeyword],
      ["the words less their last character", keyword.slice(0, -1)],
      ["the words with one character more", `${keyword}${keyword.at(-1)}`],
      ["the words in lower case", keyword.toLowerCase()],
    ].filter(([, words]) => words !== keyword);

    for (const theme of ["dark", "light"]) {
      const at = `${language} ${theme}`;
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      await installAnsweringShell(context, backend, language, theme);
      const page = await context.newPage();
      const pageErrors = [];
      page.on("pageerror", (error) => pageErrors.push(String(error)));
      const look = screenLooker(page, check, { prefix: "account", language, theme });
      const panel = page.getByTestId("account-panel");

      // Signed out, then signed in with a password: the tokens go to the keyring, and the panel
      // reads the signed-in state back through a later command of its own.
      await openSettingsTab(page, served.base, "account");
      await page.locator('[data-testid=account-panel][data-signed-in="false"]').waitFor({ timeout: 30_000 });
      await look("signed-out");
      const signIns = service.to("/v1/auth/login-password").length;
      await page.getByTestId("account-mode-password").click();
      await page.getByTestId("account-password-identifier").fill("13800138000");
      await page.getByTestId("account-password").fill(STAND_IN_PASSWORD);
      await page.getByTestId("account-password-login").click();
      await page.locator('[data-testid=account-panel][data-signed-in="true"]').waitFor({ timeout: 30_000 });
      check(`${at}: the password sign-in reached the service`, service.to("/v1/auth/login-password").length === signIns + 1);
      const token = `stand-in-access-${service.state.issued}`;
      check(`${at}: the account is read with the session's token`, service.to("/v1/me").some((request) => request.bearer === token), token);
      check(`${at}: the panel shows the signed-in account`, ((await page.getByTestId("account-user").textContent()) ?? "").trim() === "138****8000");
      await look("signed-in");

      // The dialog asks for the catalogue's words in the interface language.
      const deletes = service.to("/v1/auth/delete-account").length;
      await page.getByTestId("account-delete-open").click();
      const shownPrompt = ((await page.getByTestId("account-delete-prompt").textContent()) ?? "").trim();
      check(`${at}: the dialog asks for "${keyword}"`, shownPrompt === prompt, shownPrompt);
      const input = page.getByTestId("account-delete-input");
      const confirm = page.getByTestId("account-delete-confirm");
      for (const [what, words] of wrongWords) {
        await input.fill(words);
        check(`${at}: ${what} leaves the delete button disabled`, await confirm.isDisabled(), JSON.stringify(words));
      }
      check(`${at}: no delete reached the service while the words were wrong`, service.to("/v1/auth/delete-account").length === deletes);
      await look("delete-wrong-words");
      // Spaces around the words are forgiven; the words themselves are not.
      await input.fill(` ${keyword} `);
      check(`${at}: the words enable the delete button`, await confirm.isEnabled());
      await look("delete-confirm");

      await confirm.click();
      await page.locator('[data-testid=account-panel][data-signed-in="false"]').waitFor({ timeout: 30_000 });
      const sent = service.to("/v1/auth/delete-account").slice(deletes);
      check(`${at}: one delete reached the service with the session`, sent.length === 1 && sent[0].bearer === token, JSON.stringify(sent));
      const message = ((await page.getByTestId("account-message").textContent()) ?? "").trim();
      check(`${at}: the page says the account is deleted`, message === deleted, message);
      await look("deleted");

      check(`${at}: no page errors`, pageErrors.length === 0, pageErrors.join("; "));
      await context.close();
    }
  }
} catch (error) {
  check("the account views ran to the end", false, error instanceof Error ? error.stack ?? error.message : String(error));
} finally {
  await browser?.close();
  served?.close();
  await service?.stop();
  backend?.cleanup();
}
process.exit(checks.failed ? 1 : 0);
