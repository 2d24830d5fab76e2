import { useState } from "react";
import { useTranslation } from "react-i18next";
import { failureText } from "../../lib/backendClient";
import { showText, type LiveText } from "../../i18n/liveText";
import { APP_VERSION, checkAppUpdate, openInSystemBrowser, updateDownloadAddress, type AppUpdateStatus } from "../../lib/reporting";
import { styles } from "./styles";

export function UpdateCheckSection() {
  const { t, i18n } = useTranslation();
  const [checking, setChecking] = useState(false);
  const [status, setStatus] = useState<AppUpdateStatus | null>(null);
  const [error, setError] = useState<LiveText | null>(null);

  async function check() {
    setChecking(true);
    setError(null);
    try {
      setStatus(await checkAppUpdate());
    } finally {
      setChecking(false);
    }
  }

  return (
    <section className={styles.card} data-testid="update-check">
      <h4>{t("account.clientVersion", { version: APP_VERSION })}</h4>
      <p className={styles.muted}>{t("accountPanel.updateHint")}</p>
      <button type="button" className={styles.secondaryButton} disabled={checking} onClick={() => void check()} data-testid="update-check-button">
        {checking ? t("accountPanel.checkingUpdate") : t("account.checkUpdate")}
      </button>
      {status && status.hasUpdate && (
        <div className={status.isForce ? styles.errorBanner : styles.infoBanner} data-testid="update-found">
          <p>{status.isForce ? t("account.forceUpdateFound", { version: status.version }) : t("account.newUpdateFound", { version: status.version })}</p>
          {status.releaseNotes && <pre className={styles.notes}>{status.releaseNotes}</pre>}
          <button
            type="button"
            className={styles.primaryButton}
            onClick={() => openInSystemBrowser(updateDownloadAddress(status)).catch((cause: unknown) => setError(failureText(cause, i18n.language)))}
          >
            {t("accountPanel.downloadNow")}
          </button>
        </div>
      )}
      {status && !status.hasUpdate && <p className={styles.successText} data-testid="update-latest">{t("accountPanel.upToDate")}</p>}
      {error && <div className={styles.errorBanner} role="alert">{showText(t, error)}</div>}
    </section>
  );
}
