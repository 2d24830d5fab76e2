import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useLatestAnswer } from "../../components";
import type { AdaptiveParagraphItem } from "../../lib/analyzers";
import { askPerspectiveQuestion } from "../../lib/representations";
import { modelFailureText } from "../../lib/ai/modelKey";
import { liveText, showText } from "../../i18n/liveText";
import { openRepresentationWindow } from "../../lib/windows";
import { TierMarkdown } from "./TierMarkdown";
import { AiTrigger, type AiTierProps } from "./AiTrigger";
import { baseName, DIMENSION_STYLE, splitParagraphTitle, UNKNOWN_DIMENSION, type Navigate } from "./tierStyle";
import styles from "./project.module.css";

interface AdaptiveParagraphsTierProps extends AiTierProps {
  paragraphs: AdaptiveParagraphItem[];
  onNavigate: Navigate;
  projectName?: string;
  sourcePath?: string;
  isStandaloneWindow?: boolean;
}

const PRESETS = [
  ["representation.promptPresets.lockDetails", "🔍 展开底层无锁/锁与状态流转细节"],
  ["representation.promptPresets.performanceTradeoff", "💡 详细剖析该设计带来的性能提升与权衡"],
  ["representation.promptPresets.concurrencyDefense", "🛡️ 极端并发或异常时系统如何防御？"],
] as const;

