import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer } from "../../components";
import {
  checkIdentifier,
  DEV_TEST_CODE,
  devCodeAllowed,
  identifierKindOf,
  normalizeAccountIdentifier,
  normalizeVerificationCode,
  startGithubSignIn,
  type GithubSignInHandle,
  type IdentifierKind,
  type IdentifierProblem,
} from "../../lib/account";
import {
  accountApplySessionTokens,
  accountBind,
  accountDeleteAccount,
  accountLoginPassword,
  accountLogout,
  accountResetPassword,
  accountSendCode,
  accountSetApiBase,
  accountSetPassword,
  accountUnbindIdentifier,
  accountVerifyCode,
  formatInvokeError,
} from "../../lib/backendClient";
import { accountStateRead } from "../../lib/query";
import { isLocalAccountService, LOCAL_DEV_API_BASE, openInSystemBrowser, PUBLIC_ACCOUNT_API_BASE } from "../../lib/reporting";
import { confirmAction } from "../../lib/shell/dialogs";
import { getShell } from "../../lib/shell/shellBridge";
import { broadcastAccountChanged } from "../../lib/windows";
import type { AccountServiceReply } from "../../types";
import { contactsOf } from "./accountDisplay";
import { CaptchaSlider } from "./CaptchaSlider";
import { UpdateCheckSection } from "./UpdateCheckSection";
import { styles } from "./styles";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

type Mode = "code" | "password" | "reset";
type CodeTarget = "code" | "reset" | "bind";

const DELETE_KEYWORD = "我确认注销账号";

function isChinese(language: string | undefined): boolean {
  return (language ?? "").toLowerCase().startsWith("zh");
}

