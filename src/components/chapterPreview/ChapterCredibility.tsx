import "./chapterPreview.css";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { collectChapterCitations, countChapterInferences, factRangeText, type FactMarker } from "../../lib/citations";
import { checkCitation, credibilityScore, EMPTY_RANGE_REASON, NOT_FOUND_REASON, OUTSIDE_FILE_REASON, pickForSpotCheck, UNREADABLE_PATH_REASON, type CredibilityCheck } from "./spotCheck";
import { showText } from "../../i18n/liveText";

const REASON_KEYS: Record<string, string> = {
  [EMPTY_RANGE_REASON]: "credibility.reasonEmpty",
  [NOT_FOUND_REASON]: "credibility.reasonNotFound",
  [OUTSIDE_FILE_REASON]: "credibility.reasonOutsideFile",
  [UNREADABLE_PATH_REASON]: "credibility.reasonUnreadablePath",
};

interface ChapterCredibilityProps {
  /** The chapter's Markdown as stored (before display preparation). */
  content: string;
  /** The book's source tree; without one the check cannot run. */
  sourcePath: string | null | undefined;
  onNavigateToFact?: (marker: FactMarker) => void;
}

/** The bar under a chapter: citation and inference counts, and a spot check of five citations against the source. */
export function ChapterCredibility({ content, sourcePath, onNavigateToFact }: ChapterCredibilityProps) {
  const { t, i18n } = useTranslation();
  const citations = useMemo(() => collectChapterCitations(content), [content]);
  const inferences = useMemo(() => countChapterInferences(content), [content]);
  const [checks, setChecks] = useState<CredibilityCheck[] | null>(null);
  const [running, setRunning] = useState(false);
  const [noSource, setNoSource] = useState(false);

  const run = async () => {
    if (citations.length === 0 || running) return;
    // Without a source tree nothing can be compared: say so instead of claiming a score.
    if (!sourcePath || sourcePath.trim() === "") {
      setNoSource(true);
      setChecks(null);
      return;
    }
    setNoSource(false);
    const chosen = pickForSpotCheck(citations);
    setChecks(chosen.map((marker) => ({ marker, status: "checking" })));
    setRunning(true);
    const results: CredibilityCheck[] = [];
    for (const marker of chosen) results.push(await checkCitation(sourcePath, marker, i18n.language));
    setChecks(results);
    setRunning(false);
  };

  const score = checks && !running ? credibilityScore(checks) : null;
  const verified = checks?.filter((check) => check.status === "verified").length ?? 0;
  const count = citations.length;

  return (
    <div className="chapter-credibility">
      <div className="chapter-credibility-bar">
        <span aria-hidden="true">🛡️</span>
        <strong>{t("credibility.title", "章节可信度审计：")}</strong>
        <span>{t("credibility.anchors", { defaultValue: "本章 {{count}} 处物理行号锚定", count })}</span>
        <span>·</span>
        <span>{t("credibility.facts", { defaultValue: "{{count}} 处事实引用", count })}</span>
        {inferences > 0 && (
          <>
            <span>·</span>
            <span>{t("credibility.inferences", { defaultValue: "{{count}} 处架构推断", count: inferences })}</span>
          </>
        )}
        {count > 0 ? (
          <button type="button" className="credibility-check-button" disabled={running} title={t("credibility.checkTitle", "随机抽取本章 5 处 FACT 锚点并在本地磁盘物理源码中直接比对验证")} onClick={() => void run()}>
            {running ? (
              <>
                <span className="loading-spinner" aria-hidden="true" /> {t("credibility.checking", "正在随机核对源码...")}
              </>
            ) : (
              t("credibility.check", "🎲 抽查 5 条事实真实性")
            )}
          </button>
        ) : (
          <span className="credibility-conceptual">{t("credibility.noAnchors", "本章主要为概念导引，未设行号锚定")}</span>
        )}
      </div>
      {noSource && (
        <div className="credibility-audit-drawer credibility-not-run" role="status">
          <span>{t("credibility.noSource", "无法抽查：这本书没有可读取的源码目录，未做任何比对。")}</span>
          <button type="button" className="credibility-close" onClick={() => setNoSource(false)}>
            {t("credibility.close", "收起 ×")}
          </button>
        </div>
      )}
      {checks && (
        <div className="credibility-audit-drawer">
          <div className="credibility-audit-head">
            {score !== null && (
              <span className={`credibility-score ${score === 100 ? "score-perfect" : "score-warn"}`}>
                {t("credibility.score", { defaultValue: "{{score}}% 物理真实核验通过 ({{verified}}/{{checked}})", score, verified, checked: checks.length })}
              </span>
            )}
            <button type="button" className="credibility-close" onClick={() => setChecks(null)}>
              {t("credibility.close", "收起 ×")}
            </button>
          </div>
          {score !== null && (
            <p className="credibility-verdict">
              {score === 100 ? t("credibility.verdictPerfect", "✅ 经本地磁盘物理比对，本章 FACT 引用与真实代码库完全吻合，无幻觉捏造！") : t("credibility.verdictWarn", "⚠️ 检测到部分行号与当前源码存在偏差，建议触发局部增量校准。")}
            </p>
          )}
          <ul className="credibility-audit-list">
            {checks.map((check) => (
              <li key={factRangeText(check.marker)} className={`audit-result-item status-${check.status}`}>
                <span className="audit-status-tag">
                  {check.status === "checking" ? t("credibility.statusChecking", "⏳ 核验中") : check.status === "verified" ? t("credibility.statusVerified", "✓ 物理真实") : t("credibility.statusFailed", "✗ 行号存疑")}
                </span>
                <code className="audit-range">{factRangeText(check.marker)}</code>
                {check.lineCount !== undefined && <span className="audit-lines">{t("credibility.lineCount", { defaultValue: "（{{count}} 行物理代码）", count: check.lineCount })}</span>}
                {check.status === "verified" && onNavigateToFact && (
                  <button type="button" className="audit-jump" onClick={() => onNavigateToFact(check.marker)}>
                    {t("credibility.jump", "右侧跳转 ↗")}
                  </button>
                )}
                {check.snippet && <pre className="audit-snippet">{check.snippet.content.length > 180 ? `${check.snippet.content.slice(0, 180)}...` : check.snippet.content}</pre>}
                {check.failure ? (
                  <span className="audit-reason">{showText(t, check.failure)}</span>
                ) : (
                  check.reason && <span className="audit-reason">{REASON_KEYS[check.reason] ? t(REASON_KEYS[check.reason]!, check.reason) : check.reason}</span>
                )}
              </li>
            ))}
          </ul>
          <footer className="credibility-footer">{t("credibility.footer", "📚 Sonar & arXiv 证据标准：Lanternfly 拒绝“黑盒 AI”，每条结论均支持本地物理复核。")}</footer>
        </div>
      )}
    </div>
  );
}
