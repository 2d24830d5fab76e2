import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { generateAdaptiveParagraphs, generateProjectTopics } from "../../lib/analyzers";
import { scanRead } from "../../lib/query";
import type { RepresentationWindowParams } from "../../lib/windows";
import { ThemeSwitch } from "../../styles/theme";
import { AdaptiveParagraphsTier } from "./AdaptiveParagraphsTier";
import { ProjectTopicsTier } from "./ProjectTopicsTier";
import { SourcePane } from "./SourcePane";
import { useSourcePane } from "./useSourcePane";
import styles from "./project.module.css";

/** The representation window: one tier of a freshly scanned project, full size, with a source pane. */
export function RepresentationWindow({ params }: { params: RepresentationWindowParams }) {
  const { t, i18n } = useTranslation();
  const scanQuery = useQuery(scanRead(params.sourcePath, i18n.language));
  const scan = scanQuery.data ?? null;
  const loading = scanQuery.isPending;
  const files = useMemo(() => scan?.sourceFiles ?? [], [scan]);
  const pane = useSourcePane(params.sourcePath, files);

  const tierLabel = params.tier === "paragraphs" ? t("representation.tabParagraphs") : t("representation.tabTopics");
  return (
    <div className={`${styles.window} page`} data-testid="representation-window" data-tier={params.tier}>
      <header className={styles.topBar}>
        <strong>Lanternfly</strong> / <span>{params.projectName}</span>
        <span className={styles.badge}>{tierLabel}</span>
        <ThemeSwitch />
      </header>
      {loading ? (
        <p className={styles.muted}>{t("representation.window.loading")}</p>
      ) : !scan ? (
        <p className={styles.error} role="alert">{t("representation.window.loadError")}</p>
      ) : (
        <div className={styles.split}>
          <div className={styles.left}>
            {params.tier === "paragraphs" ? (
              <AdaptiveParagraphsTier paragraphs={generateAdaptiveParagraphs(scan, i18n.language)} onNavigate={pane.navigate} projectName={params.projectName} sourcePath={params.sourcePath} isStandaloneWindow />
            ) : (
              <ProjectTopicsTier topics={generateProjectTopics(scan, i18n.language)} onNavigate={pane.navigate} projectName={params.projectName} sourcePath={params.sourcePath} isStandaloneWindow />
            )}
          </div>
          {pane.state.open && (
            <div className={styles.right}>
              <SourcePane state={pane.state} onClose={pane.close} />
            </div>
          )}
        </div>
      )}
    </div>
  );
}
