import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ExplainMarkdown } from "../markdown/ExplainMarkdown";
import type { LineRange } from "../../lib/explanations";
import styles from "./SelectionExplainPanel.module.css";

interface SelectionExplainPanelProps {
  quote: string;
  professional?: string;
  plainExplanation?: string;
  metaphor?: string;
  deepDive?: string;
  loading?: boolean;
  deepExplaining?: boolean;
  error?: string;
  deepExplainError?: string;
  fromCache?: boolean;
  onDeepExplain?: () => void;
  onRegenerate?: () => void;
  compact?: boolean;
  selectionRange?: LineRange;
  onViewSource?: () => void;
}

const CODE_SIGNS = ["\n", ";", "{", "}", "()", "=>", "=", "<", ">", "/", "\\", "$"];

/** Whether a quote is shown as code rather than as a block quote. */
function quoteLooksLikeCode(quote: string, selectionRange?: LineRange): boolean {
  if (selectionRange) return true;
  if (CODE_SIGNS.some((sign) => quote.includes(sign))) return true;
  return quote.trim().length <= 150;
}

function rangeLabel(range?: LineRange): string {
  if (!range) return "";
  return range.endLine > range.startLine ? `L${range.startLine}-L${range.endLine}` : `L${range.startLine}`;
}

export function SelectionExplainPanel(props: SelectionExplainPanelProps) {
  const { t } = useTranslation();
  const { quote, professional, plainExplanation, metaphor, deepDive, loading, deepExplaining, error, deepExplainError, fromCache, onDeepExplain, onRegenerate, compact, selectionRange, onViewSource } = props;
  const [showCode, setShowCode] = useState(false);
  const asCode = quoteLooksLikeCode(quote, selectionRange);
  const lineCount = quote.split("\n").length;
  // The line count picks the line form; the catalogue text takes the character form from its own
  // count text, so each number agrees with its noun where a language has plural forms.
  const counts = t("aiExplain.linesAndChars", { defaultValue: "{{lines}} 行 · {{chars}} 字", lines: lineCount, chars: quote.trim().length, count: lineCount });
  const canDeep = Boolean(professional && plainExplanation && onDeepExplain);
  const deepLabel = deepDive ? t("aiExplain.reDeepDive", "重新深入解读") : t("aiExplain.deepDive", "深入解读");

  const quoteBlock = asCode ? (
    <div className={styles.codeQuote}>
      <div className={styles.codeHead}>
        <span>{t("aiExplain.snippetTag", "选段代码")}</span>
        {selectionRange && <span>{rangeLabel(selectionRange)}</span>}
        <span className={styles.muted}>{counts}</span>
        {onViewSource && (
          <button type="button" className={styles.link} onClick={onViewSource}>
            {t("aiExplain.locateSource", "💻 定位源码")}
          </button>
        )}
      </div>
      <pre className={styles.pre}>{quote}</pre>
    </div>
  ) : (
    <blockquote className={styles.blockQuote}>{quote}</blockquote>
  );

  return (
    <div className={styles.panel} data-testid="selection-explain-panel">
      {compact ? (
        <div className={styles.toolbar}>
          <span className={styles.tag}>{t("aiExplain.selectionTag", "选段")}</span>
          {selectionRange && <span>{rangeLabel(selectionRange)}</span>}
          <span className={styles.muted}>{counts}</span>
          {fromCache && <span className={styles.cacheTag}>{t("aiExplain.cachedTag", "缓存")}</span>}
          <button type="button" className={styles.icon} onClick={() => setShowCode(!showCode)}>
            {showCode ? t("aiExplain.collapseSnippet", "收起片段") : t("aiExplain.viewSnippet", "查看片段")}
          </button>
          {canDeep && (
            <button type="button" className={styles.icon} disabled={deepExplaining} title={deepLabel} onClick={onDeepExplain}>
              🔬
            </button>
          )}
          {onRegenerate && (
            <button type="button" className={styles.icon} title={t("aiExplain.reExplain", "重新解释")} onClick={onRegenerate}>
              ↻
            </button>
          )}
        </div>
      ) : (
        <>
          {fromCache && <div className={styles.cacheNotice}>{t("aiExplain.cacheNotice", "已从本地历史加载，无需消耗 API。")}</div>}
        </>
      )}
      {(!compact || showCode) && quoteBlock}
      {!compact && (
        <div className={styles.actions}>
          {canDeep && (
            <button type="button" className={styles.button} disabled={deepExplaining} onClick={onDeepExplain}>
              {deepLabel}
            </button>
          )}
          {onRegenerate && (
            <button type="button" className={styles.button} onClick={onRegenerate}>
              {t("aiExplain.reExplain", "重新解释")}
            </button>
          )}
        </div>
      )}
      {loading && <div className={styles.loading}>{t("aiExplain.generating", "正在生成 AI 解读...")}</div>}
      {error && <div className={styles.error} role="alert">{error}</div>}
      {professional && (
        <section>
          <h4 className={styles.heading}>{t("aiExplain.proExplain", "专业解读")}</h4>
          <ExplainMarkdown content={professional} />
        </section>
      )}
      {plainExplanation && (
        <section>
          <h4 className={styles.heading}>{t("aiExplain.plainExplain", "大白话")}</h4>
          <ExplainMarkdown content={plainExplanation} />
        </section>
      )}
      {metaphor && metaphor.trim() !== "" && (
        <section>
          <h4 className={styles.heading}>{t("aiExplain.metaphor", "💡 生活化比喻")}</h4>
          <ExplainMarkdown content={metaphor} />
        </section>
      )}
      {deepExplaining && <div className={styles.loading}>{t("aiExplain.deepExplaining", "深入解读中...")}</div>}
      {deepExplainError && <div className={styles.error}>{deepExplainError}</div>}
      {deepDive && (
        <section>
          <h4 className={styles.heading}>{t("aiExplain.deepDiveResult", "深入解读")}</h4>
          <ExplainMarkdown content={deepDive} />
        </section>
      )}
    </div>
  );
}
