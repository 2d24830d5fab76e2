import "./source.css";
import * as ContextMenu from "@radix-ui/react-context-menu";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { escapeHtml, highlightSourceLines, prismHighlightBlock, prismLanguageFor } from "../../lib/highlight";
import { selectionLineSpan, selectionPin, type SelectionDetail } from "../../lib/selection";
import { useCurrentTheme } from "../../styles/theme";
import { useLatestAnswer } from "../hooks/useLatestAnswer";
import { SourceLineTable } from "./SourceLineTable";
import type { BookFactRef, LineRange, SourceSymbol } from "./types";
import { rowScroller, scrollRowsToMiddle } from "./scrollWithin";

interface SourceViewerProps {
  filePath: string;
  content: string;
  totalLines: number;
  language?: string;
  symbols?: SourceSymbol[];
  highlightRange?: LineRange | null;
  selectionHighlightRange?: LineRange | null;
  pinnedSelectionDetail?: SelectionDetail | null;
  bookReferencedRanges?: LineRange[];
  bookFacts?: BookFactRef[];
  onSelectFact?: (fact: BookFactRef) => void;
  mode?: "full" | "snippet";
  onModeToggle?: () => void;
  snippetContent?: string | null;
  loading?: boolean;
  onExplainSymbol?: (symbol: SourceSymbol) => void;
  onExplainRange?: (startLine: number, endLine: number, text: string) => void;
  onSelectionChange?: (detail: SelectionDetail | null) => void;
  onSelectionHighlightReset?: () => void;
  onAiExplainSelection?: (detail: SelectionDetail) => void;
  selectionExplaining?: boolean;
}

const EMPTY: never[] = [];
const sameSelection = (a: SelectionDetail | null, b: SelectionDetail | null) =>
  a !== null && b !== null && a.text === b.text && a.startLine === b.startLine && a.endLine === b.endLine;
const lineOf = (node: Node | null): number | null => {
  const element = node instanceof Element ? node : node?.parentElement;
  const row = element?.closest("[data-line]");
  const value = row ? Number(row.getAttribute("data-line")) : NaN;
  return Number.isFinite(value) ? value : null;
};
const nextFrame = (work: () => void) => requestAnimationFrame(() => work());
/** Runs `work` after the next frame has been painted; answers a cancel. */
const afterPaint = (work: () => void) => {
  let timer = 0;
  const frame = requestAnimationFrame(() => (timer = window.setTimeout(work, 0)));
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
};

