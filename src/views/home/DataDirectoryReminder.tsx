import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { setDataDirectory } from "../../lib/backendClient";
import { dataDirectoryInfoRead } from "../../lib/query";
import { pickFolder } from "../../lib/shell/dialogs";
import { readDataDirReminderDismissed, writeDataDirReminderDismissed } from "../../lib/storage/preferences";
import styles from "./DataDirectoryReminder.module.css";

/** Proposes a dedicated data directory while the default one is in use. */
export function DataDirectoryReminder({ onOpenSettings }: { onOpenSettings?: () => void }) {
  const { t } = useTranslation();
  const info = useQuery({ ...dataDirectoryInfoRead(), staleTime: 0 }).data;
  const [dismissed, setDismissed] = useState(readDataDirReminderDismissed);
  const [busy, setBusy] = useState(false);
  const [successPath, setSuccessPath] = useState<string | null>(null);

  const choose = async () => {
    setBusy(true);
    try {
      const chosen = await pickFolder(t("dataDirectoryReminder.selectTitle", "选择 Lanternfly 专属数据目录"));
      if (!chosen) return;
      const next = await setDataDirectory(chosen, true);
      setSuccessPath(next.currentDataDir || chosen);
    } catch (cause) {
      console.warn("Failed to set data directory:", cause);
    } finally {
      setBusy(false);
    }
  };

  if (successPath) {
    return (
      <div className={`success-banner ${styles.banner}`} role="status">
        <span>{t("dataDirectoryReminder.success", { defaultValue: "✓ 专属数据目录已成功设置至：{{path}}", path: successPath })}</span>
        <button type="button" className="secondary-button compact" onClick={() => setSuccessPath(null)}>
          {t("common.close", "关闭")}
        </button>
      </div>
    );
  }
  if (dismissed || !info || info.isCustom) return null;
  return (
    <div className={`data-directory-reminder ${styles.banner} ${styles.info}`}>
      <span aria-hidden="true">💡</span>
      <div className={styles.text}>
        <strong>{t("dataDirectoryReminder.title", "设置专属数据目录")}</strong>
        <span className="muted">{t("dataDirectoryReminder.desc", "")}</span>
      </div>
      <div className={styles.actions}>
        <button type="button" className="primary-button compact" disabled={busy} onClick={() => void choose()}>
          {t("dataDirectoryReminder.selectBtn", "选择目录")}
        </button>
        {onOpenSettings && (
          <button type="button" className="secondary-button compact" onClick={onOpenSettings}>
            {t("dataDirectoryReminder.settingsBtn", "在设置中管理")}
          </button>
        )}
        <button
          type="button"
          className={styles.dismiss}
          title={t("dataDirectoryReminder.dismiss", "暂不设置")}
          aria-label={t("dataDirectoryReminder.dismiss", "暂不设置")}
          onClick={() => {
            writeDataDirReminderDismissed();
            setDismissed(true);
          }}
        >
          ✕
        </button>
      </div>
    </div>
  );
}
