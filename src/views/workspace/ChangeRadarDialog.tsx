import * as Dialog from "@radix-ui/react-dialog";
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { failureText } from "../../lib/backendClient";
import { changeImpactRead } from "../../lib/query";
import type { ChangeImpactReport } from "../../types";
import styles from "./dialogs.module.css";
import { showText } from "../../i18n/liveText";

interface ChangeRadarDialogProps {
  sourcePath: string;
  topic: string;
  keyFiles: string[];
  bookPath?: string | null;
  onClose: () => void;
}

/** The recent git change impact on a topic: counters, touched citations and their hunks, the diff. */
export function ChangeRadarDialog({ sourcePath, topic, keyFiles, bookPath, onClose }: ChangeRadarDialogProps) {
  // Read afresh on every opening: the tree may have changed since.
  const impact = useQuery({ ...changeImpactRead(sourcePath, topic, keyFiles, bookPath ?? null), staleTime: 0 });
  const loading = impact.isFetching;
  const report = impact.data ?? null;
  const { t, i18n } = useTranslation();
  const error = impact.error ? showText(t, failureText(impact.error, i18n.language)) : null;
  // A choice belongs to the report it was made in; a new report starts at its first citation.
  const [selection, setSelection] = useState<{ report: ChangeImpactReport | null; index: number }>({ report: null, index: 0 });
  const selected = selection.report === report ? selection.index : 0;
  const setSelected = (index: number) => setSelection({ report, index });

  const fact = report?.touchedFacts[selected];
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className={`modal-backdrop ${styles.backdrop}`}>
        <Dialog.Content className={`change-radar-modal-content modal-card ${styles.card}`} aria-describedby={undefined} data-testid="change-radar">
          <header className={styles.header}>
            <div>
              <Dialog.Title className={styles.title}>{t("changeRadar.title")}</Dialog.Title>
              <p className="muted">
                {t("changeRadar.subtitleBefore")}
                <strong>{topic}</strong>
                {t("changeRadar.subtitleAfter")}
              </p>
            </div>
            <button type="button" className={styles.close} aria-label="✕" onClick={onClose}>
              ✕
            </button>
          </header>
          {loading && (
            <div className={styles.loading} role="status">
              <span className="loading-spinner" /> {t("changeRadar.loading")}
            </div>
          )}
          {!loading && error && <div className="error-banner">{t("changeRadar.loadFailed", { message: error })}</div>}
          {!loading && !error && report && (
            <>
              <div className={styles.summary}>
                <div>
                  <span className="muted">{t("changeRadar.changedFiles")}</span>
                  <strong data-testid="radar-files">{t("changeRadar.fileCount", { count: report.topicChangedFiles.length })}</strong>
                </div>
                <div>
                  <span className="muted">{t("changeRadar.modifiedSymbols")}</span>
                  <strong data-testid="radar-symbols">{t("changeRadar.placeCount", { count: report.modifiedSymbols.length })}</strong>
                </div>
                <div className={report.touchedFacts.length > 0 ? styles.warning : ""}>
                  <span className="muted">{t("changeRadar.touchedFacts")}</span>
                  <strong data-testid="radar-facts">{t("changeRadar.placeCount", { count: report.touchedFacts.length })}</strong>
                </div>
              </div>
              <div className={styles.overview}>
                <div className={styles.overviewHead}>
                  <span>💡</span>
                  <strong>{t("changeRadar.overview")}</strong>
                  <span className="badge">{t("changeRadar.overviewBadge")}</span>
                </div>
                <p>{report.summary}</p>
              </div>
              {report.touchedFacts.length > 0 ? (
                <div className={styles.block}>
                  <div className={styles.overviewHead}>
                    <strong>{t("changeRadar.touchedHeading")}</strong>
                    <span className="badge">{t("changeRadar.touchedBadge")}</span>
                  </div>
                  <ul className={styles.facts}>
                    {report.touchedFacts.map((entry, index) => (
                      <li key={`${entry.raw}-${index}`}>
                        <button type="button" className={`${styles.factRow} ${index === selected ? styles.factSelected : ""}`} aria-pressed={index === selected} onClick={() => setSelected(index)}>
                          <code>{entry.raw}</code>
                          {entry.chapterTitle && <span className="muted"> ({entry.chapterTitle})</span>}
                        </button>
                      </li>
                    ))}
                  </ul>
                  {fact?.diffHunk && (
                    <>
                      <strong>{t("changeRadar.selectedHunk")}</strong>
                      <pre className={styles.pre} data-testid="radar-hunk">
                        {fact.diffHunk}
                      </pre>
                    </>
                  )}
                </div>
              ) : (
                <p className="success-banner">{t("changeRadar.untouched")}</p>
              )}
              {report.diffSnippet && (
                <div className={styles.block}>
                  <strong>{t("changeRadar.diffPreview")}</strong>
                  <pre className={`radar-diff-box ${styles.pre}`} data-testid="radar-diff">
                    {report.diffSnippet}
                  </pre>
                </div>
              )}
            </>
          )}
          <footer className={styles.footer}>
            <button type="button" className="primary-button" onClick={onClose}>
              {t("changeRadar.done")}
            </button>
          </footer>
        </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