/** One source file as numbered, highlighted lines with citations, symbol pills and explainable selections. */
export function SourceViewer(props: SourceViewerProps) {
  const { filePath, content, totalLines, language = "code", symbols = EMPTY, highlightRange = null, selectionHighlightRange = null, pinnedSelectionDetail = null } = props;
  const { bookReferencedRanges = EMPTY, bookFacts = EMPTY, mode = "full", snippetContent, loading, onSelectionChange, onAiExplainSelection, onSelectionHighlightReset } = props;
  const { t } = useTranslation();
  const theme = useCurrentTheme();
  const scrollRef = useRef<HTMLDivElement>(null);
  const overlayRef = useRef<HTMLDivElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const lastSelection = useRef<SelectionDetail | null>(null);
  const lastCount = useRef(0);
  const [shikiLines, setShikiLines] = useState<string[] | null>(null);
  const [snippetHtml, setSnippetHtml] = useState<string | null>(null);
  const [selectedCount, setSelectedCount] = useState(0);
  const [menuSelection, setMenuSelection] = useState<SelectionDetail | null>(null);
  const gate = useLatestAnswer();
  const snippetGate = useLatestAnswer();

  // A final line break ends the last line; it does not start an empty one.
  const lines = useMemo(() => (content.endsWith("\n") ? content.slice(0, -1) : content).split("\n"), [content]);
  const prismId = prismLanguageFor(language, filePath);

  const [firstShikiLines, setFirstShikiLines] = useState<string[] | null>(null);
  // Shiki (its engine, a grammar, the tokenising) starts once the first (Prism) screen is painted:
  // loading it holds the window's only thread for seconds on a slow machine, and the first screen
  // must not wait for that.
  useEffect(() => {
    setShikiLines(null);
    setFirstShikiLines(null);
    const stop = new AbortController();
    const ticket = gate.begin();
    const onFirstLines = (first: string[]) => gate.isCurrent(ticket) && setFirstShikiLines(first);
    const cancel = afterPaint(() => {
      void highlightSourceLines(content, language, filePath, theme, { onFirstLines, signal: stop.signal }).then((result) => {
        if (gate.isCurrent(ticket)) setShikiLines(result);
      });
    });
    return () => {
      cancel();
      stop.abort();
    };
  }, [content, language, filePath, theme, gate]);

  // Shiki's lines replace Prism's as they arrive (first screen first).
  const shownShiki = shikiLines ?? firstShikiLines;

  useEffect(() => {
    setSnippetHtml(null);
    if (mode !== "snippet" || !snippetContent) return;
    void snippetGate.run(
      () => highlightSourceLines(snippetContent, language, filePath, theme),
      (result) => setSnippetHtml(result ? result.join("\n") : null),
    );
  }, [mode, snippetContent, language, filePath, theme, snippetGate]);

  const symbolStarts = useMemo(() => {
    const map = new Map<number, SourceSymbol>();
    for (const symbol of symbols) if (!map.has(symbol.startLine)) map.set(symbol.startLine, symbol);
    return map;
  }, [symbols]);
  const factStarts = useMemo(() => {
    const map = new Map<number, BookFactRef>();
    for (const fact of bookFacts) if (!map.has(fact.startLine)) map.set(fact.startLine, fact);
    return map;
  }, [bookFacts]);
  const referencedLines = useMemo(() => {
    const set = new Set<number>();
    for (const range of bookReferencedRanges) for (let n = range.startLine; n <= range.endLine; n += 1) set.add(n);
    return set;
  }, [bookReferencedRanges]);

  // A pin belongs to the file it was made in.
  useEffect(() => {
    lastSelection.current = null;
    return () => selectionPin.clear();
  }, [filePath]);

  // The pin paints inside this viewer; another file or view re-binds it.
  useEffect(() => {
    if (!scrollRef.current || !overlayRef.current || !layerRef.current) return;
    selectionPin.bind(scrollRef.current, overlayRef.current, layerRef.current);
    return () => selectionPin.unbind();
  }, [loading]);

  const report = useCallback(
    (detail: SelectionDetail | null) => {
      const count = detail ? detail.text.trim().length : 0;
      if (count > 0) lastCount.current = count;
      setSelectedCount(count > 0 ? count : selectionHighlightRange ? lastCount.current : 0);
      onSelectionChange?.(detail);
    },
    [onSelectionChange, selectionHighlightRange],
  );

  const currentSelection = useCallback((): SelectionDetail | null => {
    const selection = document.getSelection();
    const scroll = scrollRef.current;
    if (!selection || selection.isCollapsed || !scroll) return null;
    const inside = (node: Node | null) => node !== null && scroll.contains(node);
    if (!inside(selection.anchorNode) && !inside(selection.focusNode)) return null;
    const text = selection.toString();
    if (text.trim() === "") return null;
    return { text, ...selectionLineSpan(lineOf(selection.anchorNode), lineOf(selection.focusNode), totalLines || lines.length) };
  }, [lines.length, totalLines]);

  useEffect(() => {
    const onChange = () => {
      const detail = currentSelection();
      if (!detail) return;
      lastSelection.current = detail;
      report(detail);
    };
    document.addEventListener("selectionchange", onChange);
    return () => document.removeEventListener("selectionchange", onChange);
  }, [currentSelection, report]);

  const onMouseUp = (event: ReactMouseEvent) => {
    if (event.button !== 0 || mode !== "full") return;
    nextFrame(() => {
      const detail = currentSelection();
      if (detail) {
        if (!sameSelection(detail, lastSelection.current)) onSelectionHighlightReset?.();
        selectionPin.pinCurrentSelection();
        lastSelection.current = detail;
        report(detail);
      } else if (!selectionHighlightRange) {
        selectionPin.clear();
        report(null);
      }
    });
  };

  // A right click with nothing selected leaves the browser's own menu alone.
  const onContextMenuCapture = (event: ReactMouseEvent) => {
    const detail = currentSelection() ?? lastSelection.current;
    setMenuSelection(mode === "full" && onAiExplainSelection ? detail : null);
    if (detail && mode === "full" && onAiExplainSelection) {
      lastSelection.current = detail;
      report(detail);
    } else event.stopPropagation();
  };

  const explain = (detail: SelectionDetail) => {
    report(detail);
    nextFrame(() => {
      selectionPin.restore();
      nextFrame(() => selectionPin.restore());
    });
    onAiExplainSelection?.(detail);
  };

  const onAiMouseDown = (event: ReactMouseEvent) => {
    event.preventDefault();
    const live = currentSelection();
    if (live) selectionPin.pinCurrentSelection();
    report(live ?? lastSelection.current);
  };
  const onAiClick = () => {
    const live = currentSelection();
    const pinnedText = selectionPin.pinnedText();
    const last = lastSelection.current;
    const detail =
      live ?? last ?? (pinnedText ? { text: pinnedText, startLine: 1, endLine: Math.max(1, totalLines || lines.length) } : null);
    if (detail) explain(detail);
  };

  // Re-pin an explained selection after every re-render of the lines.
  useEffect(() => {
    const detail = pinnedSelectionDetail ?? lastSelection.current;
    if (!selectionHighlightRange || !detail?.text) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      if (rowsRef.current) selectionPin.pinDetail(detail, rowsRef.current);
      second = requestAnimationFrame(() => rowsRef.current && selectionPin.pinDetail(detail, rowsRef.current));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [selectionHighlightRange, pinnedSelectionDetail, shownShiki]);

  // Bring the highlighted range to the middle when the target (start line or file text) changes:
  // once quickly, once after layout settles, and again when the highlighted rows for it arrive.
  // Rows re-coloured for another theme leave the reader's place alone, and a target is brought into
  // view inside the viewer only (see scrollWithin): late highlighting never moves the page.
  const highlightStart = highlightRange?.startLine;
  const highlightEnd = highlightRange?.endLine;
  const scrolledFor = useRef<{ start: number; content: string; theme: string; settled: boolean } | null>(null);
  useEffect(() => {
    if (highlightStart === undefined) {
      scrolledFor.current = null;
      return;
    }
    const last = scrolledFor.current;
    const sameTarget = last !== null && last.start === highlightStart && last.content === content;
    if (sameTarget && (last.settled || last.theme !== theme)) {
      last.settled = true;
      return;
    }
    scrolledFor.current = { start: highlightStart, content, theme, settled: sameTarget && shikiLines !== null };
    const scrollTo = () => {
      const first = rowsRef.current?.querySelector<HTMLElement>(`[data-line="${highlightStart}"]`);
      const last = rowsRef.current?.querySelector<HTMLElement>(`[data-line="${highlightEnd ?? highlightStart}"]`) ?? first;
      // A viewer that grows with its rows (a side pane) is scrolled by the pane around it: the whole
      // cited range is brought to the pane's middle, not just its first row to the pane's edge.
      const scroller = scrollRef.current ? rowScroller(scrollRef.current) : null;
      if (first && last && scroller) scrollRowsToMiddle(scroller, first, last);
    };
    const timers = [window.setTimeout(scrollTo, 60), window.setTimeout(scrollTo, 240)];
    return () => timers.forEach((timer) => window.clearTimeout(timer));
  }, [highlightStart, highlightEnd, content, shikiLines, theme]);

  if (loading)
    return (
      <div className="source-viewer source-viewer-loading">
        <span className="loading-spinner" aria-hidden="true" /> {t("sourceViewer.loading", "正在加载源文件全文与符号结构...")}
      </div>
    );

  // The citations the drawer lists, when given; otherwise the cited ranges.
  const citationCount = bookFacts.length > 0 ? bookFacts.length : bookReferencedRanges.length;
  const highlightedText = highlightRange ? lines.slice(highlightRange.startLine - 1, highlightRange.endLine).join("\n") : "";
  const showSnippet = mode === "snippet" && snippetContent;

  return (
    <div className="source-viewer" data-engine={shikiLines ? "shiki" : "prism"}>
      <div className="source-viewer-header">
        <span
          className="source-viewer-badge"
          title={shikiLines ? t("sourceViewer.engineShiki", "已启用 VS Code 同款 Shiki 语法高亮引擎") : t("sourceViewer.enginePrism", "Prism.js 高亮引擎（初始/备选模式）")}
        >
          {prismId}
          {shikiLines || firstShikiLines ? " · Shiki" : ""}
        </span>
        <span className="source-viewer-path">{filePath}</span>
        <span className="source-viewer-stats">
          {[
            totalLines > 0 ? t("sourceViewer.totalLines", { defaultValue: "共 {{count}} 行", count: totalLines }) : null,
            symbols.length > 0 ? t("sourceViewer.symbolsCount", { defaultValue: "{{count}} 符号", count: symbols.length }) : null,
            highlightRange ? t("sourceViewer.anchorRange", { defaultValue: "锚定 L{{start}}-{{end}}", start: highlightRange.startLine, end: highlightRange.endLine }) : null,
            citationCount > 0 ? `📖 ${t("sourceViewer.bookRefCount", { defaultValue: "{{count}} 处书中引用", count: citationCount })}` : null,
          ]
            .filter(Boolean)
            .join(" · ")}
        </span>
        <span className="source-viewer-actions">
          {onAiExplainSelection && (
            <>
              <button type="button" className="source-ai-button" disabled={selectedCount === 0 || props.selectionExplaining} onMouseDown={onAiMouseDown} onClick={onAiClick}>
                {props.selectionExplaining ? "…" : "AI"}
              </button>
              <span className="source-selected-count">{t("sourceViewer.selectedChars", { defaultValue: "已选中 {{count}} 字", count: selectedCount })}</span>
            </>
          )}
          {highlightRange && props.onExplainRange && (
            <button
              type="button"
              className="source-toggle"
              title={t("sourceViewer.explainAnchorTitle", { defaultValue: "解读 L{{start}}-{{end}}", start: highlightRange.startLine, end: highlightRange.endLine })}
              onClick={() => props.onExplainRange?.(highlightRange.startLine, highlightRange.endLine, highlightedText)}
            >
              {t("sourceViewer.explainAnchorBtn", "⚡ 四层解读锚定代码")}
            </button>
          )}
          {props.onModeToggle && (
            <button type="button" className="source-toggle" onClick={props.onModeToggle}>
              {mode === "full" ? t("sourceViewer.modeSnippetBtn", "仅看片段") : t("sourceViewer.modeFullBtn", "查看全文")}
            </button>
          )}
        </span>
      </div>
      <ContextMenu.Root>
        <ContextMenu.Trigger asChild>
          <div className="source-viewer-scroll" ref={scrollRef} onMouseUp={onMouseUp} onContextMenuCapture={onContextMenuCapture}>
            <div className="source-viewer-overlay-root" ref={overlayRef}>
              <div className="lanternfly-selection-pin-layer" ref={layerRef} aria-hidden="true" />
              {showSnippet ? (
                <pre className="source-snippet">
                  <code dangerouslySetInnerHTML={{ __html: snippetHtml ?? safePrismBlock(snippetContent, prismId) }} />
                </pre>
              ) : (
                <div ref={rowsRef}>
                  <SourceLineTable
                    lines={lines}
                    shikiLines={shownShiki}
                    prismId={prismId}
                    highlightRange={highlightRange}
                    selectionHighlightRange={selectionHighlightRange}
                    referencedLines={referencedLines}
                    factStarts={factStarts}
                    symbolStarts={symbolStarts}
                    onSelectFact={props.onSelectFact}
                    onExplainSymbol={props.onExplainSymbol}
                  />
                </div>
              )}
            </div>
          </div>
        </ContextMenu.Trigger>
        {menuSelection && (
          <ContextMenu.Portal>
            <ContextMenu.Content className="source-context-menu" collisionPadding={{ top: 8, left: 8, right: 200, bottom: 60 }}>
              <ContextMenu.Item className="source-context-menu-item" onSelect={() => explain(menuSelection)}>
                {t("sourceViewer.aiExplainSelectionAction", "⚡ AI 解读选中内容")}
              </ContextMenu.Item>
            </ContextMenu.Content>
          </ContextMenu.Portal>
        )}
      </ContextMenu.Root>
    </div>
  );
}

function safePrismBlock(code: string, prismId: string): string {
  try {
    return prismHighlightBlock(code, prismId);
  } catch {
    return escapeHtml(code);
  }
}
