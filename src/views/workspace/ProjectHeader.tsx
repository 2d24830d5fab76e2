import { useTranslation } from "react-i18next";
import type { ProjectScanResult } from "../../types";
import styles from "./panels.module.css";

/** The open project's name, folder and size, with the ways out of it. */
export function ProjectHeader({ scan, onOpenSettings, onClose }: { scan: ProjectScanResult; onOpenSettings: () => void; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <header className={`project-header-card ${styles.projectHeader}`}>
      <div className={styles.projectHeaderText}>
        <h2 data-testid="project-name">{scan.projectName}</h2>
        <code>{scan.sourcePath}</code>
        <span className="muted">
          {t("project.filesCount", { defaultValue: "{{count}} 个文件", count: scan.fileCount })} · {t("project.linesCount", { defaultValue: "{{count}} 行", count: scan.totalLines })}
          {scan.techStack.length > 0 && ` · ${scan.techStack.join(" / ")}`}
        </span>
      </div>
      <div className={styles.actions}>
        <button type="button" className="secondary-button compact" onClick={onOpenSettings}>
          {t("nav.settings", "设置")}
        </button>
        <button type="button" className="secondary-button compact" onClick={onClose}>
          {t("workbench.openOtherProject", "打开其他项目")}
        </button>
      </div>
    </header>
  );
}
