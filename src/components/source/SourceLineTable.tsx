import { memo, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import type { BookFactRef, LineRange, SourceSymbol } from "./types";

export interface SourceLineTableProps {
  lines: string[];
  /** HTML per line (Shiki, else Prism); index i is line i + 1. */
  html: string[];
  highlightRange: LineRange | null;
  selectionHighlightRange: LineRange | null;
  referencedLines: Set<number>;
  factStarts: Map<number, BookFactRef>;
  symbolStarts: Map<number, SourceSymbol>;
  onSelectFact?: (fact: BookFactRef) => void;
  onExplainSymbol?: (symbol: SourceSymbol) => void;
}

const inRange = (line: number, range: LineRange | null) => range !== null && line >= range.startLine && line <= range.endLine;
const stop = (event: MouseEvent) => event.stopPropagation();

/** The numbered rows; rendered again only when one of its inputs changes. */
export const SourceLineTable = memo(function SourceLineTable(props: SourceLineTableProps) {
  const { t } = useTranslation();
  const { lines, html, highlightRange, selectionHighlightRange, referencedLines, factStarts, symbolStarts, onSelectFact, onExplainSymbol } = props;
  return (
    <div className="source-lines">
      {lines.map((_, index) => {
        const n = index + 1;
        const highlighted = inRange(n, highlightRange);
        const referenced = referencedLines.has(n) && !highlighted;
        const symbol = symbolStarts.get(n);
        const blockStart = referenced && (n === 1 || !referencedLines.has(n - 1));
        const fact = factStarts.get(n);
        const classes = ["source-line", highlighted ? "highlighted" : "", referenced ? "book-referenced" : "", symbol ? "has-symbol" : "", inRange(n, selectionHighlightRange) ? "selection-highlighted" : ""]
          .filter(Boolean)
          .join(" ");
        return (
          <div key={n} className={classes} data-line={n}>
            <span className="source-line-number" aria-hidden="true">
              {n}
              {referenced && (
                <span className="source-ref-dot" title={t("codeWorkspace.bookRefDotTitle", "书中引用了这一行")}>
                  •
                </span>
              )}
            </span>
            {blockStart && (
              <button
                type="button"
                className="source-ref-pill"
                title={`${t("codeWorkspace.bookRefBlockTitle", "被书中引用的代码块")}${fact ? `（${fact.chapterTitle}）` : ""}`}
                onMouseDown={stop}
                onClick={(event) => {
                  event.stopPropagation();
                  if (fact) onSelectFact?.(fact);
                }}
              >
                📖 {t("sourceViewer.bookDiscussion", "书中论述")}
                {fact ? ` · 《${fact.chapterTitle}》` : ""}
              </button>
            )}
            {symbol && onExplainSymbol && (
              <button
                type="button"
                className="source-symbol-pill"
                title={t("sourceViewer.explainSymbolTitle", { defaultValue: "点击触发「{{name}}」四层 AI 深度剖析", name: symbol.name })}
                onMouseDown={(event) => {
                  // Pressing the pill must not start a text selection.
                  event.preventDefault();
                  event.stopPropagation();
                }}
                onClick={(event) => {
                  event.stopPropagation();
                  onExplainSymbol(symbol);
                }}
              >
                {t("sourceViewer.explainSymbol", { defaultValue: "⚡ 四层解读 ({{kind}})", kind: symbol.kind })}
              </button>
            )}
            <span className="source-line-content" data-line-content="" dangerouslySetInnerHTML={{ __html: html[index] ?? " " }} />
          </div>
        );
      })}
    </div>
  );
});
