// The code window's page: a header with the project and the map button above a standalone workspace.

import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { windowOpenFailureText } from "../../components/failureTexts";
import { showText } from "../../i18n/liveText";
import { openProjectMapWindow, type CodeWindowParams } from "../../lib/windows";
import { ThemeSwitch } from "../../styles/theme";
import { CodeWorkspace, type CodeWorkspaceTarget } from "./CodeWorkspace";
import styles from "./code.module.css";

export function CodeWindow({ params }: { params: CodeWindowParams }) {
  const { t, i18n } = useTranslation();
  const { bookId, sourcePath, bookPath, projectName, filePath, startLine, endLine } = params;
  const target: CodeWorkspaceTarget | undefined = useMemo(
    () => (filePath ? { filePath, startLine, endLine } : undefined),
    [endLine, filePath, startLine],
  );
  const openMap = () => {
    openProjectMapWindow({ language: i18n.language, bookId, sourcePath, bookPath, projectName }).catch((error: unknown) => window.alert(showText(t, windowOpenFailureText(error))));
  };
  return (
    <div className={styles.window} data-testid="code-window">
      <header className={styles.header}>
        <div className={styles.brand}>
          <span className={styles.brandMark} aria-hidden="true">
            ◆
          </span>
          <div>
            <div className={styles.eyebrow}>{t("codeWorkspace.eyebrow")}</div>
            <div className={styles.title}>{projectName || t("codeWorkspace.defaultTitle")}</div>
          </div>
        </div>
        <div className={styles.headerActions}>
          <button type="button" className={styles.toolButton} onClick={openMap} title={t("codeWorkspace.mapTitle")} data-testid="code-window-map">
            🗺 {t("codeWorkspace.mapBtn")}
          </button>
          <ThemeSwitch />
        </div>
      </header>
      <CodeWorkspace sourcePath={sourcePath} bookPath={bookPath} projectName={projectName} bookId={bookId} initialTarget={target} isStandalone />
    </div>
  );
}
