import { useTranslation } from "react-i18next";
import { SourceViewer } from "../../components";
import type { SourcePaneState } from "./useSourcePane";
import styles from "./project.module.css";

export function SourcePane({ state, files, onChoose, onClose }: { state: SourcePaneState; files?: readonly string[]; onChoose?: (path: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <aside className={styles.sourcePane} data-testid="source-pane">
      <div className={styles.sourceBar}>
        <span className={styles.sourcePath} data-testid="source-pane-path">{state.filePath ?? t("representation.window.noFileSelected")}</span>
        {state.highlight && (
          <span className={styles.badge} data-testid="source-pane-range">
            {t("representation.window.anchorIndicator", { start: state.highlight.startLine, end: state.highlight.endLine })}
          </span>
        )}
        {files && files.length > 1 && onChoose && (
          <select className={styles.select} aria-label={t("workbench.quickSelectFile")} value={state.filePath ?? ""} onChange={(event) => onChoose(event.target.value)}>
            {files.map((file) => <option key={file} value={file}>{file}</option>)}
          </select>
        )}
        <button type="button" className={styles.tab} title={t("representation.window.closeSourceTitle")} onClick={onClose} data-testid="source-pane-close">
          {t("representation.window.closeSourceBtn")}
        </button>
      </div>
      <div className={styles.sourceBody}>
        {state.loading ? (
          <p className={styles.muted}>{t("representation.window.loadingCode")}</p>
        ) : state.filePath ? (
          <SourceViewer filePath={state.filePath} content={state.content} totalLines={state.totalLines} language={state.language} highlightRange={state.highlight} />
        ) : null}
      </div>
    </aside>
  );
}
