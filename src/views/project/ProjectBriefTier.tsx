import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer } from "../../components";
import type { ProjectBrief } from "../../lib/analyzers";
import { comprehendCode } from "../../lib/representations";
import { modelFailureText } from "../../lib/ai/modelKey";
import type { ProjectScanResult } from "../../types";
import { AiTrigger, type AiTierProps } from "./AiTrigger";
import { baseName, type Navigate } from "./tierStyle";
import styles from "./project.module.css";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

interface ProjectBriefTierProps extends AiTierProps {
  brief: ProjectBrief;
  scan?: ProjectScanResult | null;
  onNavigate: Navigate;
  onRefreshMeta?: () => void;
}

/** The comment block the plain-language digest is asked to explain. */
function briefDigestCode(brief: ProjectBrief, sourcePath?: string): string {
  const rule = "// ==========================================";
  const lines = [rule, `// 工程名称: ${brief.title}`];
  if (sourcePath) lines.push(`// 源码目录: ${sourcePath}`);
  lines.push(
    `// 主导语言: ${brief.metrics.primaryLanguage}`,
    `// 技术底座: ${brief.techBase}`,
    `// 核心定位: ${brief.headline || brief.functionalSummary}`,
    `// 解决痛点: ${brief.problemSolved || "提升开发效率与运行性能"}`,
    "// 核心功能点清单:",
    ...brief.coreFunctions.map((f) => `// - ${f.name}: ${f.description} (原因: ${f.whyNeeded})`),
    "// 全链路运作机制:",
    ...brief.workflowSteps.map((s) => `// - 步骤${s.step} ${s.title}: ${s.description}`),
    "// 源码工程模块:",
    ...brief.codebaseModules.map((m) => `// - 模块 ${m.name}: ${m.description}`),
    rule,
  );
  return lines.join("\n");
}

function FileButtons({ files, onNavigate }: { files?: string[]; onNavigate: Navigate }) {
  const { t } = useTranslation();
  if (!files?.length) return null;
  return (
    <div className={styles.chips}>
      {t("representation.brief.keyFilesLabel")}:
      {files.slice(0, 4).map((file) => (
        <button key={file} type="button" className={styles.chip} title={file} onClick={() => onNavigate(file, 1)} data-testid="brief-file">{baseName(file)}</button>
      ))}
    </div>
  );
}

