import * as Dialog from "@radix-ui/react-dialog";
import { useTranslation } from "react-i18next";
import { InlineText } from "../../components";
import { backendTextIn, recommendedStrategy, type RecommendedStrategy } from "../../lib/backendTexts";
import type { IncrementalChangeReport } from "../../types";
import styles from "./dialogs.module.css";

interface IncrementalUpdateDialogProps {
  report: IncrementalChangeReport;
  chosenIds: string[];
  onChosenIdsChange: (ids: string[]) => void;
  onClose: () => void;
  onRunIncremental: () => void;
  onRunFull: () => void;
}

/** Ticks or unticks one chapter in the chosen list, keeping the report's order. */
function toggleChosen(report: IncrementalChangeReport, chosen: readonly string[], id: string, tick: boolean): string[] {
  const set = new Set(chosen);
  if (tick) set.add(id);
  else set.delete(id);
  return report.affectedChapterIds.filter((entry) => set.has(entry));
}

// The strategy card's text for each strategy the report can recommend.
const STRATEGY_TEXT: Record<RecommendedStrategy, [string, string]> = {
  full: ["bookWorkspace.strategyFull", "全量重新生成"],
  incremental: ["bookWorkspace.strategyIncremental", "增量局部重构"],
  confirm: ["bookWorkspace.strategyConfirm", "确认变更范围"],
  none: ["bookWorkspace.strategyNone", "无需更新"],
};

export function IncrementalUpdateDialog({ report, chosenIds, onChosenIdsChange, onClose, onRunIncremental, onRunFull }: IncrementalUpdateDialogProps) {
  const { t, i18n } = useTranslation();
  const affected = report.affectedChapterIds;
  // The card follows the report's own recommendation; a report that cannot be updated in part is rewritten whole.
  const [strategyKey, strategyDefault] = STRATEGY_TEXT[report.canIncremental ? recommendedStrategy(report) : "full"];
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className={`modal-backdrop ${styles.backdrop}`}>
        <Dialog.Content className={`incremental-modal-content modal-card ${styles.card} ${styles.narrow}`} aria-describedby={undefined} data-testid="incremental-dialog">
          <header className={styles.header}>
            <div>
              <Dialog.Title className={styles.title}>{t("bookWorkspace.diffModalTitle", "⚡ 源码增量变更检测")}</Dialog.Title>
              <p className="muted">{t("bookWorkspace.diffModalDesc", "对比源码哈希与关键文件映射，智能分析受波及的知识章节")}</p>
            </div>
            <button type="button" className={styles.close} aria-label={t("common.close", "关闭")} onClick={onClose}>
              ✕
            </button>
          </header>
          <div className={styles.summary}>
            <div>
              <span className="muted">{t("bookWorkspace.changedFiles", "变更文件")}</span>
              <strong>{t("bookWorkspace.fileCount", { defaultValue: "{{count}} 个文件", count: report.changedFiles.length })}</strong>
            </div>
            <div className={affected.length > 0 ? styles.warning : ""}>
              <span className="muted">{t("bookWorkspace.affectedChapters", "受波及章节")}</span>
              <strong data-testid="incremental-ratio">
                {t("bookWorkspace.chapterRatio", { defaultValue: "{{affected}} / {{total}} 章", affected: affected.length, completed: affected.length, total: report.totalChapters })}
              </strong>
            </div>
            <div>
              <span className="muted">{t("bookWorkspace.recommendedStrategy", "建议策略")}</span>
              <strong data-testid="incremental-strategy">{t(strategyKey, strategyDefault)}</strong>
            </div>
          </div>
          {report.recommendation && (
            <p className={styles.recommendation} data-testid="incremental-recommendation">
              💡 {backendTextIn(report.recommendation, i18n.language)}
            </p>
          )}
          {report.changedFiles.length > 0 && (
            <div className={styles.block}>
              <strong>{t("bookWorkspace.changedCodeFiles", { defaultValue: "变更代码文件 ({{count}})", count: report.changedFiles.length })}</strong>
              <div className={styles.tags}>
                {report.changedFiles.map((file) => (
                  <span key={file} className="pill">
                    📄 {file}
                  </span>
                ))}
              </div>
            </div>
          )}
          <div className={styles.block}>
            <strong>
              {t("bookWorkspace.affectedChaptersList", {
                defaultValue: "受影响章节 ({{selected}} / {{total}} 已选)",
                selected: chosenIds.length,
                total: affected.length,
                titles: "",
              })}
            </strong>
            {affected.length === 0 ? (
              <p className="success-banner">{t("bookWorkspace.noImpactTip", "✅ 经拓扑推导，当前代码变更未波及任何章节，全书与源码完全保持一致。")}</p>
            ) : (
              <ul className={styles.checks}>
                {affected.map((id, index) => (
                  <li key={id}>
                    <label>
                      <input type="checkbox" checked={chosenIds.includes(id)} onChange={(event) => onChosenIdsChange(toggleChosen(report, chosenIds, id, event.target.checked))} />
                      {report.affectedChapterTitles[index] ? <InlineText text={backendTextIn(report.affectedChapterTitles[index], i18n.language)} kind="title" /> : id}
                    </label>
                  </li>
                ))}
              </ul>
            )}
          </div>
          <footer className={styles.footer}>
            {affected.length > 0 ? (
              <>
                <button type="button" className="secondary-button" onClick={onClose}>
                  {t("common.cancel", "取消")}
                </button>
                <button type="button" className="secondary-button" title={t("bookWorkspace.fullRegenerateTooltip", "")} onClick={onRunFull} data-testid="incremental-full">
                  {t("bookWorkspace.fullRegenerate", "全量重新生成")}
                </button>
                <button type="button" className="primary-button" disabled={chosenIds.length === 0} onClick={onRunIncremental} data-testid="incremental-run">
                  {t("bookWorkspace.executeIncremental", { defaultValue: "🚀 执行增量更新 ({{count}} 章)", count: chosenIds.length })}
                </button>
              </>
            ) : (
              <button type="button" className="primary-button" onClick={onClose}>
                {t("common.confirm", "确定")}
              </button>
            )}
          </footer>
        </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
