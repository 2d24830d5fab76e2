// The account features through the real back end (the built dispatcher tool) against the stand-in
// account service on 127.0.0.1.

import { useQuery } from "@tanstack/react-query";
import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { startGithubSignIn } from "../../lib/account";
import { accountApplySessionTokens, accountGetState, invokeCommand } from "../../lib/backendClient";
import { appUpdateRead } from "../../lib/query";
import type { ShellBridge } from "../../lib/shell/shellBridge";
import { nextTurn } from "../../testing/deferred";
import { APP_VERSION, flushEvents, installReporting, pendingEvents, trackEvent } from "../../lib/reporting";
import { startAccountService, STAND_IN_DEV_CODE, STAND_IN_PASSWORD, type AccountService } from "../../testing/accountServer.mjs";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { AccountPanel } from "./AccountPanel";
import { CaptchaSlider } from "./CaptchaSlider";
import { FeedbackForm } from "./FeedbackForm";
import { StartupUpdateCheck } from "./StartupUpdateCheck";
import { UpdateCheckSection } from "./UpdateCheckSection";
import { QueryProvider } from "../../components/query";

const zh = () => i18next.getFixedT("zh-CN");

describeWithRealBackend("account features through the real back end", () => {
  let backend: RealBackend;
  let service: AccountService;

  withInterfaceLanguage("zh-CN");
  beforeEach(async () => {
    backend = await installRealBackend();
    service = await startAccountService();
    await invokeCommand("account_set_api_base", { apiBase: service.origin });
    // The session's tokens live in the test session's keyring, which every test shares.
    await invokeCommand("account_logout");
    service.requests.length = 0;
  });
  afterEach(async () => {
    cleanup();
    await service.stop();
    await backend.cleanup();
  });

  it("signs in with a code: the phone is normalised and written back, the development code fills in", async () => {
    const view = render(<AccountPanel />, { wrapper: QueryProvider });
    const field = await view.findByTestId("account-identifier", {}, { timeout: 20_000 });
    fireEvent.change(field, { target: { value: "+86 138-0013-8000" } });
    fireEvent.click(view.getByTestId("account-send-code-code"));
    await view.findByText(zh()("accountPanel.devCode", { code: STAND_IN_DEV_CODE }), {}, { timeout: 20_000 });
    expect((view.getByTestId("account-identifier") as HTMLInputElement).value).toBe("13800138000");
    expect((view.getByTestId("account-code") as HTMLInputElement).value).toBe(STAND_IN_DEV_CODE);
    expect(service.to("/v1/auth/send-code").map((request) => request.body)).toEqual([{ identifier: "13800138000", kind: "phone" }]);

    fireEvent.click(view.getByTestId("account-code-login"));
    await view.findByText(zh()("accountPanel.signedInCode"), {}, { timeout: 20_000 });
    expect(view.getByTestId("account-user").textContent).toBe("138****8000");
    expect((await accountGetState()).loggedIn).toBe(true);
  }, 60_000);

  it.each([
    { typed: "1380013800", error: "手机号需为 11 位数字（当前识别为 10 位）" },
    { typed: "２３８００１３８０００", error: "大陆手机号需以 1 开头" },
  ])("a phone $typed is refused before any request", async ({ typed, error }) => {
    const view = render(<AccountPanel />, { wrapper: QueryProvider });
    fireEvent.change(await view.findByTestId("account-identifier", {}, { timeout: 20_000 }), { target: { value: typed } });
    fireEvent.click(view.getByTestId("account-send-code-code"));
    expect(view.getByTestId("account-error").textContent).toBe(error);
    expect(service.to("/v1/auth/send-code")).toEqual([]);
    expect(view.queryByTestId("captcha-dialog")).toBeNull();
  }, 60_000);

  it("the only bound contact cannot be unbound", async () => {
    service.state.user = { nickname: "reader", email_masked: "r***@example.invalid", has_phone: false, has_email: true, has_password: false };
    await invokeCommand("account_apply_session_tokens", { accessToken: "stand-in-access-x", refreshToken: "stand-in-refresh-x" });
    const view = render(<AccountPanel />, { wrapper: QueryProvider });
    const row = await view.findByTestId("account-contact-email", {}, { timeout: 20_000 });
    const unbind = row.querySelector("button") as HTMLButtonElement;
    expect(unbind.disabled).toBe(true);
    expect(unbind.title).toBe("至少保留一种联系方式，无法解绑");
    expect(view.getByTestId("account-contact-phone").textContent).toContain("未绑定");
    expect(view.getByTestId("account-user").textContent).toBe("r***@example.invalid");
    expect(view.getByTestId("account-password-open").textContent).toBe("设置密码");
    expect(service.to("/v1/auth/unbind")).toEqual([]);
  }, 60_000);

  it("password sign-in: a wrong password shows the service's text and stays signed out; the right one signs in", async () => {
    const view = render(<AccountPanel />, { wrapper: QueryProvider });
    fireEvent.click(await view.findByTestId("account-mode-password", {}, { timeout: 20_000 }));
    fireEvent.change(view.getByTestId("account-password-identifier"), { target: { value: "reader@example.invalid" } });
    fireEvent.change(view.getByTestId("account-password"), { target: { value: "wrong-one" } });
    fireEvent.click(view.getByTestId("account-password-login"));
    await waitFor(() => expect(view.getByTestId("account-error").textContent).toContain("账号或密码错误"), { timeout: 20_000 });
    expect((await accountGetState()).loggedIn).toBe(false);

    fireEvent.change(view.getByTestId("account-password"), { target: { value: STAND_IN_PASSWORD } });
    fireEvent.click(view.getByTestId("account-password-login"));
    await view.findByText(zh()("accountPanel.signedInPassword"), {}, { timeout: 20_000 });
    expect(view.container.querySelector("[data-signed-in='true']")).not.toBeNull();
  }, 60_000);

  function githubDeps(apiBase: string) {
    return {
      apiBase,
      fetch: (input: string, init?: RequestInit) => globalThis.fetch(input, init),
      openUrl: async () => undefined,
      applyTokens: accountApplySessionTokens,
      now: () => Date.now(),
      sleep: (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)),
    };
  }

  it("GitHub polling to completion stores the tokens; cancelling before a late completion leaves the user signed out", async () => {
    const completed = startGithubSignIn(githubDeps(service.origin));
    expect(await completed.opened).toEqual({ ok: true });
    service.completeOAuth("session-1", "octo");
    expect(await completed.outcome).toEqual({ kind: "signedIn", nickname: "octo" });
    const state = await accountGetState();
    expect(state.loggedIn).toBe(true);
    expect(service.to("/v1/me").at(-1)?.bearer).toBe("stand-in-access-1");

    await invokeCommand("account_logout");
    const cancelled = startGithubSignIn(githubDeps(service.origin));
    await cancelled.opened;
    cancelled.cancel();
    service.completeOAuth("session-2", "late");
    // The outcome settles only once the polling has stopped, so no late answer can apply tokens after it.
    expect(await cancelled.outcome).toEqual({ kind: "cancelled" });
    expect((await accountGetState()).loggedIn).toBe(false);
  }, 60_000);

  it("usage batches reach the service; a crash report is posted once and a failing intake causes no further report", async () => {
    for (let index = 0; index < 10; index += 1) trackEvent("chapter_save", { bookId: "b1", order: index, path: "/home/ana/secret/project" });
    await waitFor(() => expect(service.to("/v1/stat/batch")).toHaveLength(1), { timeout: 20_000 });
    const batch = service.to("/v1/stat/batch")[0]!.body.events as { event_name: string; properties: Record<string, unknown> }[];
    expect(batch).toHaveLength(10);
    expect(batch.every((event) => event.properties.path === "project")).toBe(true);

    installReporting();
    // Counts the crash reports whose answer has reached the page.
    const shell = window.__LANTERNFLY__ as ShellBridge;
    const realAnswer = shell.answer!;
    let crashAnswers = 0;
    shell.answer = async (command, args) => {
      const answer = await realAnswer(command, args);
      if (command === "account_report_crash") crashAnswers += 1;
      return answer;
    };
    const crashCommands = () => backend.calls.filter((call) => call.command === "account_report_crash");
    const unhandled: unknown[] = [];
    const onUnhandled = (event: PromiseRejectionEvent) => unhandled.push(event.reason);
    window.addEventListener("unhandledrejection", onUnhandled);
    window.dispatchEvent(new ErrorEvent("error", { error: new Error("first failure"), message: "first failure" }));
    await waitFor(() => expect(service.to("/v1/crash/report")).toHaveLength(1), { timeout: 20_000 });
    expect(service.to("/v1/crash/report")[0]!.body).toMatchObject({ error_type: "uncaught_exception", error_message: "first failure" });

    service.state.failCrash = true;
    window.dispatchEvent(new ErrorEvent("error", { error: new Error("second failure"), message: "second failure" }));
    await waitFor(() => expect(service.to("/v1/crash/report")).toHaveLength(2), { timeout: 20_000 });
    // Once the failed answer is in and its rejection (if any went unhandled) reported, a further
    // report would already have been asked of the back end.
    await waitFor(() => expect(crashAnswers).toBe(2), { timeout: 20_000 });
    await nextTurn();
    expect(crashCommands()).toHaveLength(2);
    expect(service.to("/v1/crash/report")).toHaveLength(2);
    expect(unhandled).toEqual([]);
    window.removeEventListener("unhandledrejection", onUnhandled);

    // The app_launch event queued by installReporting goes out with the next flush.
    await flushEvents();
    expect(pendingEvents()).toEqual([]);
    expect(service.to("/v1/stat/batch").at(-1)!.body.events.map((event: { event_name: string }) => event.event_name)).toContain("app_launch");
  }, 60_000);

  it.each([
    { name: "a forced newer version blocks", update: { version: "1.2.0", is_force: true, notes: "重要修复" }, blocked: true },
    { name: "the same version does not", update: { version: "1.0.0", is_force: true }, blocked: false },
    { name: "a newer optional version does not", update: { version: "1.2.0", is_force: false }, blocked: false },
  ])("start-up update check: $name", async ({ update, blocked }) => {
    service.state.update = update;
    // Shares the check's query, so it shows the moment the check's answer has been rendered.
    function CheckAnswered() {
      return useQuery(appUpdateRead()).isFetched ? <span data-testid="update-check-answered" /> : null;
    }
    const view = render(<><StartupUpdateCheck /><CheckAnswered /></>, { wrapper: QueryProvider });
    await waitFor(() => expect(service.to("/v1/updater/latest")).toHaveLength(1), { timeout: 20_000 });
    if (blocked) {
      const dialog = await view.findByTestId("force-update-dialog", {}, { timeout: 20_000 });
      expect(dialog.textContent).toContain("v1.2.0");
      expect(dialog.textContent).toContain("重要修复");
      fireEvent.mouseDown(view.getByTestId("force-update-backdrop"));
      expect(view.queryByTestId("force-update-dialog")).not.toBeNull();
    } else {
      await view.findByTestId("update-check-answered", {}, { timeout: 20_000 });
      expect(view.queryByTestId("force-update-dialog")).toBeNull();
    }
  }, 60_000);

  it.each([
    { update: { version: "1.3.0", is_force: true, notes: "修复" }, shown: "🚨 发现重大关键更新（必须强制升级）：v1.3.0" },
    { update: { version: "1.0.1" }, shown: "💡 发现新版本：v1.0.1" },
    { update: { version: "1.0" }, shown: "✅ 当前已是最新版本，无需更新。" },
    { update: null, shown: "✅ 当前已是最新版本，无需更新。" },
  ])("the manual check for $update shows $shown", async ({ update, shown }) => {
    service.state.update = update;
    const view = render(<UpdateCheckSection />);
    expect(view.getByText(`客户端版本：v${APP_VERSION}`)).toBeTruthy();
    fireEvent.click(view.getByTestId("update-check-button"));
    await view.findByText(shown, {}, { timeout: 20_000 });
  }, 60_000);

  it("a captcha drag sends the clamped offset and its trajectory; an answer without a result loads a new challenge", async () => {
    service.state.captchaVerifyReply = {};
    const view = render(<CaptchaSlider onSuccess={() => undefined} onClose={() => undefined} />);
    await waitFor(() => expect(service.to("/v1/auth/captcha/challenge")).toHaveLength(1), { timeout: 20_000 });
    await waitFor(() => expect(view.container.querySelector("[data-testid='captcha-load-error']")).toBeNull());
    const handle = view.getByTestId("captcha-handle");
    await waitFor(() => expect(view.queryByText("…")).toBeNull(), { timeout: 20_000 });
    fireEvent.mouseDown(handle, { clientX: 100, screenY: 400 });
    fireEvent.mouseMove(window, { clientX: 200, screenY: 402 });
    fireEvent.mouseMove(window, { clientX: 900, screenY: 405 });
    fireEvent.mouseUp(window, { clientX: 900, screenY: 405 });
    await waitFor(() => expect(service.to("/v1/auth/captcha/verify")).toHaveLength(1), { timeout: 20_000 });
    const sent = service.to("/v1/auth/captcha/verify")[0]!.body;
    expect(sent.user_x).toBe(292);
    expect(sent.challenge_id).toBe("challenge-1");
    expect(sent.trajectory.map((point: { x: number; y: number }) => [point.x, point.y])).toEqual([[0, 400], [100, 402], [286, 405]]);
    await view.findByText(zh()("captchaSlider.miss"), {}, { timeout: 20_000 });
    await waitFor(() => expect(service.to("/v1/auth/captcha/challenge")).toHaveLength(2), { timeout: 20_000 });
  }, 60_000);

  it("feedback: a short title is refused before any request; a wait the service asks for disables the button", async () => {
    const view = render(<FeedbackForm />);
    fireEvent.change(view.getByTestId("feedback-title"), { target: { value: "    abc" } });
    fireEvent.change(view.getByTestId("feedback-body"), { target: { value: "details long enough" } });
    fireEvent.click(view.getByTestId("feedback-submit"));
    expect(view.getByTestId("feedback-error").textContent).toBe(zh()("feedbackForm.titleTooShort"));
    expect(service.to("/v1/feedback")).toEqual([]);

    service.state.feedbackError = "提交过于频繁，请等待 30 秒后再试";
    fireEvent.change(view.getByTestId("feedback-title"), { target: { value: "Crash on start" } });
    fireEvent.click(view.getByTestId("feedback-submit"));
    await waitFor(() => expect(view.getByTestId("feedback-submit").textContent).toBe(zh()("feedbackForm.submitCooldown", { seconds: 30 })), { timeout: 20_000 });
    expect((view.getByTestId("feedback-submit") as HTMLButtonElement).disabled).toBe(true);
    expect(service.to("/v1/feedback")[0]!.body).toMatchObject({ category: "bug", title: "Crash on start", body: "details long enough" });
  }, 60_000);
});
