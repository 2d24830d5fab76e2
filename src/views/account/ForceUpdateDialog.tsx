import { useState } from "react";
import { useTranslation } from "react-i18next";
import { failureText } from "../../lib/backendClient";
import { showText, type LiveText } from "../../i18n/liveText";
import { openInSystemBrowser, updateDownloadAddress, WEBSITE_URL, type AppUpdateStatus } from "../../lib/reporting";
import { styles } from "./styles";

interface ForceUpdateDialogProps {
  updateInfo: AppUpdateStatus;
}

/** Blocks the window until the new version is installed: no close button, the backdrop does nothing. */
export function ForceUpdateDialog({ updateInfo }: ForceUpdateDialogProps) {
  const { t, i18n } = useTranslation();
  const [error, setError] = useState<LiveText | null>(null);
  const version = updateInfo.version;
  const open = (address: string) => openInSystemBrowser(address).catch((cause: unknown) => setError(failureText(cause, i18n.language)));
  return (
    <div className={`${styles.backdrop} ${styles.forceBackdrop}`} role="presentation" data-testid="force-update-backdrop">
      <div className={`${styles.dialog} ${styles.forceDialog}`} role="alertdialog" aria-modal="true" aria-labelledby="force-update-title" data-testid="force-update-dialog">
        <div className={styles.siren} aria-hidden>🚨</div>
        <h2 id="force-update-title">{t("forceUpdateDialog.title")}</h2>
        <p className={styles.forceVersion}>{version ? `v${version}` : t("forceUpdateDialog.latestVersion")}</p>
        <span className={styles.forceBadge}>{t("forceUpdateDialog.badge")}</span>
        <p>{t("forceUpdateDialog.body")}</p>
        {updateInfo.releaseNotes && (
          <>
            <strong>{t("forceUpdateDialog.notesLabel")}</strong>
            <pre className={styles.notes}>{updateInfo.releaseNotes}</pre>
          </>
        )}
        {error && <div className={styles.errorBanner} role="alert">{showText(t, error)}</div>}
        <div className={styles.actions}>
          <button type="button" className={styles.dangerButton} onClick={() => void open(updateDownloadAddress(updateInfo))} data-testid="force-update-download">
            {t("forceUpdateDialog.download", { version: version ?? "" })}
          </button>
          <button type="button" className={styles.secondaryButton} onClick={() => void open(WEBSITE_URL)}>
            {t("forceUpdateDialog.website")}
          </button>
        </div>
      </div>
    </div>
  );
}

/** The start-up rule: only an update that is both newer and forced blocks the window. */
export function shouldBlockForUpdate(status: AppUpdateStatus | null): boolean {
  return !!status && status.hasUpdate && status.isForce;
}
