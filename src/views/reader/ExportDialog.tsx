import * as Dialog from "@radix-ui/react-dialog";
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { clearExportDirectory, failureText, setExportDirectory } from "../../lib/backend";
import { exportSettingsRead } from "../../lib/query";
import { pickFolder } from "../../lib/shell/dialogs";
import { defaultFolderFromHint, parentFolder } from "./exportFolder";
import styles from "./ExportDialog.module.css";
import { showText } from "../../i18n/liveText";

export type ExportFormat = "epub" | "pdf";

interface ExportDialogProps {
  isOpen: boolean;
  format: ExportFormat | null;
  bookTitle: string;
  onClose: () => void;
  onExport: (directory: string | null) => void;
  exporting: boolean;
  exportMessage: string;
  exportError: boolean;
  exportedPath: string | null;
  onOpenFile?: (path: string) => void;
  onOpenFolder?: (path: string) => void;
  onOpenPath?: (path: string) => void;
}

// Ticked at first and kept while the reader stays open.
let rememberChoice = true;

export function ExportDialog({
  isOpen,
  format,
  bookTitle,
  onClose,
  onExport,
  exporting,
  exportMessage,
  exportError,
  exportedPath,
  onOpenFile,
  onOpenFolder,
  onOpenPath,
}: ExportDialogProps) {
  const { t, i18n } = useTranslation();
  // The stored settings are read afresh on every opening; a folder chosen here overrides them
  // until the dialog closes (kept only when "remember" is ticked).
  const settingsQuery = useQuery({ ...exportSettingsRead(), enabled: isOpen, staleTime: 0 });
  const [chosen, setChosen] = useState<{ folder: string | null } | null>(null);
  const [remember, setRemember] = useState(rememberChoice);
  const [choosing, setChoosing] = useState(false);
  const [actionError, setActionError] = useState("");
  const [wasOpen, setWasOpen] = useState(isOpen);
  if (wasOpen !== isOpen) {
    setWasOpen(isOpen);
    setChosen(null);
    setActionError("");
  }
  const settings = settingsQuery.data;
  const customFolder = chosen ? chosen.folder : (settings?.exportDirectory ?? null);
  const hint = settings?.defaultDirectoryHint ?? "";
  const localError = actionError || (settingsQuery.error ? showText(t, failureText(settingsQuery.error, i18n.language)) : "");

  if (!isOpen || !format) return null;

  const busy = exporting || choosing;
  const formatTitle = format === "epub" ? t("bookExport.epubTitle", "EPUB 电子书") : t("bookExport.pdfTitle", "排版 PDF 文档");
  const shownFolder = customFolder ?? defaultFolderFromHint(hint) ?? t("bookExport.defaultInternalPath", "数据目录 / exports/");

  const changeRemember = async (value: boolean) => {
    rememberChoice = value;
    setRemember(value);
    if (value && customFolder) {
      try {
        await setExportDirectory(customFolder);
      } catch (error) {
        setActionError(showText(t, failureText(error, i18n.language)));
      }
    }
  };

  const browse = async () => {
    setChoosing(true);
    setActionError("");
    try {
      const folder = await pickFolder(t("bookExport.chooseDirTitle", "选择书籍导出保存目录"));
      if (folder) {
        setChosen({ folder });
        if (remember) {
          await setExportDirectory(folder);
        }
      }
    } catch (error) {
      setActionError(showText(t, failureText(error, i18n.language)));
    } finally {
      setChoosing(false);
    }
  };

  const restoreDefault = async () => {
    try {
      await clearExportDirectory();
      setChosen({ folder: null });
    } catch (error) {
      setActionError(showText(t, failureText(error, i18n.language)));
    }
  };

  const close = () => {
    if (!exporting) onClose();
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className={styles.overlay} />
        <Dialog.Content
          className={styles.dialog}
          data-testid="export-dialog"
          aria-describedby={undefined}
          onEscapeKeyDown={(event) => exporting && event.preventDefault()}
          onInteractOutside={(event) => exporting && event.preventDefault()}
        >
          <header className={styles.header}>
            <span className={styles.icon} aria-hidden>
              {format === "epub" ? "📚" : "📄"}
            </span>
            <div className={styles.titles}>
              <Dialog.Title className={styles.title}>{t("bookExport.exportModalTitle", { defaultValue: "导出 {{formatTitle}}", formatTitle })}</Dialog.Title>
              <div className={styles.bookTitle}>{bookTitle}</div>
            </div>
            {!exporting && (
              <Dialog.Close className={styles.close} aria-label={t("common.close", "关闭")}>
                ✕
              </Dialog.Close>
            )}
          </header>

          {exportedPath ? (
            <div className={styles.body}>
              <div className={styles.success}>
                <span className={styles.check}>✓</span>
                <strong>{t("bookExport.successTitle", "导出成功！")}</strong>
                <code className={styles.path} data-testid="exported-path">
                  {exportedPath}
                </code>
              </div>
              <div className={styles.row}>
                <button type="button" className={styles.primary} onClick={() => (onOpenFile ?? onOpenPath)?.(exportedPath)}>
                  {t("bookExport.openFile", "🚀 打开文件")}
                </button>
                <button type="button" className={styles.secondary} onClick={() => (onOpenFolder ? onOpenFolder(exportedPath) : onOpenPath?.(parentFolder(exportedPath)))}>
                  {t("bookExport.openFolder", "📂 打开所在文件夹")}
                </button>
              </div>
            </div>
          ) : (
            <div className={styles.body}>
              <div className={styles.destination}>
                <div className={styles.row}>
                  <span className={styles.label}>{t("bookExport.exportDirLabel", "导出保存目录")}</span>
                  <span className={customFolder ? styles.tagCustom : styles.tag}>
                    {customFolder ? t("bookExport.customDir", "自定义目录") : t("bookExport.defaultDir", "默认内部目录")}
                  </span>
                  {customFolder && (
                    <button type="button" className={styles.link} disabled={busy} onClick={() => void restoreDefault()}>
                      {t("bookExport.restoreDefault", "恢复默认")}
                    </button>
                  )}
                </div>
                <div className={styles.row}>
                  <code className={styles.folder} data-testid="export-folder">
                    {shownFolder}
                  </code>
                  <button type="button" className={styles.secondary} disabled={busy} onClick={() => void browse()}>
                    {choosing ? t("bookExport.browsingDir", "选择中...") : t("bookExport.browseDir", "浏览 / 选择目录")}
                  </button>
                </div>
                {customFolder ? (
                  <label className={styles.remember}>
                    <input type="checkbox" checked={remember} disabled={busy} onChange={(event) => void changeRemember(event.target.checked)} />
                    {t("bookExport.rememberDir", "记住此目录为以后所有书籍的默认导出位置")}
                  </label>
                ) : (
                  <div className={styles.hint}>{t("bookExport.exportDirHint", "未单独指定时，导出文件集中保存在数据目录的 exports/ 下。")}</div>
                )}
              </div>
              <p className={styles.features}>{format === "pdf" ? t("bookExport.pdfFeatures", "适合打印与分享，保留版式。") : t("bookExport.epubFeatures", "适合电子书阅读器，支持重排与目录跳转。")}</p>
              {exportMessage && (
                <div className={`export-status ${exportError ? "error" : exporting ? "active" : ""} ${exportError ? styles.statusError : styles.status}`} role="status" data-testid="export-status">
                  {exporting && !exportError && <span className={styles.spinner} aria-hidden />}
                  {exportMessage}
                </div>
              )}
              {localError && <div className={styles.statusError}>{localError}</div>}
            </div>
          )}

          <footer className={styles.footer}>
            {exportedPath ? (
              <button type="button" className={styles.primary} onClick={onClose}>
                {t("common.finish", "完成")}
              </button>
            ) : (
              <>
                <button type="button" className={styles.secondary} disabled={exporting} onClick={onClose}>
                  {t("common.cancel", "取消")}
                </button>
                <button type="button" className={styles.primary} disabled={busy} onClick={() => onExport(customFolder)} data-testid="export-now">
                  {exporting ? t("bookExport.exportingBtn", "导出处理中...") : t("bookExport.exportNowBtn", { defaultValue: "立即导出为 {{format}}", format: format.toUpperCase() })}
                </button>
              </>
            )}
          </footer>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