export function AdaptiveParagraphsTier(props: AdaptiveParagraphsTierProps) {
  const { t, i18n } = useTranslation();
  const { paragraphs, onNavigate } = props;
  const [index, setIndex] = useState(0);
  const [question, setQuestion] = useState("");
  const [answer, setAnswer] = useState("");
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState("");
  // Chunks of an older question (or of a paragraph left) are dropped.
  const gate = useLatestAnswer();

  if (paragraphs.length === 0) return <div className={styles.empty}>{t("representation.emptyParagraphs", "暂无可用的透视段落分析。")}</div>;
  const current = paragraphs[Math.min(index, paragraphs.length - 1)]!;
  const titles = splitParagraphTitle(current.title);
  const dimension = DIMENSION_STYLE[current.dimension] ?? UNKNOWN_DIMENSION;
  const projectName = props.projectName || "项目代码";

  const choose = (next: number) => {
    gate.cancel();
    setIndex(next);
    setQuestion("");
    setAnswer("");
    setError("");
    setAsking(false);
  };

  const ask = async (text: string) => {
    if (asking || text.trim() === "") return;
    const mine = gate.begin();
    setAsking(true);
    setError("");
    setAnswer("");
    try {
      await askPerspectiveQuestion({
        paragraph: current, question: text, projectName, sourcePath: props.sourcePath, outputLanguage: i18n.language,
        onChunk: (_chunk, soFar) => {
          if (gate.isCurrent(mine)) setAnswer(soFar);
        },
      });
    } catch (failure) {
      if (gate.isCurrent(mine)) setError(showText(t, modelFailureText(failure, liveText("representation.paragraphs.aiFollowUpFailed"))));
    } finally {
      if (gate.isCurrent(mine)) setAsking(false);
    }
  };

  return (
    <div className={styles.tierBook} data-testid="paragraphs-tier">
      <nav className={styles.toc}>
        <div className={styles.tocHead}>
          {t("representation.tocParasTitle", "透视大纲")} <span>{t("representation.tocParasBadge", { count: paragraphs.length, defaultValue: "{{count}} 个维度" })}</span>
        </div>
        {paragraphs.map((p, i) => {
          const style = DIMENSION_STYLE[p.dimension] ?? UNKNOWN_DIMENSION;
          return (
            <button key={p.id} type="button" className={i === index ? styles.tocActive : styles.tocItem} onClick={() => choose(i)} data-testid="para-toc">
              <span>0{p.index}</span> <span style={{ color: style.color }}>{style.key ? t(style.key, style.label) : style.label}</span> {splitParagraphTitle(p.title).toc}
            </button>
          );
        })}
      </nav>
      <article className={styles.tierBody}>
        <div className={styles.toolbar}>
          <span className={styles.badge}>{t("representation.tierHeader.paragraphs")}</span>
          <span className={styles.muted}>{props.isAiGenerated ? t("representation.tier2DescAi") : t("representation.tier2DescDefault")}</span>
          <AiTrigger {...props} />
          {!props.isStandaloneWindow && props.sourcePath && (
            <button type="button" className={styles.linkButton} title={t("representation.openStandaloneParaTitle")} data-testid="open-standalone"
              onClick={() => void openRepresentationWindow("paragraphs", props.sourcePath!, projectName, i18n.language)}>
              {t("representation.openStandalone", "独立窗口阅读")}
            </button>
          )}
        </div>
        <div className={styles.eyebrow}>
          0{current.index} {titles.eyebrow} <span style={{ color: dimension.color }}>{dimension.key ? t(dimension.key, dimension.label) : dimension.label}</span>
        </div>
        <h2 className={styles.heading} data-testid="para-heading">{titles.heading}</h2>
        <TierMarkdown content={current.content} sourcePath={props.sourcePath} onNavigate={onNavigate} />
        {current.factAnchors.length > 0 && (
          <div className={styles.anchors}>
            <div>{t("representation.factAnchorTitle", "📎 源码行级印证锚点（点击直跳源码行）：")}</div>
            {current.factAnchors.map((anchor) => (
              <button key={`${anchor.path}:${anchor.startLine}`} type="button" className={styles.chip} data-testid="fact-anchor"
                title={t("representation.locateLinesInCode", { file: anchor.path, start: anchor.startLine, end: anchor.endLine })}
                onClick={() => onNavigate(anchor.path, anchor.startLine, anchor.endLine)}>
                ⚓ {baseName(anchor.path)}:{anchor.startLine}-{anchor.endLine} ({anchor.label}) ➔
              </button>
            ))}
          </div>
        )}
        {current.keyFiles.length > 0 && (
          <div className={styles.chips}>
            {t("representation.relatedFiles", "关联支撑源文件:")}
            {current.keyFiles.map((file) => (
              <button key={file} type="button" className={styles.chip} title={file} onClick={() => onNavigate(file, 1)}>{baseName(file)}</button>
            ))}
          </div>
        )}
        {current.keySymbols.length > 0 && (
          <div className={styles.chips}>
            {t("representation.keyExportSymbols", "核心导出符号:")} {current.keySymbols.map((s) => <code key={s} className={styles.symbol}>{s}</code>)}
          </div>
        )}
        <section className={styles.followUp} data-testid="follow-up">
          <div className={styles.followUpHead}>💬 {t("representation.aiContinuousInteractionTitle")}</div>
          <div className={styles.muted}>{t("representation.aiContinuousInteractionDesc")}</div>
          <div className={styles.chips}>
            {PRESETS.map(([key, fallback]) => (
              <button key={key} type="button" className={styles.chip} disabled={asking}
                onClick={() => {
                  const text = t(key, fallback);
                  setQuestion(text);
                  void ask(text);
                }}>
                {t(key, fallback)}
              </button>
            ))}
          </div>
          <div className={styles.askRow}>
            <input className={styles.input} value={question} placeholder={t("representation.aiQuestionPlaceholder")} data-testid="follow-up-input"
              onChange={(event) => setQuestion(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") void ask(question);
              }} />
            <button type="button" className={styles.primary} disabled={asking || question.trim() === ""} onClick={() => void ask(question)} data-testid="follow-up-ask">
              {asking ? t("representation.aiThinkingBtn") : t("representation.askAiBtn")}
            </button>
          </div>
          {error && <div className={styles.error} role="alert">⚠️ {error}</div>}
          {answer && (
            <div className={styles.answer} data-testid="follow-up-answer">
              <TierMarkdown content={answer} sourcePath={props.sourcePath} onNavigate={onNavigate} />
            </div>
          )}
        </section>
        <footer className={styles.pager}>
          <button type="button" disabled={index === 0} onClick={() => setIndex(index - 1)}>← {t("representation.prevDimension")}</button>
          <span>{index + 1} / {paragraphs.length}</span>
          <button type="button" disabled={index >= paragraphs.length - 1} onClick={() => setIndex(index + 1)} data-testid="para-next">{t("representation.nextDimension")} →</button>
        </footer>
      </article>
    </div>
  );
}
