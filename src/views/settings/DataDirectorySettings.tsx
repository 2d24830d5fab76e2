import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  clearExportDirectory,
  failureText,
  openInFileManager,
  resetDataDirectory,
  setDataDirectory,
  setExportDirectory,
} from "../../lib/backendClient";
import { dataDirectoryInfoRead, exportSettingsRead } from "../../lib/query";
import { confirmAction, openPathWithSystem, pickFolder } from "../../lib/shell/dialogs";
import { styles } from "./styles";
import { liveText, showText, type LiveText } from "../../i18n/liveText";
import { backendTextIn } from "../../lib/backendTexts";
import { currentInterfaceLanguage } from "../../i18n";

export function DataDirectorySettings() {
  const { t, i18n } = useTranslation();
  // Read afresh each time the tab opens: the book count moves with every run.
  const infoQuery = useQuery({ ...dataDirectoryInfoRead(), staleTime: 0 });
  const exportQuery = useQuery({ ...exportSettingsRead(), staleTime: 0 });
  const info = infoQuery.data ?? null;
  const exportSettings = exportQuery.data ?? null;
  const [message, setMessage] = useState<LiveText | null>(null);
  const [error, setError] = useState<LiveText | null>(null);
  const [copied, setCopied] = useState(false);
  const [pendingDir, setPendingDir] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const copiedTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    if (infoQuery.error) setError(failureText(infoQuery.error, currentInterfaceLanguage()));
  }, [infoQuery.error]);

  useEffect(() => () => window.clearTimeout(copiedTimer.current), []);

  async function openFolder(path: string) {
    if (!path || path.trim() === "") return setError(liveText("settingsPage.noFolderPath"));
    try {
      await openInFileManager(path);
    } catch (first) {
      try {
        await openPathWithSystem(path);
      } catch {
        setError(liveText("settingsPage.openFolderFail", { err: failureText(first, i18n.language) }));
      }
    }
  }

  async function applyDirectory(directory: string, migrate: boolean) {
    setPendingDir(null);
    setBusy(true);
    setError(null);
    try {
      const next = await setDataDirectory(directory, migrate);
      setMessage(liveText("settingsPage.dirSwitched", { dir: next.currentDataDir, migrated: migrate ? liveText("settingsPage.dirMigratedNote") : "" }));
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    } finally {
      setBusy(false);
    }
  }

  async function changeDirectory() {
    setMessage(null);
    setError(null);
    const chosen = await pickFolder(t("settingsPage.pickDataDirTitle"), info?.currentDataDir);
    if (!chosen) return;
    const count = (info?.currentBooksCount ?? 0) || (info?.existingBooksCountInDefault ?? 0);
    if (count > 0 && chosen !== info?.currentDataDir) setPendingDir(chosen);
    else await applyDirectory(chosen, true);
  }

  async function resetDirectory() {
    if (!(await confirmAction(t("settingsPage.confirmReset")))) return;
    setBusy(true);
    try {
      await resetDataDirectory();
      setMessage(liveText("settingsPage.resetDone"));
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    } finally {
      setBusy(false);
    }
  }

  async function chooseExportDirectory() {
    const chosen = await pickFolder(t("settings.storage.pickExportTitle"), exportSettings?.exportDirectory ?? undefined);
    if (!chosen) return;
    try {
      await setExportDirectory(chosen);
      setMessage(liveText("settings.storage.exportSavedMsg", { path: chosen }));
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    }
  }

  async function resetExportDirectory() {
    try {
      await clearExportDirectory();
      setMessage(liveText("settings.storage.exportResetMsg"));
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    }
  }

  async function copyPath() {
    if (!info) return;
    try {
      await navigator.clipboard.writeText(info.currentDataDir);
      setCopied(true);
      window.clearTimeout(copiedTimer.current);
      copiedTimer.current = window.setTimeout(() => setCopied(false), 2000);
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    }
  }

  if (!info && !error) return <div className={styles.panel}>{t("settingsPage.readingDir")}</div>;
  const migrateCount = (info?.currentBooksCount ?? 0) || (info?.existingBooksCountInDefault ?? 0);

  return (
    <div className={styles.panel} data-testid="data-directory-panel">
      {info && (
        <section className={styles.card}>
          <header className={styles.cardHeader}>
            <h3>{t("settingsPage.dataDirTitle")}</h3>
            <span className={info.isCustom ? styles.badgeOk : styles.badgeWarn}>
              {info.isCustom ? t("settingsPage.customDirBadge") : t("settingsPage.defaultDirBadge")}
            </span>
          </header>
          <p className={styles.muted}>{t("settingsPage.dataDirDesc")}</p>
          <div className={styles.inputRow}>
            <code className={styles.path} data-testid="data-dir-path">{info.currentDataDir}</code>
            <button type="button" className={styles.secondaryButton} onClick={() => void copyPath()}>
              {copied ? t("settingsPage.copied") : t("settingsPage.copy")}
            </button>
            <button type="button" className={styles.secondaryButton} onClick={() => void openFolder(info.currentDataDir)}>
              {t("settingsPage.openFolder")}
            </button>
          </div>
          <div className={styles.actions}>
            <button type="button" className={styles.primaryButton} disabled={busy} onClick={() => void changeDirectory()}>
              {t("settingsPage.changeDir")}
            </button>
            {info.isCustom && (
              <button type="button" className={styles.secondaryButton} disabled={busy} onClick={() => void resetDirectory()}>
                {t("settingsPage.resetDir")}
              </button>
            )}
          </div>
        </section>
      )}
      {message && <div className={styles.successBanner} role="status">{showText(t, message)}</div>}
      {error && <div className={styles.errorBanner} role="alert">{showText(t, error)}</div>}

      {info && (
        <section className={styles.card}>
          <h3>📁 {t("settingsPage.treeTitle")}</h3>
          <div className={styles.noticeGrid}>
            <div className={styles.notice}>
              <strong>{t("settingsPage.booksFolder")}</strong>
              <p className={styles.muted}>{t("settings.storage.booksFolderDesc")}</p>
              <p>{t("settingsPage.booksArchived", { count: info.currentBooksCount })}</p>
              <button type="button" className={styles.secondaryButton} onClick={() => void openFolder(info.booksDir)}>{t("settingsPage.enterBooks")}</button>
            </div>
            <div className={styles.notice}>
              <strong>{t("settingsPage.exportsFolder")}</strong>
              <p className={styles.muted}>{t("settings.storage.exportsFolderDesc")}</p>
              <button type="button" className={styles.secondaryButton} onClick={() => void openFolder(info.exportsDir)}>{t("settingsPage.enterExports")}</button>
            </div>
            <div className={styles.notice}>
              <strong>{t("settingsPage.projectsFolder")}</strong>
              <p className={styles.muted}>{t("settings.storage.projectMapFolderDesc")}</p>
              <button type="button" className={styles.secondaryButton} onClick={() => void openFolder(info.projectsDir)}>{t("settingsPage.enterProjects")}</button>
            </div>
          </div>
        </section>
      )}

      {exportSettings && (
        <section className={styles.card} data-testid="export-directory-card">
          <h3>{t("settings.storage.exportDirTitle")}</h3>
          <p className={styles.muted} data-testid="export-directory-hint">
            {exportSettings.exportDirectory ? t("settings.storage.exportCustomDesc") : exportSettings.defaultDirectoryHint ? backendTextIn(exportSettings.defaultDirectoryHint, i18n.language) : t("settings.storage.exportDefaultDesc")}
          </p>
          {exportSettings.exportDirectory && <code className={styles.path}>{exportSettings.exportDirectory}</code>}
          <div className={styles.actions}>
            <button type="button" className={styles.secondaryButton} onClick={() => void chooseExportDirectory()}>{t("settings.storage.selectDir")}</button>
            {exportSettings.exportDirectory && (
              <button type="button" className={styles.secondaryButton} onClick={() => void resetExportDirectory()}>{t("settings.storage.restoreDefault")}</button>
            )}
          </div>
        </section>
      )}

      {pendingDir && (
        <div className={styles.backdrop} role="presentation">
          <div className={styles.dialog} role="dialog" aria-modal="true" aria-labelledby="migrate-title">
            <h3 id="migrate-title">📦 {t("settingsPage.migrateTitle")}</h3>
            <p>{t("settingsPage.migrateSwitchingTo")}</p>
            <code className={styles.path}>{pendingDir}</code>
            <p>{t("settingsPage.migrateCount", { count: migrateCount })}</p>
            <div className={styles.actions}>
              <button type="button" className={styles.secondaryButton} onClick={() => setPendingDir(null)}>{t("common.cancel")}</button>
              <button type="button" className={styles.secondaryButton} onClick={() => void applyDirectory(pendingDir, false)}>{t("settingsPage.switchOnly")}</button>
              <button type="button" className={styles.primaryButton} onClick={() => void applyDirectory(pendingDir, true)}>{t("settingsPage.migrateNow")}</button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
