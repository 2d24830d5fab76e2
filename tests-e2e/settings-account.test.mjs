// The settings page and the account panel in the real window, with the real Secret Service and the
// stand-in account service on 127.0.0.1: a pasted key is stored in the keyring and nowhere else,
// clearing removes it, a captcha drag by the driver sends its offset and trajectory, and the
// pages are photographed in both themes.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { KEYRING_NEEDED, keyringHas, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { driving } from "./support/driving.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startAccountService, STAND_IN_DEV_CODE } from "../src/testing/accountServer.mjs";
import { savePicture } from "./support/screens.mjs";

const APP_PAGE = "lanternfly://app/index.html";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const KEY = "sk-e2e-road-0123456789abcdef";

describe("settings and account in the application window", { timeout: 300_000 }, () => {
  let app;
  let service;
  const shots = join(repoRoot, "test-results");

  const js = (script, ...args) => app.session.execute(script, ...args);
  const byTestId = (id) => app.session.find(`[data-testid="${id}"]`);
  const visible = (id) => waitFor(async () => (await js(`return !!document.querySelector('[data-testid="${id}"]')`)) === true, { timeoutMs: 30_000, what: id });
  const click = async (id) => {
    await visible(id);
    await app.session.click(await byTestId(id));
  };
  const { waitEnabled } = driving(() => app.session);
  const takesInput = (id) => waitEnabled(`[data-testid="${id}"]`);
  const type = async (id, text) => {
    await takesInput(id);
    const element = await byTestId(id);
    await app.session.command("POST", `/element/${element}/clear`, {});
    await app.session.command("POST", `/element/${element}/value`, { text });
  };
  const textOf = (id) => js(`return document.querySelector('[data-testid="${id}"]')?.textContent ?? null`);
  const setTheme = (theme) => js(`document.documentElement.setAttribute("data-theme", arguments[0])`, theme);
  const snap = async (name) => {
    await savePicture(app.session, join(shots, `${name}-zh-CN.png`));
  };
  const bothThemes = async (name) => {
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      await snap(`${name}-${theme}`);
    }
    await setTheme("dark");
  };

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    mkdirSync(shots, { recursive: true });
    // Not a development service, so sending a code goes through the captcha.
    service = await startAccountService({ devMode: false, user: { nickname: "reader", phone_masked: "138****8000", email_masked: "r***@example.invalid", has_phone: true, has_email: true, has_password: true } });
    app = await launchApp();
    await app.session.navigate(APP_PAGE);
    await js(`localStorage.setItem("lnf_ui_language", "zh-CN"); localStorage.setItem("lnf_onboarding_completed_v1", "true");`);
    assert.deepEqual(await inPage(app.session, "(base) => shell.invoke('account_set_api_base', { apiBase: base })", service.origin), { value: null });
    await app.session.navigate(APP_PAGE);
    await waitFor(async () => (await js(`return document.querySelectorAll(".nav-item").length`)) > 0, { timeoutMs: 60_000, what: "the main window" });
    await js(`[...document.querySelectorAll(".nav-item")].find((item) => item.getAttribute("aria-current") !== "page" && item.textContent.includes("设置"))?.click()`);
    await visible("settings-page");
  });

  after(async () => {
    await app?.stop();
    await service?.stop();
  });

  test("every settings tab in both themes", async () => {
    for (const tab of ["model", "account", "storage", "feedback"]) {
      await click(`settings-tab-${tab}`);
      await visible(tab === "model" ? "model-config-panel" : tab === "account" ? "account-panel" : tab === "storage" ? "data-directory-panel" : "feedback-form");
      if (tab === "model") await takesInput("model-api-key");
      await bothThemes(`settings-${tab}`);
    }
  });

  test("a key pasted with junk around it goes to the keyring only; clearing removes it", async () => {
    await click("settings-tab-model");
    await type("model-api-key", `   ${KEY}   DeepSeek 主账号 `);
    await click("model-save");
    await waitFor(async () => ((await textOf("model-message")) ?? "").includes("已成功保存并启用"), { timeoutMs: 30_000, what: "the save message" });
    assert.equal(keyringHas(KEY), true, "secret-tool finds the key");
    const settingsFile = join(app.home, "config", "com.lanternfly.app", "settings.json");
    assert.ok(existsSync(settingsFile));
    assert.ok(!readFileSync(settingsFile, "utf8").includes(KEY), "settings.json holds no key");
    assert.ok(await js(`return !!document.querySelector('[data-testid="settings-key-ready"]')`), "the model tab shows the ready dot");

    await click("model-clear");
    await waitFor(async () => ((await textOf("model-message")) ?? "").includes("已清除"), { timeoutMs: 30_000, what: "the clear message" });
    assert.equal(keyringHas(KEY), false, "the key is gone from the keyring");
    assert.deepEqual(await inPage(app.session, "() => shell.invoke('get_api_key')"), { value: "" });
  });

  test("a captcha drag by the driver sends the offset and the trajectory, then signs in", async () => {
    await click("settings-tab-account");
    await type("account-identifier", "138 0013 8000");
    await click("account-send-code-code");
    await visible("captcha-dialog");
    await waitFor(async () => service.to("/v1/auth/captcha/challenge").length === 1, { timeoutMs: 30_000, what: "the challenge" });
    // The challenge is painted once the stage's first pixel is no longer blank.
    await waitFor(
      () => app.session.execute(
        `const stage = document.querySelector('[data-testid="captcha-stage"]');
         return stage !== null && stage.getContext("2d").getImageData(0, 0, 1, 1).data[3] > 0;`,
      ),
      { timeoutMs: 30_000, what: "the painted challenge" },
    );
    await bothThemes("captcha");

    const handle = await byTestId("captcha-handle");
    // Five moves of 30, 30, 30, 30 and 24 pixels: 144 in all, relative to the pointer.
    const steps = [30, 30, 30, 30, 24].map((x) => ({ type: "pointerMove", origin: "pointer", x, y: 0, duration: 40 }));
    await app.session.command("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: { [ELEMENT]: handle }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        ...steps,
        { type: "pause", duration: 100 },
        { type: "pointerUp", button: 0 },
      ] }],
    });
    await app.session.command("DELETE", "/actions");
    await waitFor(async () => service.to("/v1/auth/captcha/verify").length === 1, { timeoutMs: 30_000, what: "the verify request" });
    const sent = service.to("/v1/auth/captcha/verify")[0].body;
    assert.equal(sent.challenge_id, "challenge-1");
    assert.equal(sent.user_x, 150, "144 pixels of drag plus the piece's inset");
    assert.ok(sent.trajectory.length >= 3, `a trajectory of the drag (${sent.trajectory.length} points)`);
    assert.deepEqual(sent.trajectory[0].x, 0);
    assert.equal(sent.trajectory.at(-1).x, 144);
    assert.ok(sent.duration_ms > 0);
    await waitFor(async () => service.to("/v1/auth/send-code").length === 1, { timeoutMs: 30_000, what: "the code request" });
    assert.deepEqual(service.to("/v1/auth/send-code")[0].body, { captcha_token: "captcha-token-1", identifier: "13800138000", kind: "phone" });

    await type("account-code", STAND_IN_DEV_CODE);
    await click("account-code-login");
    await waitFor(async () => (await js(`return document.querySelector('[data-signed-in="true"]') !== null`)) === true, { timeoutMs: 30_000, what: "signed in" });
    await bothThemes("account-signed-in");
  });
});

// The window above runs the release bundle compiled into the executable: the development service's
// fixed sign-in code must not be in it at all, not merely switched off.
test("the release bundle carries no development sign-in code", () => {
  const source = readFileSync(join(repoRoot, "src", "lib", "account", "devCode.ts"), "utf8");
  const code = /import\.meta\.env\.DEV \? "(\d+)"/.exec(source)?.[1];
  assert.ok(code, "the development code is found in its module");
  const assets = join(repoRoot, "dist", "assets");
  const scripts = readdirSync(assets).filter((name) => name.endsWith(".js"));
  assert.ok(scripts.length > 0, "the release bundle is built");
  const carrying = scripts.filter((name) => readFileSync(join(assets, name), "utf8").includes(code));
  assert.deepEqual(carrying, []);
});