export function AccountPanel() {
  const { t, i18n } = useTranslation();
  const queryClient = useQueryClient();
  // Read afresh whenever the panel opens; other windows' changes reach it through the cache.
  const accountQuery = useQuery({ ...accountStateRead(), refetchOnMount: "always" });
  const state = accountQuery.data ?? null;
  const [mode, setMode] = useState<Mode>("code");
  const [kind, setKind] = useState<IdentifierKind>(isChinese(i18n.language) ? "phone" : "email");
  const [identifier, setIdentifier] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [resetIdentifier, setResetIdentifier] = useState("");
  const [resetCode, setResetCode] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmPassword, setConfirmPassword] = useState("");
  const [oldPassword, setOldPassword] = useState("");
  const [bindTarget, setBindTarget] = useState("");
  const [bindCode, setBindCode] = useState("");
  const [busy, setBusy] = useState(false);
  // Kept as catalogue entries (or a service's own words) and translated when shown.
  const [message, setMessage] = useState<LiveText | null>(null);
  const [error, setError] = useState<LiveText | null>(null);
  const [captchaFor, setCaptchaFor] = useState<{ identifier: string; kind: IdentifierKind; target: CodeTarget } | null>(null);
  const [githubWaiting, setGithubWaiting] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [deleteText, setDeleteText] = useState("");
  const [passwordFormOpen, setPasswordFormOpen] = useState(false);
  const github = useRef<GithubSignInHandle | null>(null);
  // A GitHub sign-in that was cancelled, replaced or left behind must not touch the panel.
  const githubGate = useLatestAnswer();

  // Only a failed first read is shown; a failed reread after an action keeps the last state quietly.
  const firstReadFailure = accountQuery.data ? null : accountQuery.error;
  useEffect(() => {
    if (firstReadFailure) setError(formatInvokeError(firstReadFailure));
  }, [firstReadFailure]);

  /** Rereads the account after an action and tells the other windows. */
  const reload = useCallback(async () => {
    try {
      await queryClient.fetchQuery({ ...accountStateRead(), staleTime: 0 });
      void broadcastAccountChanged();
    } catch {
      // the last state stays on screen
    }
  }, [queryClient]);

  useEffect(() => () => github.current?.cancel(), []);

  useEffect(() => {
    if (!isChinese(i18n.language)) setKind((current) => (current === "phone" ? "email" : current));
  }, [i18n.language]);

  const problemText = (problem: IdentifierProblem): string => {
    switch (problem.code) {
      case "empty":
        return t("accountPanel.enterIdentifier");
      case "phoneLength":
        return t("accountPanel.phoneLength", { len: problem.length });
      case "phonePrefix":
        return t("accountPanel.phonePrefix");
      case "emailFormat":
        return t("accountPanel.emailFormat");
    }
  };

  async function run<T>(work: () => Promise<T>): Promise<T | undefined> {
    setBusy(true);
    setError(null);
    try {
      return await work();
    } catch (cause) {
      setError(formatInvokeError(cause));
      return undefined;
    } finally {
      setBusy(false);
    }
  }

  async function sendCode(target: string, targetKind: IdentifierKind, where: CodeTarget, captchaToken?: string) {
    const normalized = normalizeAccountIdentifier(target, targetKind);
    const problem = checkIdentifier(normalized, targetKind);
    if (problem) return setError(problemText(problem));
    const reply = await run(() => accountSendCode(normalized, targetKind, captchaToken));
    if (!reply) return;
    const devCode = typeof reply.dev_code === "string" && reply.dev_code !== "" ? normalizeVerificationCode(reply.dev_code) : "";
    if (devCode) {
      setMessage(liveText("accountPanel.devCode", { code: devCode }));
      if (where === "code") setCode(devCode);
      if (where === "reset") setResetCode(devCode);
      if (where === "bind" || bindTarget.trim() !== "") setBindCode(devCode);
    } else {
      setMessage(liveText("accountPanel.codeSent"));
    }
  }

  function requestCode(where: CodeTarget) {
    setMessage(null);
    setError(null);
    const raw = where === "code" ? identifier : where === "reset" ? resetIdentifier : bindTarget;
    const targetKind: IdentifierKind = where === "code" ? kind : identifierKindOf(raw);
    const normalized = normalizeAccountIdentifier(raw, targetKind);
    if (where === "code" && normalized !== identifier) setIdentifier(normalized);
    if (where === "reset" && normalized !== resetIdentifier) setResetIdentifier(normalized);
    const problem = checkIdentifier(normalized, targetKind);
    if (problem) return setError(problemText(problem));
    if (state && state.devMode && isLocalAccountService(state.apiBase)) {
      void sendCode(normalized, targetKind, where);
      return;
    }
    setCaptchaFor({ identifier: normalized, kind: targetKind, target: where });
  }

  function tokenOf(reply: AccountServiceReply | undefined): boolean {
    return !!reply && typeof reply.access_token === "string" && reply.access_token !== "";
  }

  async function codeSignIn() {
    setMessage(null);
    setError(null);
    const target = normalizeAccountIdentifier(identifier, kind);
    let typed = normalizeVerificationCode(code);
    const allowed = devCodeAllowed(state);
    if (typed === "" && allowed && DEV_TEST_CODE) typed = DEV_TEST_CODE;
    if (target === "") return setError(liveText("accountPanel.enterIdentifier"));
    if (typed === "") return setError(liveText("accountPanel.enterCode"));
    if (DEV_TEST_CODE !== null && typed === DEV_TEST_CODE && !allowed) return setError(liveText("accountPanel.officialNeedsRealCode"));
    setMessage(liveText("accountPanel.signingIn", { target }));
    const reply = await run(async () => {
      const answer = await accountVerifyCode(target, typed);
      if (!tokenOf(answer)) throw new Error(t("accountPanel.noCredentials"));
      return answer;
    });
    if (!reply) return setMessage(null);
    await reload();
    setCode("");
    setMessage(liveText("accountPanel.signedInCode"));
  }

  async function passwordSignIn() {
    setMessage(null);
    setError(null);
    const target = identifier.trim();
    if (target === "") return setError(liveText("accountPanel.enterIdentifier"));
    if (password === "") return setError(liveText("accountPanel.enterPassword"));
    setMessage(liveText("accountPanel.verifyingPassword", { target }));
    const reply = await run(async () => {
      const answer = await accountLoginPassword(target, password);
      if (!tokenOf(answer)) throw new Error(t("accountPanel.noCredentials"));
      return answer;
    });
    if (!reply) return setMessage(null);
    setPassword("");
    await reload();
    setMessage(liveText("accountPanel.signedInPassword"));
  }

  function passwordProblem(requireOld: boolean): string | null {
    if (requireOld && oldPassword === "") return t("accountPanel.enterOldPassword");
    if (newPassword.length < 6) return t("accountPanel.passwordTooShort");
    if (newPassword !== confirmPassword) return t("accountPanel.passwordMismatch");
    return null;
  }

  async function resetPassword() {
    setMessage(null);
    setError(null);
    const target = resetIdentifier.trim();
    if (target === "") return setError(liveText("accountPanel.enterBoundIdentifier"));
    const typed = normalizeVerificationCode(resetCode);
    if (typed === "") return setError(liveText("accountPanel.enterReceivedCode"));
    const problem = passwordProblem(false);
    if (problem) return setError(problem);
    const normalized = normalizeAccountIdentifier(target, identifierKindOf(target));
    const reply = await run(() => accountResetPassword(normalized, typed, newPassword));
    if (!reply) return;
    setMessage(typeof reply.message === "string" && reply.message ? reply.message : t("accountPanel.resetDone"));
    setIdentifier(target);
    setPassword(newPassword);
    setResetCode("");
    setNewPassword("");
    setConfirmPassword("");
    setMode("password");
  }

  async function changePassword(hasPassword: boolean) {
    setMessage(null);
    setError(null);
    const problem = passwordProblem(hasPassword);
    if (problem) return setError(problem);
    const reply = await run(() => accountSetPassword(newPassword, hasPassword ? oldPassword : undefined));
    if (!reply) return;
    setMessage(typeof reply.message === "string" && reply.message ? reply.message : t("accountPanel.passwordUpdated"));
    setPasswordFormOpen(false);
    setOldPassword("");
    setNewPassword("");
    setConfirmPassword("");
    await reload();
  }

  async function unbind(which: IdentifierKind) {
    setMessage(null);
    setError(null);
    const contacts = contactsOf(state);
    if (!contacts.phoneBound || !contacts.emailBound) return setError(liveText("accountPanel.keepOneContact"));
    const target = which === "phone" ? liveText("account.phoneTarget") : liveText("account.emailTarget");
    if (!(await confirmAction(showText(t, liveText("accountPanel.confirmUnbind", { target }))))) return;
    const reply = await run(() => accountUnbindIdentifier(which));
    if (!reply) return;
    setMessage(liveText("accountPanel.unbound", { target }));
    await reload();
  }

  async function bind() {
    setMessage(null);
    setError(null);
    if (bindTarget.trim() === "") return setError(liveText("accountPanel.enterBindTarget"));
    const typed = normalizeVerificationCode(bindCode);
    if (typed === "") return setError(liveText("account.enterCode"));
    const target = normalizeAccountIdentifier(bindTarget, identifierKindOf(bindTarget));
    const reply = await run(() => accountBind(target, typed));
    if (!reply) return;
    setMessage(liveText("accountPanel.bindDone"));
    setBindTarget("");
    setBindCode("");
    await reload();
  }

  async function deleteAccount() {
    setMessage(null);
    const reply = await run(() => accountDeleteAccount());
    if (!reply) return;
    setDeleteOpen(false);
    setDeleteText("");
    setMessage(typeof reply.message === "string" && reply.message ? reply.message : t("account.accountDeleted"));
    await reload();
  }

  async function signOut() {
    try {
      await accountLogout();
    } catch {
      // the state is read again whatever the service said
    }
    setMessage(null);
    await reload();
  }

  async function githubSignIn() {
    if (!state) return;
    setError(null);
    setMessage(liveText("accountPanel.githubOpening"));
    github.current?.cancel();
    const ticket = githubGate.begin();
    const shell = getShell();
    const handle = startGithubSignIn({
      apiBase: state.apiBase,
      fetch: (input, init) => (shell ? shell.http.fetch(input, init) : globalThis.fetch(input, init)),
      openUrl: openInSystemBrowser,
      applyTokens: accountApplySessionTokens,
      now: () => Date.now(),
      sleep: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
    });
    github.current = handle;
    const opened = await handle.opened;
    if (!githubGate.isCurrent(ticket)) return;
    if (opened.ok) {
      setMessage(liveText("accountPanel.githubOpened"));
      setGithubWaiting(true);
    }
    const outcome = await handle.outcome;
    if (!githubGate.isCurrent(ticket)) return;
    github.current = null;
    setGithubWaiting(false);
    if (outcome.kind === "signedIn") {
      await reload();
      setMessage(liveText("accountPanel.githubWelcome", { nickname: outcome.nickname }));
    } else if (outcome.kind === "failed") {
      setMessage(null);
      setError(outcome.error);
    } else if (outcome.kind === "timedOut") {
      setMessage(null);
      setError(liveText("accountPanel.githubTimeout"));
    }
  }

  function cancelGithub() {
    github.current?.cancel();
    github.current = null;
    githubGate.cancel();
    setGithubWaiting(false);
    setMessage(null);
  }

  async function switchService() {
    if (!state) return;
    const next = isLocalAccountService(state.apiBase) ? PUBLIC_ACCOUNT_API_BASE : LOCAL_DEV_API_BASE;
    const done = await run(async () => {
      await accountSetApiBase(next);
      return true;
    });
    if (done) await reload();
  }

  const contacts = contactsOf(state);
  const banners = (
    <>
      {state && !state.reachable && (
        <div className={styles.warningBanner} role="alert" data-testid="account-unreachable">
          {t("accountPanel.unreachable")}
          {state.connectError ? `（${state.connectError}）` : ""}
        </div>
      )}
      {message && <div className={styles.successBanner} role="status" data-testid="account-message">{showText(t, message)}</div>}
      {error && <div className={styles.errorBanner} role="alert" data-testid="account-error">{showText(t, error)}</div>}
    </>
  );

  const serviceSwitch = state && !state.officialBuild && (
    <div className={styles.card} data-testid="account-service-switch">
      <span>{t("account.serviceEnv")}：{isLocalAccountService(state.apiBase) ? t("account.envLocal") : t("account.envCloud")}</span>
      <button type="button" className={styles.secondaryButton} onClick={() => void switchService()} disabled={busy}>
        {t("account.switchTo", { env: isLocalAccountService(state.apiBase) ? t("account.envCloud") : t("account.envLocal") })}
      </button>
    </div>
  );

  const codeButton = (where: CodeTarget) => (
    <button type="button" className={styles.secondaryButton} onClick={() => requestCode(where)} disabled={busy} data-testid={`account-send-code-${where}`}>
      {t("account.sendCode")}
    </button>
  );

  const captcha = captchaFor && (
    <CaptchaSlider
      onClose={() => setCaptchaFor(null)}
      onSuccess={(token) => {
        const pending = captchaFor;
        setCaptchaFor(null);
        void sendCode(pending.identifier, pending.kind, pending.target, token);
      }}
    />
  );

  if (!state) {
    return (
      <div className={styles.panel} data-testid="account-panel">
        {error ? banners : <p className={styles.muted}>{t("account.loadingAccount")}</p>}
      </div>
    );
  }

  if (state.loggedIn) {
    const headerName = contacts.phone || contacts.email || t("accountPanel.signedInUser");
    const bothBound = contacts.phoneBound && contacts.emailBound;
    const missing: IdentifierKind | null = !contacts.phoneBound ? "phone" : !contacts.emailBound ? "email" : null;
    return (
      <div className={styles.panel} data-testid="account-panel" data-signed-in="true">
        {banners}
        <section className={styles.card}>
          <header className={styles.cardHeader}>
            <h3 data-testid="account-user">{headerName}</h3>
            <button type="button" className={styles.secondaryButton} onClick={() => void signOut()} data-testid="account-logout">{t("account.logout")}</button>
          </header>
        </section>
        <section className={styles.card}>
          <h3>{t("account.securityCenter")}</h3>
          <h4>{t("accountPanel.bindingSection")}</h4>
          {(["phone", "email"] as const).map((which) => {
            const shown = which === "phone" ? contacts.phone : contacts.email;
            const bound = which === "phone" ? contacts.phoneBound : contacts.emailBound;
            const otherBound = which === "phone" ? contacts.emailBound : contacts.phoneBound;
            return (
              <div key={which} className={styles.inputRow} data-testid={`account-contact-${which}`}>
                <span className={styles.contactLabel}>{which === "phone" ? t("account.phone") : t("account.email")}</span>
                <span>{bound && shown ? shown : t("account.unbound")}</span>
                {bound && (
                  <button
                    type="button"
                    className={styles.secondaryButton}
                    disabled={!otherBound || busy}
                    title={!otherBound ? t("accountPanel.keepOneTitle") : which === "phone" ? t("accountPanel.unbindPhoneTitle") : t("accountPanel.unbindEmailTitle")}
                    onClick={() => void unbind(which)}
                  >
                    {t("account.unbind")}
                  </button>
                )}
              </div>
            );
          })}
          {bothBound ? (
            <p className={styles.muted}>{t("accountPanel.bothBound")}</p>
          ) : (
            missing && (
              <div className={styles.inputRow}>
                <span className={styles.contactLabel}>{t("accountPanel.bindRow")}</span>
                <input value={bindTarget} onChange={(event) => setBindTarget(event.target.value)} placeholder={missing === "email" ? t("accountPanel.bindEmailPlaceholder") : t("accountPanel.bindPhonePlaceholder")} data-testid="account-bind-target" />
                {codeButton("bind")}
                <input value={bindCode} inputMode="numeric" maxLength={6} onChange={(event) => setBindCode(event.target.value)} placeholder={t("account.codePlaceholder")} data-testid="account-bind-code" />
                <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void bind()}>{t("account.confirmBind")}</button>
              </div>
            )
          )}
          <h4>{t("account.passwordManagement")}</h4>
          {!passwordFormOpen ? (
            <button type="button" className={styles.secondaryButton} onClick={() => setPasswordFormOpen(true)} data-testid="account-password-open">
              {contacts.hasPassword ? t("account.changePassword") : t("account.setPassword")}
            </button>
          ) : (
            <div className={styles.fieldGroup}>
              {contacts.hasPassword && (
                <input type="password" value={oldPassword} onChange={(event) => setOldPassword(event.target.value)} placeholder={t("account.oldPasswordPlaceholder")} aria-label={t("account.oldPassword")} />
              )}
              <input type="password" value={newPassword} onChange={(event) => setNewPassword(event.target.value)} placeholder={t("accountPanel.newPasswordPlaceholder")} aria-label={t("account.newPassword")} />
              <input type="password" value={confirmPassword} onChange={(event) => setConfirmPassword(event.target.value)} placeholder={t("account.confirmNewPasswordPlaceholder")} aria-label={t("account.confirmNewPassword")} />
              <div className={styles.actions}>
                <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void changePassword(contacts.hasPassword)}>{t("account.savePassword")}</button>
                <button type="button" className={styles.secondaryButton} onClick={() => setPasswordFormOpen(false)}>{t("account.cancel")}</button>
              </div>
            </div>
          )}
          <h4>{t("account.deleteAccount")}</h4>
          <p className={styles.muted}>{t("account.deleteAccountDesc")}</p>
          {!deleteOpen ? (
            <button type="button" className={styles.dangerButton} onClick={() => setDeleteOpen(true)}>{t("account.applyDelete")}</button>
          ) : (
            <div className={styles.fieldGroup}>
              <p>{t("accountPanel.deletePrompt", { keyword: DELETE_KEYWORD })}</p>
              <input value={deleteText} onChange={(event) => setDeleteText(event.target.value)} data-testid="account-delete-input" />
              <div className={styles.actions}>
                <button type="button" className={styles.dangerButton} disabled={busy || deleteText.trim() !== DELETE_KEYWORD} onClick={() => void deleteAccount()}>
                  {t("accountPanel.confirmDelete")}
                </button>
                <button type="button" className={styles.secondaryButton} onClick={() => { setDeleteOpen(false); setDeleteText(""); }}>{t("account.cancel")}</button>
              </div>
            </div>
          )}
        </section>
        {serviceSwitch}
        <UpdateCheckSection />
        {captcha}
      </div>
    );
  }

  return (
    <div className={styles.panel} data-testid="account-panel" data-signed-in="false">
      {banners}
      <section className={styles.card}>
        <div className={styles.tabs} role="tablist">
          {(["code", "password", "reset"] as const).map((value) => (
            <button key={value} type="button" role="tab" aria-selected={mode === value} className={mode === value ? `${styles.tab} ${styles.tabActive}` : styles.tab} onClick={() => setMode(value)} data-testid={`account-mode-${value}`}>
              {value === "code" ? t("account.smsLogin") : value === "password" ? t("account.passwordLogin") : t("account.resetPassword")}
            </button>
          ))}
        </div>

        {mode === "code" && (
          <div className={styles.fieldGroup}>
            <div className={styles.tabs} role="radiogroup">
              {(["phone", "email"] as const).map((value) => (
                <button key={value} type="button" role="radio" aria-checked={kind === value} className={kind === value ? `${styles.tab} ${styles.tabActive}` : styles.tab} onClick={() => setKind(value)} data-testid={`account-kind-${value}`}>
                  {value === "phone" ? t("account.phone") : t("account.email")}
                </button>
              ))}
            </div>
            <input value={identifier} onChange={(event) => setIdentifier(event.target.value)} placeholder={kind === "phone" ? t("account.phonePlaceholder") : t("account.emailPlaceholder")} data-testid="account-identifier" />
            <div className={styles.inputRow}>
              <input value={code} inputMode="numeric" onChange={(event) => setCode(event.target.value)} placeholder={t("account.codePlaceholder")} data-testid="account-code" />
              {codeButton("code")}
            </div>
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void codeSignIn()} data-testid="account-code-login">{t("account.loginRegister")}</button>
            <p className={styles.muted}>{t("accountPanel.autoRegister")}</p>
          </div>
        )}

        {mode === "password" && (
          <div className={styles.fieldGroup}>
            <input value={identifier} onChange={(event) => setIdentifier(event.target.value)} placeholder={t("account.accountPlaceholder")} data-testid="account-password-identifier" />
            <input type="password" value={password} onChange={(event) => setPassword(event.target.value)} placeholder={t("account.passwordPlaceholder")} data-testid="account-password" />
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void passwordSignIn()} data-testid="account-password-login">{t("account.loginBtn")}</button>
            <div className={styles.inputRow}>
              <button type="button" className={styles.linkButton} onClick={() => { setResetIdentifier(identifier); setMode("reset"); }}>{t("account.forgotPassword")}</button>
              <button type="button" className={styles.linkButton} onClick={() => { setResetIdentifier(identifier); setMode("reset"); }}>{t("accountPanel.goSetPassword")}</button>
            </div>
          </div>
        )}

        {mode === "reset" && (
          <div className={styles.fieldGroup}>
            <p className={styles.muted}>{t("accountPanel.resetHint")}</p>
            <input value={resetIdentifier} onChange={(event) => setResetIdentifier(event.target.value)} placeholder={t("account.boundAccountPlaceholder")} data-testid="account-reset-identifier" />
            <div className={styles.inputRow}>
              <input value={resetCode} inputMode="numeric" onChange={(event) => setResetCode(event.target.value)} placeholder={t("account.codePlaceholder")} data-testid="account-reset-code" />
              {codeButton("reset")}
            </div>
            <input type="password" value={newPassword} onChange={(event) => setNewPassword(event.target.value)} placeholder={t("accountPanel.newPasswordPlaceholder")} data-testid="account-new-password" />
            <input type="password" value={confirmPassword} onChange={(event) => setConfirmPassword(event.target.value)} placeholder={t("account.confirmNewPasswordPlaceholder")} data-testid="account-confirm-password" />
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void resetPassword()} data-testid="account-reset-submit">{t("account.setPasswordAndLogin")}</button>
          </div>
        )}

        <div className={styles.divider}>{t("account.orContinueWith")}</div>
        <button type="button" className={styles.secondaryButton} onClick={() => void githubSignIn()} disabled={busy || githubWaiting} data-testid="account-github">
          {t("accountPanel.githubButton")}
        </button>
        {githubWaiting && (
          <div className={styles.infoBanner} data-testid="account-github-waiting">
            {t("accountPanel.githubWaiting")}
            <button type="button" className={styles.secondaryButton} onClick={cancelGithub} data-testid="account-github-cancel">{t("accountPanel.cancelWaiting")}</button>
          </div>
        )}
      </section>
      {serviceSwitch}
      <UpdateCheckSection />
      {captcha}
    </div>
  );
}
