import { memo, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { prismHighlightWindow, windowStateReader, type LexState } from "../../lib/highlight";
import type { BookFactRef, LineRange, SourceSymbol } from "./types";

interface RowProps {
  highlightRange: LineRange | null;
  selectionHighlightRange: LineRange | null;
  referencedLines: Set<number>;
  factStarts: Map<number, BookFactRef>;
  symbolStarts: Map<number, SourceSymbol>;
  onSelectFact?: (fact: BookFactRef) => void;
  onExplainSymbol?: (symbol: SourceSymbol) => void;
}

interface SourceLineTableProps extends RowProps {
  lines: string[];
  /** Shiki's HTML per line once it has answered (possibly only the first lines so far). */
  shikiLines: string[] | null;
  /** Prism grammar for lines Shiki has not coloured yet. */
  prismId: string;
}

/** A pill after a line's code; its tooltip carries the whole label, which the row may shorten. */
function LinePill({ className, label, about, onPress }: { className: string; label: string; about: string; onPress: () => void }) {
  return (
    <button
      type="button"
      className={className}
      title={`${label}\n${about}`}
      onMouseDown={(event) => {
        // Pressing a pill must not start a text selection.
        event.preventDefault();
        event.stopPropagation();
      }}
      onClick={(event) => {
        event.stopPropagation();
        onPress();
      }}
    >
      {label}
    </button>
  );
}

const BLOCK_LINES = 200;
const overlaps = (first: number, count: number, range: LineRange | null) => range !== null && range.startLine < first + count && range.endLine >= first;
const NEAR_MARGIN = "800px 0px";

/**
 * Whether a block has come on or near the screen; it stays so once it has (its rows then keep a
 * selection or a pin made in them). Always true where there are no observers.
 */
function useNear(ref: { current: HTMLElement | null }, from: boolean): boolean {
  const [near, setNear] = useState(() => from || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (near || !element || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && setNear(true), { rootMargin: NEAR_MARGIN });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, near]);
  return near || from;
}

interface BlockProps extends RowProps {
  first: number;
  lines: string[];
  shiki: string[] | null;
  prismId: string;
  /** The block's place among the blocks, and the lexical state each block starts in. */
  index: number;
  stateAt: (block: number) => LexState;
  /** Rows are built at once: the first screen, or the block holding the lines to show. */
  eager: boolean;
}

/**
 * A run of rows. A block far from the screen is an empty box of the rows' height until it comes
 * near: a large file's first screen does not wait for thousands of rows nobody sees yet (the
 * window's engine builds and lays out each row, however far away). Near blocks show Prism's
 * colours, tokenised from the state their first line starts in, or Shiki's once it has answered.
 */
const SourceBlock = memo(function SourceBlock({ first, lines, shiki, prismId, index, stateAt, eager, ...rows }: BlockProps) {
  const ref = useRef<HTMLDivElement>(null);
  const near = useNear(ref, eager);
  const prism = useMemo(() => (near ? prismHighlightWindow(lines, prismId, stateAt(index), stateAt(index + 1)) : null), [near, lines, prismId, stateAt, index]);
  const html = useMemo(() => (near ? lines.map((_, index) => shiki?.[index] ?? prism?.[index] ?? " ") : []), [near, lines, shiki, prism]);
  if (!near) return <div ref={ref} className="source-block source-block-pending" style={{ height: `calc(${lines.length} * var(--source-row-height))` }} data-first-line={first} />;
  return (
    <div ref={ref} className="source-block">
      <Rows first={first} lines={lines} html={html} {...rows} />
    </div>
  );
});

/** The numbered rows, in blocks; each block renders again only when its own inputs change. */
export const SourceLineTable = memo(function SourceLineTable({ lines, shikiLines, prismId, ...rows }: SourceLineTableProps) {
  const blocks = useMemo(() => {
    const out: { first: number; lines: string[] }[] = [];
    for (let start = 0; start < lines.length; start += BLOCK_LINES) out.push({ first: start + 1, lines: lines.slice(start, start + BLOCK_LINES) });
    return out;
  }, [lines]);
  // Shiki colours the file from its start; until it reaches a block, the block is coloured alone,
  // starting in the state (code, comment, string) the lines before it leave.
  const stateAt = useMemo(() => windowStateReader(lines, prismId, BLOCK_LINES), [lines, prismId]);
  const shikiBlocks = useMemo(() => blocks.map((block) => (shikiLines && shikiLines.length >= block.first ? shikiLines.slice(block.first - 1, block.first - 1 + block.lines.length) : null)), [blocks, shikiLines]);
  return (
    <div className="source-lines">
      {blocks.map((block, index) => (
        <SourceBlock
          key={block.first}
          first={block.first}
          lines={block.lines}
          shiki={shikiBlocks[index]!}
          prismId={prismId}
          index={index}
          stateAt={stateAt}
          eager={index === 0 || overlaps(block.first, block.lines.length, rows.highlightRange) || overlaps(block.first, block.lines.length, rows.selectionHighlightRange)}
          {...rows}
        />
      ))}
    </div>
  );
});

interface RowsProps extends RowProps {
  first: number;
  lines: string[];
  /** HTML per line of this block. */
  html: string[];
}

const inRange = (line: number, range: LineRange | null) => range !== null && line >= range.startLine && line <= range.endLine;

function Rows(props: RowsProps) {
  const { t } = useTranslation();
  const { first, lines, html, highlightRange, selectionHighlightRange, referencedLines, factStarts, symbolStarts, onSelectFact, onExplainSymbol } = props;
  return (
    <>
      {lines.map((_, index) => {
        const n = first + index;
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
            {/* The code comes first: a pill after it never hides or shifts a line's text. */}
            <span className="source-line-content" data-line-content="" dangerouslySetInnerHTML={{ __html: html[index] ?? " " }} />
            {(blockStart || (symbol && onExplainSymbol)) && (
              // The pills take the room the row has left after the code and shorten to fit it, never
              // widening the row: a long label ends in an ellipsis, its whole text in the tooltip.
              <span className="source-line-pills">
                {blockStart && (
                  <LinePill
                    className="source-ref-pill"
                    label={`📖 ${fact ? t("sourceViewer.bookDiscussionChapter", { chapter: fact.chapterTitle }) : t("sourceViewer.bookDiscussion", "书中论述")}`}
                    about={fact ? t("codeWorkspace.bookRefBlockTitleChapter", { chapter: fact.chapterTitle }) : t("codeWorkspace.bookRefBlockTitle", "被书中引用的代码块")}
                    onPress={() => fact && onSelectFact?.(fact)}
                  />
                )}
                {symbol && onExplainSymbol && (
                  <LinePill
                    className="source-symbol-pill"
                    label={t("sourceViewer.explainSymbol", { defaultValue: "⚡ 四层解读 ({{kind}})", kind: symbol.kind })}
                    about={t("sourceViewer.explainSymbolTitle", { defaultValue: "点击触发「{{name}}」四层 AI 深度剖析", name: symbol.name })}
                    onPress={() => onExplainSymbol(symbol)}
                  />
                )}
              </span>
            )}
          </div>
        );
      })}
    </>
  );
}