export function ProjectBriefTier(props: ProjectBriefTierProps) {
  const { t, i18n } = useTranslation();
  const { brief, onNavigate } = props;
  const [view, setView] = useState<"extracted" | "ai">("extracted");
  const numerals = t("representation.brief.sectionNumerals").split(",");
  const sectionHeading = (n: number, title: string) => t("representation.brief.sectionHeading", { number: numerals[n - 1] ?? String(n), title });
  const [digest, setDigest] = useState<LiveText>("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const gate = useLatestAnswer();

  const runDigest = async () => {
    const mine = gate.begin();
    setView("ai");
    setDigest("");
    setError("");
    setRunning(true);
    try {
      const text = await comprehendCode({
        mode: "summary", styleRefinement: "plain", lengthRefinement: "detail", outputLanguage: i18n.language,
        language: brief.metrics.primaryLanguage?.toLowerCase() || "c++",
        topicTitle: t("representation.brief.aiTopicTitle", { title: brief.title }),
        codeSnippet: briefDigestCode(brief, props.scan?.sourcePath),
        onChunk: (_chunk, soFar) => {
          if (gate.isCurrent(mine)) setDigest(soFar);
        },
      });
      if (gate.isCurrent(mine) && text.trim() === "") setDigest(liveText("representation.brief.aiCompleteEmpty"));
    } catch (failure) {
      console.error("[ProjectBriefTier] AI analysis failed:", failure);
      if (gate.isCurrent(mine)) setError(showText(t, modelFailureText(failure, liveText("representation.brief.aiRequestFailed"))));
    } finally {
      if (gate.isCurrent(mine)) setRunning(false);
    }
  };

  const digestText = showText(t, digest);
  const { totalFiles, totalLines } = brief.metrics;
  const files = totalFiles.toLocaleString(i18n.language);
  const lines = totalLines.toLocaleString(i18n.language);
  return (
    <article className={styles.tierBody} data-testid="brief-tier">
      <div className={styles.toolbar}>
        <span className={styles.badge}>{t("representation.tierHeader.brief")}</span>
        <span className={styles.muted}>
          {t("representation.brief.metaSummary", { lang: brief.metrics.primaryLanguage, files, lines, tech: brief.techBase })}
        </span>
      </div>
      <h2 className={styles.heading} data-testid="brief-title">{brief.title}</h2>
      <div className={styles.toolbar}>
        <button type="button" className={view === "extracted" ? styles.tabActive : styles.tab} onClick={() => setView("extracted")}>
          {props.isAiGenerated ? t("representation.brief.tabAiExtracted") : t("representation.brief.tabExtracted")}
        </button>
        <AiTrigger {...props} />
        <button type="button" className={view === "ai" ? styles.tabActive : styles.tab} onClick={() => void runDigest()} disabled={running} data-testid="brief-digest">
          💬 {t("representation.brief.tabAiComprehend")} {running ? t("representation.brief.aiBriefLoading") : ""}
        </button>
        {props.onRefreshMeta && (
          <button type="button" className={styles.tab} title={t("representation.brief.refreshMetaTitle")} onClick={props.onRefreshMeta}>
            🔄 {t("representation.brief.refreshMeta")}
          </button>
        )}
      </div>
      {view === "ai" ? (
        <section data-testid="brief-digest-view">
          <h3>🤖 {t("representation.brief.aiBriefTitle")}</h3>
          {error && (
            <div className={styles.error} role="alert">
              ⚠️ {error} <button type="button" onClick={() => void runDigest()}>{t("representation.brief.aiBriefRetry")}</button>
            </div>
          )}
          {running && !digestText && <p className={styles.muted}>{t("representation.brief.aiBriefLoading")}</p>}
          {digestText && <pre className={styles.prose}>{digestText}</pre>}
        </section>
      ) : (
        <>
          <section>
            <h3>{sectionHeading(1, t("representation.brief.section1Title"))}</h3>
            {brief.headline && <p><strong>{t("representation.brief.headlineTag")}</strong> {brief.headline}</p>}
            {brief.analogy && <p><strong>{t("representation.brief.analogyTag")}</strong> {brief.analogy}</p>}
            {brief.problemSolved && <p><strong>{t("representation.brief.problemSolvedTag")}</strong> {brief.problemSolved}</p>}
            <p>{brief.functionalSummary}</p>
          </section>
          <section>
            <h3>{sectionHeading(2, t("representation.brief.section2Title"))}</h3>
            <p className={styles.muted}>{t("representation.brief.section2Lead")}</p>
            {brief.coreFunctions.length > 0
              ? brief.coreFunctions.map((f, i) => (
                  <div key={f.name} className={styles.card}>
                    <strong>{String(i + 1).padStart(2, "0")} {f.name}</strong>
                    <p>{f.description}</p>
                    {f.whyNeeded && <p className={styles.muted}>💡 {t("representation.brief.whyNeededTag")}: {f.whyNeeded}</p>}
                    <FileButtons files={f.keyFiles} onNavigate={onNavigate} />
                  </div>
                ))
              : <ul>{brief.keyFeatures.map((feature) => <li key={feature}>{feature}</li>)}</ul>}
          </section>
          <section>
            <h3>{sectionHeading(3, t("representation.brief.section3Title"))}</h3>
            {brief.workflowSteps.length > 0
              ? brief.workflowSteps.map((s) => (
                  <p key={s.step}><strong>{t("representation.brief.stepLabel", { index: `0${s.step}` })} {s.title}</strong> {s.description}</p>
                ))
              : <p data-testid="brief-pipeline">{brief.dataPipelineFlow}</p>}
          </section>
          <section>
            <h3>{sectionHeading(4, t("representation.brief.section4Title"))}</h3>
            <p>{brief.structuralSummary}</p>
            {brief.codebaseModules.length > 0
              ? brief.codebaseModules.map((m, i) => (
                  <div key={m.id} className={styles.card}>
                    <strong>{t("representation.brief.moduleLabel")} 0{i + 1} {m.name}</strong>
                    <p>{m.description}</p>
                    {m.whyNeeded && <p className={styles.muted}>{t("representation.brief.moduleWhyLabel")}: {m.whyNeeded}</p>}
                    <FileButtons files={m.keyFiles} onNavigate={onNavigate} />
                  </div>
                ))
              : brief.architectureLayers.map((layer) => <p key={layer}>{layer}</p>)}
            {brief.keyModuleDetails.length > 0 && (
              <div>
                <p>📍 {t("representation.brief.keyFilesIndexTitle")}</p>
                {brief.keyModuleDetails.map((d) => (
                  <div key={d.path} className={styles.card}>
                    <button type="button" className={styles.linkButton} title={d.path} onClick={() => onNavigate(d.path, 1)} data-testid="brief-key-module">
                      {d.name} ({d.path}) ➔
                    </button>
                    <span className={styles.muted}> {d.role}</span> {d.keySymbols.map((s) => <code key={s} className={styles.symbol}>{s}</code>)}
                  </div>
                ))}
              </div>
            )}
          </section>
          <section>
            <h3>{sectionHeading(5, t("representation.brief.section5Title"))}</h3>
            {brief.targetAudience && <p>👥 <strong>{t("representation.brief.targetAudienceTitle")}</strong> {brief.targetAudience}</p>}
            {brief.usageForm && <p>🔌 <strong>{t("representation.brief.usageFormTitle")}</strong> {brief.usageForm}</p>}
            {brief.boundarySafeguards.length > 0 && (
              <>
                <p>🛡️ <strong>{t("representation.brief.safeguardsTitle")}</strong></p>
                <ul>{brief.boundarySafeguards.map((s) => <li key={s}>{s}</li>)}</ul>
              </>
            )}
          </section>
        </>
      )}
    </article>
  );
}
