import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ExplainMarkdown } from "../markdown/ExplainMarkdown";
import { resolveExplainedLine } from "../../lib/explanations/lines";
import type { FourLayerExplainResult } from "../../lib/explanations/types";
import { Icon } from "../../styles/icons";
import styles from "./FourLayerPanel.module.css";

interface FourLayerPanelProps {
  result: FourLayerExplainResult | null;
  loading?: boolean;
  error?: string;
  fromCache?: boolean;
  onRegenerate?: () => void;
  snippetStartLine?: number;
  snippetEndLine?: number;
  onSelectLine?: (lineNumber: number) => void;
}

// Each layer's title is a catalogue text; `title` is its reference wording.
const LAYERS = [
  { key: "architectureContext", pill: "pill-arch", titleKey: "fourLayer.layerArchitectureContext", title: "架构定位与系统角色", open: true },
  { key: "responsibility", pill: "pill-resp", titleKey: "fourLayer.layerResponsibility", title: "功能职责与业务契约", open: true },
  { key: "codeDeepDive", pill: "pill-code", titleKey: "fourLayer.layerCodeDeepDive", title: "核心逻辑与代码剖析", open: true },
  { key: "designRationale", pill: "pill-design", titleKey: "fourLayer.layerDesignRationale", title: "设计考量与避坑指南", open: false },
] as const;

/** The Markdown report the copy button writes to the clipboard. */
export function fourLayerReport(
  result: FourLayerExplainResult,
  texts: {
    title: string;
    file: string;
    lineByLineHeader: string;
    layerTitle?: (layer: (typeof LAYERS)[number]) => string;
    summary?: (summary: string) => string;
    line?: (item: NonNullable<FourLayerExplainResult["lineByLine"]>[number]) => string;
  },
): string {
  const lines = [`# ${texts.title}`, `> ${texts.file}`, ""];
  if (result.summary) lines.push(`> ${texts.summary?.(result.summary) ?? `**核心概括**：${result.summary}`}`);
  lines.push("");
  LAYERS.forEach((layer, index) => {
    lines.push(`## ${index + 1}. ${texts.layerTitle?.(layer) ?? layer.title}`, result[layer.key], "");
  });
  if (result.lineByLine && result.lineByLine.length > 0) {
    lines.push(`## ${texts.lineByLineHeader}`);
    for (const item of result.lineByLine) lines.push(texts.line?.(item) ?? `- L${item.lineNumber} \`${item.sourceLine}\`：${item.explanation}`);
  }
  return lines.join("\n");
}

export function FourLayerPanel({ result, loading, error, fromCache, onRegenerate, snippetStartLine, snippetEndLine, onSelectLine }: FourLayerPanelProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState<Record<string, boolean>>(() => Object.fromEntries([...LAYERS.map((layer) => [layer.key, layer.open]), ["lineByLine", true]]));
  const [copied, setCopied] = useState(false);

  if (loading) return <div className={styles.loading}>{t("fourLayer.loading", "DeepSeek 正在剖析符号架构与逐行含义…")}</div>;
  if (error) {
    return (
      <div className={styles.error} role="alert">
        {error}
        {onRegenerate && (
          <button type="button" className={styles.button} onClick={onRegenerate}>
            {t("common.retry", "重试")}
          </button>
        )}
      </div>
    );
  }
  if (!result) return <div className={styles.hint}>{t("fourLayer.emptyTip", "选择一个符号，查看它的四层解读。")}</div>;

  const start = snippetStartLine ?? result.snippetStartLine ?? 1;
  const end = snippetEndLine ?? result.snippetEndLine ?? start;
  const copy = async () => {
    const report = fourLayerReport(result, {
      title: t("fourLayer.reportTitle", { defaultValue: "【四层深度解读】{{symbol}}", symbol: result.symbolName }),
      file: t("fourLayer.file", { defaultValue: "文件：{{file}}", file: result.filePath }),
      lineByLineHeader: t("fourLayer.lineByLineHeader", "按句解释"),
      layerTitle: (layer) => t(layer.titleKey, layer.title),
      summary: (summary) => t("fourLayer.reportSummary", { defaultValue: "**核心概括**：{{summary}}", summary }),
      line: (item) =>
        t("fourLayer.reportLine", { defaultValue: "- L{{line}} `{{source}}`：{{explanation}}", line: item.lineNumber, source: item.sourceLine, explanation: item.explanation }),
    });
    try {
      await navigator.clipboard.writeText(report);
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch {
      // The clipboard may be refused; nothing else to do.
    }
  };
  const toggle = (key: string) => setOpen((state) => ({ ...state, [key]: !state[key] }));

  return (
    <div className={styles.panel} data-testid="four-layer-panel" data-from-cache={fromCache ? "true" : "false"}>
      <div className={styles.toolbar}>
        <strong className={styles.symbol} title={`${result.symbolName} · ${result.filePath}`}>
          {result.symbolName}
        </strong>
        {fromCache && <span className={styles.cache} data-testid="four-layer-cached">{t("fourLayer.cachedTag", "缓存")}</span>}
        <button type="button" className={styles.button} onClick={() => void copy()} title={t("fourLayer.copyReport", "复制报告")} aria-label={t("fourLayer.copyReport", "复制报告")}>
          <Icon name={copied ? "check" : "copy"} size={14} />
        </button>
        {onRegenerate && (
          <button type="button" className={styles.button} onClick={onRegenerate} title={t("fourLayer.reExplain", "重新解读")} data-testid="four-layer-reexplain">
            ↻
          </button>
        )}
      </div>
      <div className={styles.path}>{result.filePath}</div>
      {result.summary && (
        <section className={styles.summary}>
          <h4>{t("fourLayer.coreGist", "核心要义")}</h4>
          <ExplainMarkdown content={result.summary} />
        </section>
      )}
      {LAYERS.map((layer, index) =>
        result[layer.key].trim() === "" ? null : (
          <section key={layer.key} className={styles.card}>
            <button type="button" className={styles.cardHead} onClick={() => toggle(layer.key)} aria-expanded={open[layer.key]}>
              <span className={`${styles.pill} ${layer.pill}`}>L{index + 1}</span>
              {t(layer.titleKey, layer.title)}
            </button>
            {open[layer.key] && <ExplainMarkdown content={result[layer.key]} />}
          </section>
        ),
      )}
      {result.lineByLine && result.lineByLine.length > 0 && (
        <section className={styles.card}>
          <button type="button" className={styles.cardHead} onClick={() => toggle("lineByLine")} aria-expanded={open.lineByLine}>
            {t("fourLayer.lineByLineHeader", "按句解释")} · {t("fourLayer.lineCount", { defaultValue: "{{count}} 行", count: result.lineByLine.length })}
          </button>
          {open.lineByLine && (
            <ol className={styles.lines}>
              {result.lineByLine.map((item) => {
                // A line stored without its number stands for the snippet's first, as for the model's answer.
                const line = resolveExplainedLine(item.lineNumber ?? start, start, end);
                return (
                  <li key={`${item.lineNumber}-${item.explanation.slice(0, 8)}`}>
                    <button type="button" className={styles.line} onClick={() => onSelectLine?.(line)}>
                      <span className={styles.lineNo}>L{line}</span>
                      {item.sourceLine.trim() !== "" && <code className={styles.code}>{item.sourceLine}</code>}
                    </button>
                    <ExplainMarkdown content={item.explanation} />
                  </li>
                );
              })}
            </ol>
          )}
        </section>
      )}
    </div>
  );
}
