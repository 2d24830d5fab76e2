import * as Dialog from "@radix-ui/react-dialog";
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { formatInvokeError } from "../../lib/backendClient";
import { changeImpactRead } from "../../lib/query";
import type { ChangeImpactReport } from "../../types";
import styles from "./dialogs.module.css";

export interface ChangeRadarDialogProps {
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
  const error = impact.error ? formatInvokeError(impact.error) : null;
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
              <Dialog.Title className={styles.title}>⚡ 变更影响透视（AI 代码审查雷达）</Dialog.Title>
              <p className="muted">
                针对主题「<strong>{topic}</strong>」扫描近期 Git 变动对原有逻辑与 FACT 事实锚点的影响
              </p>
            </div>
            <button type="button" className={styles.close} aria-label="✕" onClick={onClose}>
              ✕
            </button>
          </header>
          {loading && (
            <div className={styles.loading} role="status">
              <span className="loading-spinner" /> 正在透视 Git 历史、提取 AST 符号并比对 FACT 锚点...
            </div>
          )}
          {!loading && error && <div className="error-banner">获取变更影响报告失败：{error}</div>}
          {!loading && !error && report && (
            <>
              <div className={styles.summary}>
                <div>
                  <span className="muted">主题变更文件</span>
                  <strong data-testid="radar-files">{report.topicChangedFiles.length} 个</strong>
                </div>
                <div>
                  <span className="muted">核心符号逻辑改动</span>
                  <strong data-testid="radar-symbols">{report.modifiedSymbols.length} 处</strong>
                </div>
                <div className={report.touchedFacts.length > 0 ? styles.warning : ""}>
                  <span className="muted">触及 FACT 事实锚点</span>
                  <strong data-testid="radar-facts">{report.touchedFacts.length} 处</strong>
                </div>
              </div>
              <div className={styles.overview}>
                <div className={styles.overviewHead}>
                  <span>💡</span>
                  <strong>影响分析概览</strong>
                  <span className="badge">潜在影响 · 需人工复核</span>
                </div>
                <p>{report.summary}</p>
              </div>
              {report.touchedFacts.length > 0 ? (
                <div className={styles.block}>
                  <div className={styles.overviewHead}>
                    <strong>⚡ 触及的物理 FACT 锚点代码区</strong>
                    <span className="badge">事实变动 · 高置信 (100% 确定)</span>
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
                      <strong>📌 选中锚点 Git Diff 变更对照：</strong>
                      <pre className={styles.pre} data-testid="radar-hunk">
                        {fact.diffHunk}
                      </pre>
                    </>
                  )}
                </div>
              ) : (
                <p className="success-banner">✅ 极好！近期代码修改未触及本书已标注的 FACT 核心事实锚点，现有专题理解依旧稳固。</p>
              )}
              {report.diffSnippet && (
                <div className={styles.block}>
                  <strong>📄 Git 差异详情预览</strong>
                  <pre className={`radar-diff-box ${styles.pre}`} data-testid="radar-diff">
                    {report.diffSnippet}
                  </pre>
                </div>
              )}
            </>
          )}
          <footer className={styles.footer}>
            <button type="button" className="primary-button" onClick={onClose}>
              完成查看
            </button>
          </footer>
        </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
