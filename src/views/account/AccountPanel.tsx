import { useTranslation } from "react-i18next";
import { connectFailureOf, contactsOf, type CodeTarget, type IdentifierKind } from "../../lib/account";
import { isLocalAccountService } from "../../lib/reporting";
import { CaptchaSlider } from "./CaptchaSlider";
import { UpdateCheckSection } from "./UpdateCheckSection";
import { useAccountStore } from "./useAccountStore";
import { styles } from "./styles";
import { showText } from "../../i18n/liveText";
import { failureText } from "../../lib/backend";

export function AccountPanel() {
  const { t, i18n } = useTranslation();
  const { state, snapshot, store } = useAccountStore();
  const { mode, kind, fields, busy, message, error, captchaFor, githubWaiting, deleteOpen, passwordFormOpen } = snapshot;
  const bindField = (name: keyof typeof fields) => ({
    value: fields[name],
    onChange: (event: { target: { value: string } }) => store.setField(name, event.target.value),
  });

  const contacts = contactsOf(state);
  const deleteKeyword = t("account.deleteConfirmKeyword");
  const banners = (
    <>
      {state && !state.reachable && (
        <div className={styles.warningBanner} role="alert" data-testid="account-unreachable">
          {t("accountPanel.unreachable")}
          {state.connectError ? t("accountPanel.unreachableDetail", { detail: showText(t, failureText(connectFailureOf(state), i18n.language)) }) : ""}
        </div>
      )}
      {message && <div className={styles.successBanner} role="status" data-testid="account-message">{showText(t, message)}</div>}
      {error && <div className={styles.errorBanner} role="alert" data-testid="account-error">{showText(t, error)}</div>}
    </>
  );

  const serviceSwitch = state && !state.officialBuild && (
    <div className={styles.card} data-testid="account-service-switch">
      <span>{t("account.serviceEnv")}：{isLocalAccountService(state.apiBase) ? t("account.envLocal") : t("account.envCloud")}</span>
      <button type="button" className={styles.secondaryButton} onClick={() => void store.switchService()} disabled={busy}>
        {t("account.switchTo", { env: isLocalAccountService(state.apiBase) ? t("account.envCloud") : t("account.envLocal") })}
      </button>
    </div>
  );

  const codeButton = (where: CodeTarget) => (
    <button type="button" className={styles.secondaryButton} onClick={() => store.requestCode(where)} disabled={busy} data-testid={`account-send-code-${where}`}>
      {t("account.sendCode")}
    </button>
  );

  const captcha = captchaFor && (
    <CaptchaSlider onClose={store.closeCaptcha} onSuccess={(token) => void store.captchaSolved(token)} />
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
            <button type="button" className={styles.secondaryButton} onClick={() => void store.signOut()} data-testid="account-logout">{t("account.logout")}</button>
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
                    onClick={() => void store.unbind(which)}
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
                <input {...bindField("bindTarget")} placeholder={missing === "email" ? t("accountPanel.bindEmailPlaceholder") : t("accountPanel.bindPhonePlaceholder")} data-testid="account-bind-target" />
                {codeButton("bind")}
                <input {...bindField("bindCode")} inputMode="numeric" maxLength={6} placeholder={t("account.codePlaceholder")} data-testid="account-bind-code" />
                <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void store.bind()}>{t("account.confirmBind")}</button>
              </div>
            )
          )}
          <h4>{t("account.passwordManagement")}</h4>
          {!passwordFormOpen ? (
            <button type="button" className={styles.secondaryButton} onClick={() => store.setPasswordFormOpen(true)} data-testid="account-password-open">
              {contacts.hasPassword ? t("account.changePassword") : t("account.setPassword")}
            </button>
          ) : (
            <div className={styles.fieldGroup}>
              {contacts.hasPassword && (
                <input type="password" {...bindField("oldPassword")} placeholder={t("account.oldPasswordPlaceholder")} aria-label={t("account.oldPassword")} />
              )}
              <input type="password" {...bindField("newPassword")} placeholder={t("accountPanel.newPasswordPlaceholder")} aria-label={t("account.newPassword")} />
              <input type="password" {...bindField("confirmPassword")} placeholder={t("account.confirmNewPasswordPlaceholder")} aria-label={t("account.confirmNewPassword")} />
              <div className={styles.actions}>
                <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void store.changePassword()}>{t("account.savePassword")}</button>
                <button type="button" className={styles.secondaryButton} onClick={() => store.setPasswordFormOpen(false)}>{t("account.cancel")}</button>
              </div>
            </div>
          )}
          <h4>{t("account.deleteAccount")}</h4>
          <p className={styles.muted}>{t("account.deleteAccountDesc")}</p>
          {!deleteOpen ? (
            <button type="button" className={styles.dangerButton} onClick={() => store.setDeleteOpen(true)} data-testid="account-delete-open">{t("account.applyDelete")}</button>
          ) : (
            <div className={styles.fieldGroup}>
              <p data-testid="account-delete-prompt">{t("accountPanel.deletePrompt", { keyword: deleteKeyword })}</p>
              <input {...bindField("deleteText")} data-testid="account-delete-input" />
              <div className={styles.actions}>
                <button type="button" className={styles.dangerButton} disabled={busy || fields.deleteText.trim() !== deleteKeyword} onClick={() => void store.deleteAccount()} data-testid="account-delete-confirm">
                  {t("accountPanel.confirmDelete")}
                </button>
                <button type="button" className={styles.secondaryButton} onClick={() => store.setDeleteOpen(false)}>{t("account.cancel")}</button>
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
            <button key={value} type="button" role="tab" aria-selected={mode === value} className={mode === value ? `${styles.tab} ${styles.tabActive}` : styles.tab} onClick={() => store.setMode(value)} data-testid={`account-mode-${value}`}>
              {value === "code" ? t("account.smsLogin") : value === "password" ? t("account.passwordLogin") : t("account.resetPassword")}
            </button>
          ))}
        </div>

        {mode === "code" && (
          <div className={styles.fieldGroup}>
            <div className={styles.tabs} role="radiogroup">
              {(["phone", "email"] as const).map((value) => (
                <button key={value} type="button" role="radio" aria-checked={kind === value} className={kind === value ? `${styles.tab} ${styles.tabActive}` : styles.tab} onClick={() => store.setKind(value)} data-testid={`account-kind-${value}`}>
                  {value === "phone" ? t("account.phone") : t("account.email")}
                </button>
              ))}
            </div>
            <input {...bindField("identifier")} placeholder={kind === "phone" ? t("account.phonePlaceholder") : t("account.emailPlaceholder")} data-testid="account-identifier" />
            <div className={styles.inputRow}>
              <input {...bindField("code")} inputMode="numeric" placeholder={t("account.codePlaceholder")} data-testid="account-code" />
              {codeButton("code")}
            </div>
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void store.codeSignIn()} data-testid="account-code-login">{t("account.loginRegister")}</button>
            <p className={styles.muted}>{t("accountPanel.autoRegister")}</p>
          </div>
        )}

        {mode === "password" && (
          <div className={styles.fieldGroup}>
            <input {...bindField("identifier")} placeholder={t("account.accountPlaceholder")} data-testid="account-password-identifier" />
            <input type="password" {...bindField("password")} placeholder={t("account.passwordPlaceholder")} data-testid="account-password" />
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void store.passwordSignIn()} data-testid="account-password-login">{t("account.loginBtn")}</button>
            <div className={styles.inputRow}>
              <button type="button" className={styles.linkButton} onClick={store.goToReset}>{t("account.forgotPassword")}</button>
              <button type="button" className={styles.linkButton} onClick={store.goToReset}>{t("accountPanel.goSetPassword")}</button>
            </div>
          </div>
        )}

        {mode === "reset" && (
          <div className={styles.fieldGroup}>
            <p className={styles.muted}>{t("accountPanel.resetHint")}</p>
            <input {...bindField("resetIdentifier")} placeholder={t("account.boundAccountPlaceholder")} data-testid="account-reset-identifier" />
            <div className={styles.inputRow}>
              <input {...bindField("resetCode")} inputMode="numeric" placeholder={t("account.codePlaceholder")} data-testid="account-reset-code" />
              {codeButton("reset")}
            </div>
            <input type="password" {...bindField("newPassword")} placeholder={t("accountPanel.newPasswordPlaceholder")} data-testid="account-new-password" />
            <input type="password" {...bindField("confirmPassword")} placeholder={t("account.confirmNewPasswordPlaceholder")} data-testid="account-confirm-password" />
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void store.resetPassword()} data-testid="account-reset-submit">{t("account.setPasswordAndLogin")}</button>
          </div>
        )}

        <div className={styles.divider}>{t("account.orContinueWith")}</div>
        <button type="button" className={styles.secondaryButton} onClick={() => void store.githubSignIn()} disabled={busy || githubWaiting} data-testid="account-github">
          {t("accountPanel.githubButton")}
        </button>
        {githubWaiting && (
          <div className={styles.infoBanner} data-testid="account-github-waiting">
            {t("accountPanel.githubWaiting")}
            <button type="button" className={styles.secondaryButton} onClick={store.cancelGithub} data-testid="account-github-cancel">{t("accountPanel.cancelWaiting")}</button>
          </div>
        )}
      </section>
      {serviceSwitch}
      <UpdateCheckSection />
      {captcha}
    </div>
  );
}
