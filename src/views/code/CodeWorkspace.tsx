// The source tree next to a book: file tree, highlighted viewer with the book's citations, and a
// resizable drawer with explanations. Shown in the book workspace and as the code window's page.

import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { FileTree, SourceViewer, type BookFactRef } from "../../components";
import { useTitleOverlay } from "../../components/hooks/documentTitle";
import { ensureKnowledgeIndex, failureText } from "../../lib/backendClient";
import { mergeFourLayerExplainsFromDisk } from "../../lib/explanations";
import { fileKnowledgeRead, fourLayerExplainsRead, projectFilesRead, sourceFileRead } from "../../lib/query";
import { selectionPin, type SelectionDetail } from "../../lib/selection";
import { readCodeDrawerWidth, writeCodeDrawerWidth } from "../../lib/storage/preferences";
import { onCodeNavigate, openCodeWindow, openReaderWindow } from "../../lib/windows";
import { Icon } from "../../styles/icons";
import type { SourceSymbol } from "../../types";
import { ExplainDrawer, type DrawerTab } from "./ExplainDrawer";
import { useFourLayer, type OpenFileInfo } from "./useFourLayer";
import {
  clampDrawerWidth,
  CODE_TREE_EXCLUDED_PATHS,
  codeGridColumns,
  codeDocumentTitle,
  distinctFileCitations,
  firstFileToOpen,
  isOwnNavigation,
  linesOf,
  requestedRange,
  symbolExplainRange,
  type LineSpan,
} from "./workspaceRules";
import styles from "./code.module.css";
import { showText } from "../../i18n/liveText";

export interface CodeWorkspaceTarget {
  filePath: string;
  startLine?: number;
  endLine?: number;
  symbolName?: string;
  autoExplain?: boolean;
}

interface CodeWorkspaceProps {
  sourcePath: string;
  bookPath?: string;
  projectName?: string;
  bookId?: string;
  initialTarget?: CodeWorkspaceTarget;
  isStandalone?: boolean;
  onBack?: () => void;
}

/** A standalone window on a larger tree waits for the user instead of opening a file itself. */
const STANDALONE_AUTO_OPEN_LIMIT = 1500;

const NO_FILES: string[] = [];

