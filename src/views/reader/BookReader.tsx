import { useQuery } from "@tanstack/react-query";
import { lazy, Suspense, useCallback, useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import type { BookOutline, BookSummary, FactMarker, LoadedBook } from "../../types";
import { ChapterMarkdown } from "../../components/markdown/ChapterMarkdown";
import { ChapterCredibility } from "../../components/chapterPreview/ChapterCredibility";
import { SelectionExplainPanel } from "../../components/explanations/SelectionExplainPanel";
import { SourceViewer } from "../../components/source/SourceViewer";
import { useModelKeyCheck } from "../../components/hooks/useApiKeyStatus";
import { InlineText } from "../../components/inlineText/InlineText";
import { openInFileManager } from "../../lib/backend";
import { prepareChapterMarkdown } from "../../lib/citations";
import { bookNotesRead, incrementalChangesRead } from "../../lib/query";
import { trackEvent } from "../../lib/reporting";
import { buildReaderSections, readerBookTitle, sectionLabel, sectionTocLabel, writeReadingPosition, type ReaderSection } from "../../lib/sections";
import { localFrontMatter } from "../../lib/sections/frontMatter";
import { selectionPin, type SelectionDetail } from "../../lib/selection";
import { openPathWithSystem } from "../../lib/shell/dialogs";
import { broadcastOpenSettings, requestRunFullBook } from "../../lib/windows";
import { currentInterfaceLanguage } from "../../i18n";
import { ExportDialog } from "./ExportDialog";
import { NotesPanel } from "./NotesPanel";
import { focusMainWindow } from "./focusMainWindow";
import { restoreScrollOffset, storedScrollFor, useReadingPosition } from "./useReadingPosition";
import { useSelectionExplain } from "./useSelectionExplain";
import { changeNoticeFiles } from "./changeNotice";
import { useBookExport } from "./useBookExport";
import { useBookSearch } from "./useBookSearch";
import { useCitationSource } from "./useCitationSource";
import styles from "./BookReader.module.css";
import { showText } from "../../i18n/liveText";

interface BookReaderProps {
  bookSummary: BookSummary;
  book: LoadedBook;
  outline: BookOutline | null;
  liveRefreshing?: boolean;
  generatingChapterOrder?: number;
  onReload?: () => void;
  onNavigateToCode?: (marker: Pick<FactMarker, "path" | "startLine" | "endLine">) => void;
  jumpToSectionId?: string;
  onJumpToSectionHandled?: () => void;
  /** Whether a published copy of the book exists in the source tree. */
  published?: boolean;
}

type SideTab = "source" | "ai" | "notes" | "search";

// Loaded on first use: the model client and the presentation stay out of the code that opening a
// book waits for.
const PresentationMode = lazy(() => import("./PresentationMode").then((module) => ({ default: module.PresentationMode })));

const MIN_SIDE = 280;
const MAX_SIDE = 720;

export function BookReader({
  bookSummary,
  book,
  outline,
  liveRefreshing = false,
  generatingChapterOrder,
  onReload,
  onNavigateToCode,
  jumpToSectionId,
  onJumpToSectionHandled,
  published = false,
}: BookReaderProps) {
  const { t } = useTranslation();
  const checkModelKey = useModelKeyCheck();
  const bookId = bookSummary.id;
  const bookPath = book.bookPath;
  const sourcePath = book.meta?.sourcePath ?? bookSummary.sourcePath;
  const bookTitle = readerBookTitle(book, outline, t("bookReader.defaultBookTitle", "源码解读"));

  const sections = useMemo(
    () => buildReaderSections(book, outline, { frontMatter: localFrontMatter, interfaceLanguage: currentInterfaceLanguage() }),
    [book, outline],
  );
  const { currentId, readIds, select } = useReadingPosition(bookId, bookPath, sections, jumpToSectionId, onJumpToSectionHandled);
  // Until the first section is chosen nothing is drawn, so a book never paints another section first.
  const current = currentId === undefined ? undefined : (sections.find((section) => section.id === currentId) ?? sections[0]);

  const [search, setSearch] = useState({ open: false, query: "" });
  const contentOf = useCallback((chapterId: string) => sections.find((section) => section.id === chapterId)?.content, [sections]);
  const bookSearch = useBookSearch(bookPath, contentOf);
  const [side, setSide] = useState<{ open: boolean; width: number; tab: SideTab }>({ open: false, width: 420, tab: "source" });
  // The source pane shows the citation clicked last, whatever order the reads answer in.
  const { source, show: showCitation } = useCitationSource(sourcePath, t("chapterPreview.loadSnippetFailed", "无法加载源码片段。"));
  const [notesQuote, setNotesQuote] = useState("");
  // The notes as the notes panel last read or changed them; nothing is read for the count alone.
  const notesCount = useQuery({ ...bookNotesRead(bookPath), enabled: false }).data?.length ?? 0;
  const bookExport = useBookExport(bookId, book, outline);
  const [presenting, setPresenting] = useState(false);
  const [sourceMode, setSourceMode] = useState<"full" | "snippet">("full");
  const [runRequested, setRunRequested] = useState(false);
  const paneRef = useRef<HTMLDivElement>(null);
  const splitRef = useRef<HTMLDivElement>(null);
  const sideRef = useRef<HTMLElement>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const searchInput = useRef<HTMLInputElement>(null);
  const selected = useSelectionExplain(paneRef);
  const { readingSelection, sourceSelection, explanation } = selected;

  // The change notice, for a book whose sources changed under some of its chapters.
  const changes = useQuery({ ...incrementalChangesRead(bookPath, sourcePath ?? ""), enabled: Boolean(sourcePath) }).data;
  // Kept when it names a changed file (a chapter may cite a file it does not list).
  const changeReport = changes && changes.changedFiles.length > 0 ? changes : null;

  // Sent when a book opens and again only when its number of sections changes; the title is the
  // one shown at that moment.
  const reportOpen = useEffectEvent((chapterCount: number) => trackEvent("book_reader_open", { bookId, title: bookTitle, chapterCount }));
  useEffect(() => {
    reportOpen(sections.length);
  }, [bookId, sections.length]);

  // Scroll restore when a section comes into view, and when its text is replaced by a reload (the
  // new text is briefly shorter, which would clamp the offset). Diagrams are drawn after the text,
  // so the offset is applied again once the section has grown tall enough for it.
  const shownId = current?.id;
  const shownContent = current?.content;
  useLayoutEffect(() => {
    if (!shownId || !paneRef.current) return;
    return restoreScrollOffset(paneRef.current, storedScrollFor(bookId, shownId));
    // The text is a dependency of its own: a reload replaces it under the same section.
  }, [bookId, shownId, shownContent]);

  const chooseSection = (sectionId: string) => {
    select(sectionId);
    setSide((state) => ({ ...state, open: false }));
    selected.clear();
  };

  const onPointerDownAnywhere = (event: ReactPointerEvent<HTMLDivElement>) => {
    const target = event.target as Node;
    if (sideRef.current?.contains(target) || toolbarRef.current?.contains(target)) return;
    if ((target as HTMLElement).closest?.("[role=dialog]")) return;
    selectionPin.clear();
    setTimeout(() => {
      if (document.getSelection()?.isCollapsed ?? true) selected.store.selectReading("");
    }, 50);
  };

  const openCitation = (marker: Pick<FactMarker, "path" | "startLine" | "endLine">, event?: ReactMouseEvent<HTMLElement> | MouseEvent) => {
    if (event && (event.ctrlKey || event.metaKey) && onNavigateToCode) {
      onNavigateToCode(marker);
      return;
    }
    setSide((state) => ({ ...state, open: true, tab: "source" }));
    showCitation(marker);
  };

  const openSideFor = (tab: SideTab, width?: number) => setSide((state) => ({ ...state, open: true, tab, width: width ?? state.width }));

  const explainedSection = (section: ReaderSection) => ({
    bookId,
    bookTitle,
    sectionId: section.id,
    sectionTitle: section.title,
    sectionLabel: sectionLabel(section, currentInterfaceLanguage()),
    language: currentInterfaceLanguage(),
  });

  const explain = (regenerate = false, detail: SelectionDetail | null = sourceSelection) => {
    const target = selected.store.target(detail, side.tab === "source", source?.filePath || source?.label.split(":")[0]);
    if (!target || !current) return;
    selectionPin.pinCurrentSelection();
    const splitWidth = splitRef.current?.clientWidth ?? 960;
    openSideFor("ai", Math.min(480, Math.max(MIN_SIDE, Math.floor(splitWidth / 2))));
    void selected.store.explain(target, explainedSection(current), regenerate);
  };

  const explainDeeper = () => {
    if (current) void selected.store.explainDeeper(explainedSection(current));
  };

  const runSearch = async () => {
    if (await bookSearch.search(search.query)) setSide((state) => ({ ...state, open: true, tab: "search" }));
  };

  const continueGenerating = async () => {
    setRunRequested(true);
    setTimeout(() => setRunRequested(false), 2000);
    try {
      if (await checkModelKey("bookGeneration")) {
        await broadcastOpenSettings({ tab: "model" });
        return;
      }
      await requestRunFullBook(bookSummary);
    } catch (error) {
      console.warn("Failed to request full book run:", error);
    }
  };

  const openExported = async (path: string) => {
    try {
      await openPathWithSystem(path);
    } catch (error) {
      console.warn("Failed to open file via openPath:", error);
    }
  };

  const openExportedFolder = async (path: string) => {
    try {
      await openInFileManager(path);
    } catch (error) {
      console.warn("Failed to open file manager, falling back to openPath:", error);
      try {
        await openPathWithSystem(path.replace(/\\/g, "/").replace(/\/[^/]*$/, ""));
      } catch (fallbackError) {
        console.warn("Failed to open folder:", fallbackError);
      }
    }
  };

  const locateQuote = (quote: string, sectionId: string) => {
    if (current?.id !== sectionId && sections.some((section) => section.id === sectionId)) chooseSection(sectionId);
    setTimeout(() => {
      const needle = quote.trim().slice(0, 30);
      const pane = paneRef.current;
      if (!pane || needle === "") return;
      const walker = document.createTreeWalker(pane, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent?.includes(needle)) {
          const element = node.parentElement;
          element?.scrollIntoView({ behavior: "smooth", block: "center" });
          element?.classList.add("note-target-flash", styles.flash!);
          setTimeout(() => element?.classList.remove("note-target-flash", styles.flash!), 2500);
          return;
        }
      }
    }, 120);
  };

  // Side panel width follows window resizes.
  useEffect(() => {
    const onResize = () => {
      const area = splitRef.current?.clientWidth ?? window.innerWidth;
      const limit = Math.floor(Math.min(MAX_SIDE, Math.max(MIN_SIDE, 0.55 * area)));
      setSide((state) => (state.width > limit ? { ...state, width: limit } : state));
    };
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  const startResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    const startX = event.clientX;
    const startWidth = side.width;
    const area = splitRef.current?.clientWidth ?? window.innerWidth;
    const move = (moveEvent: PointerEvent) => {
      const width = startWidth + (startX - moveEvent.clientX);
      setSide((state) => ({ ...state, width: Math.max(MIN_SIDE, Math.min(MAX_SIDE, 0.65 * area, width)) }));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const isWritten = (section: ReaderSection) => section.kind !== "chapter" || book.chapters.some((chapter) => chapter.id === section.id || chapter.order === section.order);
  const aiEnabled = (Boolean(sourceSelection?.text.trim()) || readingSelection.length >= 8) && !selected.loading;
  const exporting = bookExport.running !== null;
  const hasSideContent = bookSearch.hits.length > 0 || source !== null || explanation !== null || selected.loading || selected.error !== "" || notesCount > 0;
  // Search results have a tab of their own while there are any; without them that tab falls back to the source.
  const sideTabs: readonly SideTab[] = bookSearch.hits.length > 0 ? ["source", "ai", "notes", "search"] : ["source", "ai", "notes"];
  const shownTab: SideTab = side.tab === "search" && bookSearch.hits.length === 0 ? "source" : side.tab;
  const changedHere = changeNoticeFiles(changeReport, current, outline?.chapters.find((chapter) => chapter.id === current?.id)?.keyFiles);
  const generatingBusy = runRequested || liveRefreshing || generatingChapterOrder !== undefined;

  return (
    <div className={styles.reader} onPointerDown={onPointerDownAnywhere} data-testid="book-reader">
      <nav className={`${styles.toc} reader-toc`} aria-label={bookTitle}>
        {sections.map((section) => {
          const generating = section.kind === "chapter" && generatingChapterOrder === section.order;
          const badge = generating ? t("bookReader.generatingBadge", "生成中") : readIds.includes(section.id) ? t("bookReader.readBadge", "已读") : t("bookReader.newBadge", "新章节");
          return (
            <button
              key={section.id}
              type="button"
              data-section-id={section.id}
              className={`toc-item ${styles.tocItem} ${section.id === current?.id ? `active ${styles.tocActive}` : ""} ${generating ? `generating ${styles.tocGenerating}` : ""}`}
              onClick={() => chooseSection(section.id)}
            >
              <InlineText text={sectionTocLabel(section, currentInterfaceLanguage())} kind="title" className={styles.tocLabel} />
              <span className={generating ? styles.badgeGenerating : readIds.includes(section.id) ? styles.badgeRead : styles.badgeNew}>{badge}</span>
            </button>
          );
        })}
      </nav>

      <div className={styles.main}>
        <div ref={toolbarRef} className={`${styles.toolbar} reader-toolbar-compact`}>
          <button
            type="button"
            className={styles.tool}
            disabled={!aiEnabled}
            onPointerDown={() => selectionPin.pinCurrentSelection()}
            title={readingSelection || sourceSelection ? t("bookReader.aiExplainTooltip", "AI 解释选中内容") : t("bookReader.aiExplainDisabledTooltip", "先选中一段文字")}
            onClick={() => explain()}
            data-testid="ai-explain"
          >
            {selected.loading ? "…" : "AI"}
          </button>
          <button
            type="button"
            className={styles.tool}
            title={readingSelection ? t("bookReader.bookNotesTooltipWithCount", { defaultValue: "本书笔记（{{count}}）", count: readingSelection.length }) : t("bookReader.bookNotesTooltip", "本书笔记")}
            onClick={() => {
              setNotesQuote(readingSelection.trim());
              setSide((state) => ({ ...state, open: true, tab: "notes", width: Math.max(480, state.width) }));
            }}
            data-testid="notes-button"
          >
            📝
          </button>
          <button
            type="button"
            className={styles.tool}
            title={t("bookReader.searchTooltip", "在书中搜索")}
            onClick={() => {
              setSearch((state) => ({ ...state, open: !state.open }));
              setTimeout(() => searchInput.current?.focus(), 0);
            }}
          >
            ⌕
          </button>
          {(["epub", "pdf"] as const).map((format) => (
            <button
              key={format}
              type="button"
              className={styles.tool}
              disabled={exporting}
              title={format === "epub" ? t("bookReader.exportEpubTooltip", "导出 EPUB") : t("bookReader.exportPdfTooltip", "导出 PDF")}
              onClick={() => bookExport.openDialog(format)}
              data-testid={`export-${format}`}
            >
              {bookExport.running === format ? "…" : format.toUpperCase()}
            </button>
          ))}
          <button type="button" className={styles.tool} title={t("bookReader.presentationTooltip", "开启 AI 视听双模演播厅 (讲解剧本导出、语音旁白、源码聚光灯)")} disabled={!current} onClick={() => setPresenting(true)} data-testid="presentation-button">
            {t("bookReader.presentation", "▶️ 演播")}
          </button>
          {onReload && (
            <button type="button" className={styles.tool} title={t("bookReader.refreshTooltip", "重新加载书籍")} onClick={onReload}>
              ↻
            </button>
          )}
          <button
            type="button"
            className={styles.tool}
            disabled={!side.open && !hasSideContent}
            title={side.open ? t("bookReader.hideSidebar", "隐藏侧栏") : t("bookReader.showSidebar", "显示侧栏")}
            onClick={() => setSide((state) => ({ ...state, open: !state.open }))}
          >
            {side.open ? "⊟" : "⊞"}
          </button>
          {search.open && (
            <span className={styles.searchRow}>
              <input
                ref={searchInput}
                type="search"
                className={styles.searchInput}
                placeholder={t("bookReader.searchPlaceholder", "全书搜索...")}
                value={search.query}
                onChange={(event) => setSearch((state) => ({ ...state, query: event.target.value }))}
                onKeyDown={(event) => {
                  if (event.key === "Enter") void runSearch();
                  if (event.key === "Escape") setSearch((state) => ({ ...state, open: false }));
                }}
              />
              <button type="button" className={styles.tool} onClick={() => void runSearch()}>
                {bookSearch.running ? "…" : "→"}
              </button>
            </span>
          )}
          <span className={styles.status}>
            {aiEnabled && t("bookReader.selectedChars", { defaultValue: "已选中 {{count}} 字", count: readingSelection.length })}
            {liveRefreshing && <span> {t("bookReader.generatingAutoRefresh", "生成中，自动刷新")}</span>}
            {bookExport.message && !bookExport.open && <span className={`message ${bookExport.error ? "export-error" : ""} ${bookExport.error ? styles.errorText : ""}`}>{showText(t, bookExport.message)}</span>}
          </span>
        </div>

        <div ref={splitRef} className={styles.split}>
          <div
            ref={paneRef}
            className={styles.pane}
            data-testid="reading-pane"
            onScroll={(event) => current && writeReadingPosition(bookId, { chapterId: current.id, scrollTop: event.currentTarget.scrollTop })}
          >
            {!current ? (
              sections.length > 0 ? null : <div className={styles.card}>{t("bookReader.noChaptersYet", "还没有可阅读的章节。请先生成至少一章，或在全书生成过程中边生成边阅读。")}</div>
            ) : (
              <article className={styles.article} data-section-id={current.id}>
                <header className={styles.sectionHeader}>
                  <span className={styles.sectionLabel}>{sectionLabel(current, currentInterfaceLanguage())}</span>
                  <h1 className={styles.sectionTitle}>
                    <InlineText text={current.title} kind="title" />
                  </h1>
                </header>
                {changedHere && (
                  <div className={`reader-change-impact-banner ${styles.changeBanner}`} role="status">
                    <span>⚠️</span>
                    <div>
                      <strong>{t("bookReader.changeImpactTitle", "代码变更影响提示")}</strong>
                      <p>
                        {t("bookReader.changeImpactText", {
                          defaultValue: "检测到源码在专著生成后发生变动，当前章节涉及的关键文件（{{files}}）已修改，部分行号可能已偏移。",
                          files: changedHere.slice(0, 3).join(", ") + (changedHere.length > 3 ? t("bookReader.changeImpactMore", " 等") : ""),
                        })}
                      </p>
                    </div>
                    <button type="button" className={styles.tool} title={t("bookReader.changeImpactButtonTitle", "前往工作区执行局部增量更新")} onClick={() => void focusMainWindow()}>
                      {t("bookReader.changeImpactButton", "⚡ 增量更新受影响章节")}
                    </button>
                  </div>
                )}
                {isWritten(current) ? (
                  <>
                    <ChapterMarkdown
                      content={prepareChapterMarkdown(current.content, currentInterfaceLanguage())}
                      sourcePath={sourcePath}
                      onFactClick={(marker, event) => openCitation(marker, event)}
                      highlightQuery={search.query}
                    />
                    <ChapterCredibility content={current.content} sourcePath={sourcePath} onNavigateToFact={(marker) => openCitation(marker)} />
                    {published && (
                      <div className={styles.assetCard} data-testid="published-card">
                        <span>💎</span>
                        <div>
                          <strong>{t("bookReader.publishedTitle", "工程知识资产已沉淀至本地项目")}</strong>
                          <p>
                            {t("bookReader.publishedBefore", "本手册已结构化保存至本地 ")}
                            <code>.lanternfly/books/</code>
                            {t("bookReader.publishedAfter", " 目录，随 Git 协同共享，团队成员免消耗 API Token 随时查阅。后续代码发生演变时，顶部将自动提示受影响范围并支持一键增量更新。")}
                          </p>
                        </div>
                      </div>
                    )}
                  </>
                ) : (
                  <>
                    <div className={styles.pendingCard} data-testid="pending-card">
                      <strong>{t("bookReader.pendingChapterTitle", { defaultValue: "第 {{order}} 章尚未生成深度正文", order: current.order })}</strong>
                      <div className={styles.row}>
                        <button type="button" className={styles.primary} disabled={generatingBusy} onClick={() => void continueGenerating()}>
                          {generatingBusy ? t("bookWorkspace.generatingFull", "正在生成全书…") : t("bookReader.continueGeneratingFull", "🚀 一键继续生成全书")}
                        </button>
                        <button type="button" className={styles.tool} onClick={() => void focusMainWindow()}>
                          {t("bookReader.goToWorkspace", "💻 前往书籍工作区")}
                        </button>
                      </div>
                    </div>
                    <ChapterMarkdown content={current.content} sourcePath={sourcePath} onFactClick={(marker, event) => openCitation(marker, event)} />
                  </>
                )}
              </article>
            )}
          </div>

          {side.open && (
            <aside ref={sideRef} className={styles.side} style={{ width: side.width }} data-testid="reader-side-panel">
              <div className={styles.handle} role="separator" aria-orientation="vertical" aria-label={t("bookReader.resizeSidebar", "拖动调整侧栏宽度")} onPointerDown={startResize} />
              <div className={styles.sideHeader}>
                {sideTabs.map((tab) => (
                  <button
                    key={tab}
                    type="button"
                    className={shownTab === tab ? styles.sideTabActive : styles.sideTab}
                    aria-pressed={shownTab === tab}
                    onClick={() => setSide((state) => ({ ...state, tab }))}
                    data-testid={`side-tab-${tab}`}
                  >
                    {tab === "source"
                      ? t("bookReader.tabSource", "💻 源码")
                      : tab === "ai"
                        ? t("bookReader.tabAiExplain", "⚡ AI 解读")
                        : tab === "notes"
                          ? `${t("bookReader.tabNotes", "📝 笔记")}${notesCount > 0 ? ` (${notesCount})` : ""}`
                          : `${t("bookReader.tabSearch", "🔍 搜索结果")} (${bookSearch.hits.length})`}
                  </button>
                ))}
                <button
                  type="button"
                  className={styles.sideClose}
                  aria-label={t("common.close", "关闭")}
                  onClick={() => {
                    setSide((state) => ({ ...state, open: false }));
                    selected.clear();
                  }}
                >
                  ✕
                </button>
              </div>
              <div className={styles.sideBody}>
                {shownTab === "search" && (
                  <div className={styles.hits} data-testid="search-hits">
                    {bookSearch.hits.map((hit, index) => (
                      <button
                        key={`${hit.chapterId}-${hit.lineNumber}-${index}`}
                        type="button"
                        className={styles.hit}
                        onClick={() => sections.some((section) => section.id === hit.chapterId) && chooseSection(hit.chapterId)}
                      >
                        <strong>{hit.chapterOrder === 0 ? hit.chapterTitle : t("bookReader.chapterOrderSimple", { defaultValue: "第 {{order}} 章", order: hit.chapterOrder })}</strong>
                        <span>{`L${hit.lineNumber} · ${hit.snippet}`}</span>
                      </button>
                    ))}
                  </div>
                )}
                {shownTab === "source" &&
                  (source ? (
                    <div className={styles.source} data-testid="source-pane">
                      {onNavigateToCode && (
                        <button
                          type="button"
                          className={styles.tool}
                          onClick={() => onNavigateToCode({ path: source.filePath || source.label.split(":")[0]!, startLine: source.highlight?.startLine ?? 1, endLine: source.highlight?.endLine ?? 1 })}
                        >
                          {t("bookReader.sourceWorkspaceBtn", "🔍 进入源码工作台 ↗")}
                        </button>
                      )}
                      <div className={styles.sourceLabel} data-testid="source-label">
                        {source.label}
                      </div>
                      {source.fileContent !== null ? (
                        <SourceViewer
                          filePath={source.filePath}
                          content={source.fileContent}
                          totalLines={source.totalLines}
                          language={source.language}
                          highlightRange={source.highlight}
                          mode={sourceMode}
                          onModeToggle={() => setSourceMode((mode) => (mode === "full" ? "snippet" : "full"))}
                          snippetContent={source.snippet}
                          loading={source.loadingFile}
                          selectionHighlightRange={explanation?.fields.selectionRange ?? null}
                          pinnedSelectionDetail={sourceSelection}
                          onSelectionChange={selected.store.selectSource}
                          onAiExplainSelection={(detail) => {
                            selected.store.selectSource(detail);
                            explain(false, detail);
                          }}
                          selectionExplaining={selected.loading}
                        />
                      ) : (
                        <pre className={styles.snippet}>{source.snippet}</pre>
                      )}
                    </div>
                  ) : (
                    <div className={styles.hint}>{t("bookReader.clickFactHint", "点击正文中的 📎 引用查看源码")}</div>
                  ))}
                {shownTab === "ai" &&
                  (explanation || selected.loading || selected.error ? (
                    <SelectionExplainPanel
                      quote={explanation?.fields.quote ?? readingSelection}
                      professional={explanation?.fields.professional}
                      plainExplanation={explanation?.fields.plainExplanation}
                      metaphor={explanation?.fields.metaphor}
                      deepDive={explanation?.fields.deepDive}
                      loading={selected.loading}
                      deepExplaining={selected.deepLoading}
                      error={showText(t, selected.error) || undefined}
                      deepExplainError={showText(t, selected.deepError) || undefined}
                      fromCache={explanation?.fromCache}
                      onDeepExplain={explainDeeper}
                      onRegenerate={() => explain(true)}
                      selectionRange={explanation?.fields.selectionRange}
                      onViewSource={source ? () => setSide((state) => ({ ...state, tab: "source" })) : undefined}
                    />
                  ) : (
                    <div className={styles.hint}>{t("bookReader.sideHintAi", "选中正文，AI 会结合源码解释。")}</div>
                  ))}
                {shownTab === "notes" && (
                  <NotesPanel
                    bookPath={bookPath}
                    bookTitle={bookTitle}
                    activeChapterId={current?.id ?? ""}
                    activeChapterTitle={current?.title ?? ""}
                    selectedQuote={notesQuote}
                    onClearSelectedQuote={() => setNotesQuote("")}
                    onLocateQuote={locateQuote}
                  />
                )}
              </div>
            </aside>
          )}
        </div>
      </div>

      <ExportDialog
        isOpen={bookExport.open}
        format={bookExport.format}
        bookTitle={bookTitle}
        onClose={bookExport.closeDialog}
        onExport={bookExport.start}
        exporting={exporting}
        exportMessage={showText(t, bookExport.message)}
        exportError={bookExport.error}
        exportedPath={bookExport.path}
        onOpenFile={(path) => void openExported(path)}
        onOpenFolder={(path) => void openExportedFolder(path)}
      />
      {presenting && current && (
        <Suspense fallback={null}>
        <PresentationMode
          isOpen
          chapterTitle={current.title}
          chapterContent={current.content}
          sourcePath={sourcePath}
          onClose={() => setPresenting(false)}
          onNavigateToCode={(marker) => (onNavigateToCode ? onNavigateToCode(marker) : openCitation(marker))}
        />
        </Suspense>
      )}
    </div>
  );
}
