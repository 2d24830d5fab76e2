import { useTranslation } from "react-i18next";
import { generationPhaseLabel } from "./GenerationSettingsPanel";
import styles from "./workspace.module.css";

interface WorkspaceProgress {
  phase: string;
  currentChapterOrder?: number;
  currentChapterTitle?: string;
  completedCount: number;
  totalCount: number;
  message?: string;
  /** The message's catalogue entry; when present it is translated here, in the language in force. */
  messageKey?: string;
  messageValues?: Record<string, string | number>;
}

function progressPercent(completed: number, total: number): number {
  return total > 0 ? Math.round((completed / total) * 100) : 0;
}

export function GenerationProgressPanel({ progress, running, onCancel, depthHint }: { progress?: WorkspaceProgress | null; running: boolean; onCancel: () => void; depthHint?: string }) {
  const { t } = useTranslation();
  if (!progress && !running) return null;
  const completed = progress?.completedCount ?? 0;
  const total = progress?.totalCount ?? 0;
  const percent = progressPercent(completed, total);
  let line = t("generation.progressCount", { defaultValue: "{{completed}} / {{total}} 章 · {{percent}}%", completed, total, percent });
  const message = progress?.messageKey ? t(progress.messageKey, progress.messageValues ?? {}) : progress?.message;
  if (message) line += ` · ${message}`;
  if (running && depthHint) line += ` · ${depthHint}`;
  return (
    <section className={`generation-progress ${styles.progress}`} data-testid="generation-progress">
      <div className={styles.progressHead}>
        <div>
          <span className={styles.eyebrow}>{t("generation.fullBookTitle", "全书生成")}</span>
          <h3>{progress ? generationPhaseLabel(t, progress.phase) : t("generation.preparing", "准备中...")}</h3>
          {progress?.currentChapterOrder !== undefined && progress.currentChapterTitle && (
            <span className="muted">
              {t("bookReader.chapterTitle", { defaultValue: "第 {{order}} 章 · {{title}}", order: progress.currentChapterOrder, title: progress.currentChapterTitle })}
            </span>
          )}
        </div>
        {running && (
          <button type="button" className="secondary-button compact" onClick={onCancel} data-testid="progress-cancel">
            {t("common.cancel", "取消")}
          </button>
        )}
      </div>
      <div className={styles.bar} role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div className={styles.barFill} style={{ width: `${percent}%` }} />
      </div>
      <p className={styles.progressLine}>{line}</p>
    </section>
  );
}