export function CodeWorkspace(props: CodeWorkspaceProps) {
  const { sourcePath, bookPath, bookId, initialTarget, isStandalone = false, onBack } = props;
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const projectName = props.projectName || "项目源码";
  const projectKey = bookId || sourcePath;
  const queryClient = useQueryClient();
  const [openPath, setOpenPath] = useState<string | null>(null);
  const [activeSymbol, setActiveSymbol] = useState<string | null>(null);
  const [highlight, setHighlight] = useState<LineSpan | null>(null);
  const [drawerOpen, setDrawerOpen] = useState(true);
  const [drawerTab, setDrawerTab] = useState<DrawerTab>("symbol");
  const [drawerWidth, setDrawerWidth] = useState(readCodeDrawerWidth);
  const [gridWidth, setGridWidth] = useState(0);
  const [latestSelection, setLatestSelection] = useState<SelectionDetail | null>(null);
  const [pinned, setPinned] = useState<SelectionDetail | null>(null);
  const [selectionHighlight, setSelectionHighlight] = useState<LineSpan | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const explanations = useFourLayer({ projectKey, projectName, bookPath });
  const autoExplained = useRef(false);
  const openPathRef = useRef<string | null>(null);
  openPathRef.current = openPath;

  // The tree is read afresh whenever the workspace shows; the open file keeps showing while the
  // next one loads, and a file asked for again is read again (it may have been edited).
  const listQuery = useQuery({ ...projectFilesRead(sourcePath, CODE_TREE_EXCLUDED_PATHS), staleTime: 0 });
  const files = listQuery.data?.files ?? NO_FILES;
  const fileQuery = useQuery({
    ...sourceFileRead(sourcePath, openPath ?? "", language),
    enabled: openPath !== null,
    staleTime: 0,
    placeholderData: keepPreviousData,
  });
  const file = fileQuery.data ?? null;
  const loading = fileQuery.isFetching;
  const loadError = fileQuery.error ? showText(t, failureText(fileQuery.error, language)) : null;
  // The book's citations of the open file, only ever for that file.
  const knowledgeQuery = useQuery({ ...fileKnowledgeRead(bookPath ?? "", openPath ?? ""), enabled: Boolean(bookPath && openPath) });
  const knowledge = knowledgeQuery.data ?? null;

  const openFile = useCallback(
    (path: string, range: LineSpan | null = null) => {
      if (path === openPathRef.current) void queryClient.invalidateQueries({ queryKey: sourceFileRead(sourcePath, path, language).queryKey });
      setOpenPath(path);
      openPathRef.current = path;
      setHighlight(range);
      setActiveSymbol(null);
      setSelectionHighlight(null);
      setPinned(null);
      selectionPin.clear();
    },
    [language, queryClient, sourcePath],
  );

  // Start: the book's knowledge index, once per book, and its stored explanations into the cache.
  useEffect(() => {
    if (!bookPath) return;
    ensureKnowledgeIndex(bookPath, sourcePath).catch((error) => console.warn("Failed to ensure knowledge index:", error));
  }, [bookPath, sourcePath]);
  const storedExplains = useQuery({ ...fourLayerExplainsRead(bookPath ?? ""), enabled: Boolean(bookPath) }).data;
  useEffect(() => {
    if (storedExplains) mergeFourLayerExplainsFromDisk(storedExplains);
  }, [storedExplains]);

  // The first file to show, once the tree of this source has arrived.
  const targetRef = useRef(initialTarget);
  const listed = listQuery.data;
  const firstOpenedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!listed || firstOpenedFor.current === sourcePath) return;
    firstOpenedFor.current = sourcePath;
    const target = targetRef.current;
    if (target) {
      openFile(target.filePath, target.startLine && target.endLine ? requestedRange(target.startLine, target.endLine) : null);
    } else if (!(isStandalone && listed.files.length > STANDALONE_AUTO_OPEN_LIMIT)) {
      const first = firstFileToOpen(listed.files, listed.entryFiles);
      if (first) openFile(first);
    }
  }, [isStandalone, listed, openFile, sourcePath]);

  // A changed target from the host: another file opens, the open one gets the range.
  useEffect(() => {
    if (!initialTarget || initialTarget === targetRef.current) return;
    targetRef.current = initialTarget;
    autoExplained.current = false;
    if (initialTarget.filePath !== openPath) {
      openFile(initialTarget.filePath, initialTarget.startLine && initialTarget.endLine ? requestedRange(initialTarget.startLine, initialTarget.endLine) : null);
    } else if (initialTarget.startLine) {
      setHighlight(requestedRange(initialTarget.startLine, initialTarget.endLine));
    }
  }, [initialTarget, openFile, openPath]);

  // Navigation requests from other windows, only for this book and source tree.
  useEffect(() => {
    if (!isStandalone) return;
    return onCodeNavigate((payload) => {
      if (!isOwnNavigation(payload, bookId, sourcePath)) return;
      const range = requestedRange(payload.startLine, payload.endLine);
      if (openPathRef.current === payload.filePath) setHighlight(range);
      else openFile(payload.filePath, range);
    });
  }, [bookId, isStandalone, openFile, sourcePath]);

  // The window's title names the open file, in the interface language of the moment; the window's
  // own title comes back afterwards.
  useTitleOverlay(openPath ? codeDocumentTitle(i18n.language, props.projectName, openPath) : undefined);

  const lines = useMemo(() => (file ? file.content.split("\n") : []), [file]);
  const facts = useMemo(() => distinctFileCitations(knowledge?.facts ?? []), [knowledge]);
  const info: OpenFileInfo | null = useMemo(
    () => (file ? { path: file.path, content: file.content, totalLines: file.totalLines, language: file.language, symbolCount: file.symbols.length, facts } : null),
    [facts, file],
  );

  const runFourLayer = useCallback(
    (label: string, range: LineSpan | null, snippet: string, forced = false, withLineByLine?: boolean) => {
      if (!info) return;
      setDrawerOpen(true);
      setDrawerTab("symbol");
      explanations.explain(info, { label, snippet, range, forced, withLineByLine });
    },
    [explanations, info],
  );

  const explainSymbol = useCallback(
    (symbol: SourceSymbol) => {
      if (!file) return;
      setActiveSymbol(symbol.name);
      const range = symbolExplainRange(lines, file.totalLines, symbol);
      setHighlight(range);
      runFourLayer(symbol.name, range, linesOf(file.content, range.startLine, range.endLine), false, true);
    },
    [file, lines, runFourLayer],
  );

  const explainRange = useCallback(
    (startLine: number, endLine: number, text: string) => {
      const label = `L${startLine}-${endLine}`;
      setActiveSymbol(label);
      setHighlight({ startLine, endLine });
      runFourLayer(label, { startLine, endLine }, text, false, endLine > startLine);
    },
    [runFourLayer],
  );

  // Explain the host's target as soon as its file is loaded, when asked to.
  useEffect(() => {
    const target = targetRef.current;
    if (!target?.autoExplain || autoExplained.current || !file || openPath !== target.filePath || loading) return;
    if (explanations.loading || explanations.result) return;
    autoExplained.current = true;
    const label = target.symbolName || "target";
    const start = target.startLine || 1;
    const end = target.endLine || file.totalLines;
    runFourLayer(label, { startLine: start, endLine: end }, linesOf(file.content, start, end));
  }, [explanations.loading, explanations.result, file, loading, openPath, runFourLayer]);

  const reExplain = useCallback(() => {
    if (!file) return;
    const last = explanations.lastRequest.current;
    if (explanations.result) {
      const snippet = highlight ? linesOf(file.content, highlight.startLine, highlight.endLine) : file.content.slice(0, 1000);
      runFourLayer(explanations.result.symbolName, highlight, snippet, true, !highlight || highlight.endLine > highlight.startLine);
    } else if (last) {
      runFourLayer(last.label, last.range, last.snippet, true, last.withLineByLine);
    }
  }, [explanations.lastRequest, explanations.result, file, highlight, runFourLayer]);

  const explainSelection = useCallback(
    (detail: SelectionDetail | null, forced = false) => {
      const chosen = detail ?? latestSelection ?? pinned;
      if (!chosen || !info) return;
      const text = chosen.text.trim() || pinned?.text.trim() || linesOf(info.content, chosen.startLine, chosen.endLine).trim();
      if (!text) return;
      const range = { startLine: chosen.startLine, endLine: chosen.endLine };
      setSelectionHighlight(range);
      selectionPin.pinCurrentSelection();
      setPinned({ ...range, text });
      setDrawerOpen(true);
      setDrawerTab("selection");
      explanations.explainSelection(info, text, range, forced);
    },
    [explanations, info, latestSelection, pinned],
  );

  // Dragging the split handle; releasing stores the width, losing focus drops the drag.
  const startDrag = (event: ReactPointerEvent<HTMLDivElement>) => {
    const startX = event.clientX;
    const startWidth = columns.drawer ?? drawerWidth;
    let width = startWidth;
    const body = document.body;
    body.style.userSelect = "none";
    body.style.cursor = "col-resize";
    const move = (moveEvent: PointerEvent) => {
      width = clampDrawerWidth(startWidth, startX, moveEvent.clientX, gridRef.current?.clientWidth ?? window.innerWidth);
      setDrawerWidth(width);
    };
    const finish = (store: boolean) => () => {
      body.style.userSelect = "";
      body.style.cursor = "";
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("blur", onBlur);
      if (store) writeCodeDrawerWidth(width);
    };
    const onUp = finish(true);
    const onBlur = finish(false);
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("blur", onBlur);
  };

  // The grid's width decides how much of the chosen drawer width fits beside the code.
  useEffect(() => {
    const grid = gridRef.current;
    if (!grid || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(() => setGridWidth(grid.clientWidth));
    observer.observe(grid);
    return () => observer.disconnect();
  }, []);
  const columns = codeGridColumns(gridWidth, drawerOpen ? drawerWidth : null);

  const bookFacts: BookFactRef[] = useMemo(() => facts.map((fact) => ({ startLine: fact.startLine, endLine: fact.endLine, chapterTitle: fact.chapterTitle })), [facts]);
  const popOut = () => {
    if (!bookId) return;
    void openCodeWindow({ language: i18n.language, bookId, sourcePath, bookPath, projectName: props.projectName, filePath: openPath ?? undefined, startLine: highlight?.startLine, endLine: highlight?.endLine });
  };
  const openChapter = (chapterId: string) => {
    if (!bookId || !bookPath) return;
    void openReaderWindow({ id: bookId, bookPath, title: projectName }, { sectionId: chapterId });
  };

  return (
    <div className={styles.workspace} data-testid="code-workspace">
      <div className={styles.toolbar}>
        {!isStandalone && onBack && (
          <button type="button" className={styles.toolButton} onClick={onBack} title={t("codeWorkspace.backTitle")}>
            ← {t("codeWorkspace.back")}
          </button>
        )}
        <div className={styles.breadcrumb} data-testid="code-breadcrumb">
          <span className={styles.crumbProject}>{projectName}</span>
          <span className={styles.crumbSep}>/</span>
          <span className={styles.crumbFile}>{openPath ?? t("codeWorkspace.noFileOpen")}</span>
        </div>
        {!isStandalone && bookId && (
          <button type="button" className={styles.toolButton} onClick={popOut} title={t("codeWorkspace.openPopoutTitle")}>
            <Icon name="external" size={14} /> {t("codeWorkspace.openPopoutBtn")}
          </button>
        )}
        <button type="button" className={styles.toolButton} data-testid="code-drawer-toggle" onClick={() => setDrawerOpen((open) => !open)}>
          {drawerOpen ? `${t("codeWorkspace.hideExplainDrawer")} ⊟` : `⚡ ${t("codeWorkspace.showExplainDrawer")} ⊞`}
        </button>
      </div>
      <div
        ref={gridRef}
        className={styles.grid}
        style={{ gridTemplateColumns: columns.template }}
      >
        <div className={styles.treeColumn}>
          {listQuery.data?.warning && <div className={styles.warning}>{listQuery.data.warning}</div>}
          <FileTree
            files={files}
            activeFile={openPath}
            symbols={file?.symbols}
            activeSymbolName={activeSymbol}
            loading={listQuery.isPending}
            onSelectFile={(path) => openFile(path)}
            onSelectSymbol={(symbol) => {
              setActiveSymbol(symbol.name);
              setHighlight({ startLine: symbol.startLine, endLine: Math.max(symbol.startLine, symbol.endLine) });
            }}
            onExplainSymbol={explainSymbol}
          />
        </div>
        <div className={styles.viewerColumn}>
          {loadError ? (
            <div className={styles.loadError} data-testid="code-load-error">
              {t("codeWorkspace.loadFileFailed", { detail: loadError })}
            </div>
          ) : file ? (
            <SourceViewer
              filePath={file.path}
              content={file.content}
              totalLines={file.totalLines}
              language={file.language}
              symbols={file.symbols}
              loading={loading}
              highlightRange={highlight}
              selectionHighlightRange={selectionHighlight}
              pinnedSelectionDetail={selectionHighlight ? pinned : null}
              bookReferencedRanges={knowledge?.referencedRanges}
              bookFacts={bookFacts}
              onSelectFact={(fact) => setHighlight({ startLine: fact.startLine, endLine: fact.endLine })}
              onExplainSymbol={explainSymbol}
              onExplainRange={explainRange}
              onSelectionChange={setLatestSelection}
              onAiExplainSelection={(detail) => explainSelection(detail)}
              onSelectionHighlightReset={() => {
                setSelectionHighlight(null);
                setPinned(null);
                selectionPin.clear();
              }}
              selectionExplaining={explanations.selectionLoading}
            />
          ) : (
            <div className={styles.placeholder}>{loading ? t("codeWorkspace.treeLoading") : t("codeWorkspace.noFileOpen")}</div>
          )}
        </div>
        {drawerOpen && (
          <>
            <div className={styles.splitHandle} data-testid="code-drawer-handle" title={t("codeWorkspace.resizeTip")} onPointerDown={startDrag} />
            <ExplainDrawer
              tab={drawerTab}
              onTab={setDrawerTab}
              onClose={() => setDrawerOpen(false)}
              explanations={explanations}
              highlight={highlight}
              pinned={pinned}
              facts={bookPath ? facts : []}
              onReExplain={reExplain}
              onReExplainSelection={() => explainSelection(pinned, true)}
              onHighlightLine={(line) => setHighlight({ startLine: line, endLine: line })}
              onLocate={(range) => setHighlight(range)}
              onOpenChapter={openChapter}
              width={columns.drawer ?? drawerWidth}
            />
          </>
        )}
      </div>
    </div>
  );
}
