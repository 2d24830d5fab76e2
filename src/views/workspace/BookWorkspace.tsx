import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { bookStatusLabel } from "../../components/bookStatus";
import { BOOK_BUSY_TEXT, actionFailureText, bookFailureText, bookRunFailureText, damagedBookDeletable, damagedBookRecord, windowOpenFailureText } from "../../components/failureTexts";
import { ChapterPreview, useModelKeyCheck } from "../../components";
import { useBookPipeline } from "../../components/pipeline/BookPipelineProvider";
import { failureText } from "../../lib/backendClient";
import { estimateOutline, formatEstimateLine } from "../../lib/generation/estimate";
import { targetWordCount } from "../../lib/generation/settings";
import { isAbortError, isChapterWritten, normalizeGenerationState, pendingChapters, summarizeFactValidation } from "../../lib/pipeline";
import { bookProjectMapRead, bookRead, incrementalChangesRead } from "../../lib/query";
import { trackEvent } from "../../lib/reporting";
import { openCodeWindow, openProjectMapWindow, openReaderWindow } from "../../lib/windows/openers";
import type { BookSummary, IncrementalChangeReport, LoadedBook, OutlineChapter, ProjectMap } from "../../types";
import { GenerationProgressPanel } from "./GenerationProgressPanel";
import { GenerationSettingsCallout } from "./GenerationSettingsCallout";
import { IncrementalUpdateDialog } from "./IncrementalUpdateDialog";
import { SavedChapterPreview } from "./SavedChapterPreview";
import { useSingleChapter } from "./useSingleChapter";
import styles from "./workspace.module.css";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

type WorkspaceTab = "generate" | "learning" | "code";

/** What the workspace hands to the views other areas provide for its learning and code tabs. */
export interface WorkspaceSlotContext {
  book: LoadedBook;
  summary: BookSummary;
  projectMap: ProjectMap | null;
  projectMapLoading: boolean;
  codeTarget: { filePath: string; startLine?: number; endLine?: number } | null;
  goToCode: (target: { filePath: string; startLine?: number; endLine?: number }) => void;
  goToLearning: () => void;
}

interface BookWorkspaceProps {
  bookSummary: BookSummary;
  onBackToProject?: () => void;
  onBackToHome: () => void;
  /** Deletes the book (after the user confirms): offered when the book is damaged. */
  onDeleteBook?: () => void;
  renderLearningPath?: (context: WorkspaceSlotContext) => ReactNode;
  renderCodeWorkspace?: (context: WorkspaceSlotContext) => ReactNode;
  renderSearchPalette?: (context: WorkspaceSlotContext & { open: boolean; onClose: () => void }) => ReactNode;
}

/**
 * The status label of an outline chapter in the workspace's chapter list. `written` is the runs'
 * own rule (`isChapterWritten`): the outline says "completed" once any text was saved, but a text
 * too short to count stays pending for the run, so it reads as pending here too.
 */
export function chapterStatusLabel(t: (key: string, fallback: string) => string, status: string | undefined, flags: { current: boolean; written: boolean }): string {
  if (flags.current) return t("common.status.generating", "生成中");
  if (flags.written) return t("common.status.completed", "已完成");
  switch (status) {
    case "generating":
      return t("common.status.generating", "生成中");
    case "failed":
      return t("common.status.failed", "失败");
    case "completed":
    case "pending":
    case undefined:
    case "":
      return t("common.status.pending", "待生成");
    default:
      return status;
  }
}

function normalizedBook(book: LoadedBook): LoadedBook {
  return { ...book, state: normalizeGenerationState(book.state, book.meta.id), fullBookContent: book.fullBookContent ?? null };
}

export function BookWorkspace({ bookSummary, onBackToProject, onBackToHome, onDeleteBook, renderLearningPath, renderCodeWorkspace, renderSearchPalette }: BookWorkspaceProps) {
  const { t, i18n } = useTranslation();
  const checkModelKey = useModelKeyCheck();
  const pipeline = useBookPipeline();
  const single = useSingleChapter();
  const { writing, saving, unsaved } = single;
  const [error, setError] = useState<LiveText | null>(null);
  // The run to start again when another window held the book; offered only beside that refusal.
  const [busyRetry, setBusyRetry] = useState<(() => void) | null>(null);
  const [success, setSuccessText] = useState<LiveText | null>(null);
  // A written chapter whose citations do not all hold is reported as a warning, not a success.
  const [warning, setWarning] = useState<LiveText | null>(null);
  const setSuccess = useCallback((text: LiveText | null) => {
    setSuccessText(text);
    setWarning(null);
  }, []);
  const [tab, setTab] = useState<WorkspaceTab>("generate");
  const [codeTarget, setCodeTarget] = useState<WorkspaceSlotContext["codeTarget"]>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [report, setReport] = useState<IncrementalChangeReport | null>(null);
  const [checking, setChecking] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [chosenIds, setChosenIds] = useState<string[]>([]);
  const running = pipeline.isRunningForBook(bookSummary.id);
  const progress = running ? pipeline.activeRun?.progress ?? null : null;

  // The book, read again every few seconds while a run writes it, and whenever the back end
  // announces a write of it (a saved chapter, a run's end). The sample book follows the interface language through its key.
  const queryClient = useQueryClient();
  const bookQuery = useQuery({
    ...bookRead(bookSummary.bookPath, i18n.language),
    select: normalizedBook,
    placeholderData: keepPreviousData,
    refetchInterval: running ? 3000 : false,
  });
  const book = bookQuery.data ?? null;
  const loading = bookQuery.isPending;
  const loadFailure = bookQuery.error && !bookQuery.data ? bookFailureText(bookQuery.error, i18n.language) : null;
  const damagedRecord = bookQuery.error && !bookQuery.data ? damagedBookRecord(bookQuery.error) : undefined;

  // The book's map, read again whenever another tab is shown (it may have been made meanwhile).
  const mapQuery = useQuery(bookProjectMapRead(bookSummary.bookPath, i18n.language));
  const projectMap = mapQuery.data ?? null;
  const projectMapLoading = mapQuery.isFetching;
  const { refetch: refetchMap } = mapQuery;
  const mapReadFor = useRef(tab);
  useEffect(() => {
    if (mapReadFor.current === tab) return;
    mapReadFor.current = tab;
    void refetchMap();
  }, [refetchMap, tab]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "k") {
        event.preventDefault();
        setPaletteOpen((open) => !open);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const outline = book?.outline;
  const pending = useMemo(() => (book && outline ? pendingChapters(outline, book) : []), [book, outline]);
  const nextChapter: OutlineChapter | undefined = pending[0];
  const complete = book?.meta.status === "completed" && !nextChapter;
  const hasContent = Boolean(book && (book.chapters.length > 0 || book.fullBookContent));
  const depth = book?.meta.depthMode || "standard";
  const strategy = book?.meta.tokenStrategy || "unlimited";
  const sourcePath = book?.meta.sourcePath || bookSummary.sourcePath;

  const requireKey = async (): Promise<boolean> => {
    const refusal = await checkModelKey("chapter");
    if (refusal) setError(refusal);
    return refusal === null;
  };

  const writeSingle = async () => {
    if (!book || !outline || !nextChapter) return;
    setError(null);
    setSuccess(null);
    const outcome = await single.store.write({ bookId: bookSummary.id, book, chapter: nextChapter, sourcePath, depthMode: depth, tokenStrategy: strategy }, requireKey);
    if (outcome.kind === "written") {
      const summary = summarizeFactValidation(outcome.chapter.factValidation);
      if (outcome.chapter.factValidation.invalid.length > 0) setWarning(summary);
      else setSuccess(summary);
    }
    else if (outcome.kind === "failed") setError(actionFailureText(outcome.cause, i18n.language));
  };

  const saveUnsaved = async () => {
    const outcome = await single.store.save(bookSummary.bookPath, bookSummary.id, async (saved) => {
      setSuccess(liveText("bookWorkspace.chapterSaved", { defaultValue: "第 {{order}} 章已保存。", order: saved.order }));
    });
    if (outcome.kind === "failed") setError(bookRunFailureText(outcome.cause, i18n.language));
  };

  const runFull = async () => {
    setError(null);
    setSuccess(null);
    single.store.discard();
    if (!(await requireKey())) return;
    try {
      await pipeline.runFullBook(bookSummary);
    } catch (cause) {
      if (isAbortError(cause)) {
        setSuccess(liveText("bookWorkspace.canceledSavedKept", "已取消全书生成，已完成章节已保留。"));
      } else {
        setError(bookRunFailureText(cause, i18n.language));
        setBusyRetry(() => () => void runFull());
      }
    }
  };

  const checkIncremental = async () => {
    if (!sourcePath || !bookSummary.bookPath) {
      setError(liveText("bookWorkspace.missingPathsForDiff", "缺少源码路径或书籍路径，无法进行增量检测。"));
      return;
    }
    setError(null);
    setSuccess(null);
    setChecking(true);
    try {
      const answer = await queryClient.fetchQuery({ ...incrementalChangesRead(bookSummary.bookPath, sourcePath), staleTime: 0 });
      setReport(answer);
      setChosenIds(answer.affectedChapterIds);
      setDialogOpen(true);
    } catch (cause) {
      setError(failureText(cause, i18n.language));
    } finally {
      setChecking(false);
    }
  };

  // "Regenerate everything" rewrites every outline chapter through the incremental run, which keeps
  // each old text until its replacement is saved; a plain full run would only fill in the gaps.
  const regenerateAll = () => {
    if (!report || !outline) return;
    void runIncremental(outline.chapters.map((chapter) => chapter.id));
  };

  const runIncremental = async (ids: string[] = chosenIds) => {
    if (!report) return;
    setDialogOpen(false);
    if (ids.length === 0) {
      setSuccess(liveText("bookWorkspace.noChaptersSelectedForDiff", "未选择任何需要增量更新的章节。"));
      return;
    }
    setError(null);
    setSuccess(null);
    single.store.discard();
    if (!(await requireKey())) return;
    const count = ids.length;
    try {
      await pipeline.runIncremental(bookSummary, ids, report.newSourceHash);
      setSuccess(liveText("bookWorkspace.incrementalSuccess", { defaultValue: "⚡ 增量更新成功完成！已更新并润色 {{count}} 个受影响章节。", count }));
    } catch (cause) {
      if (isAbortError(cause)) {
        setSuccess(liveText("bookWorkspace.incrementalCanceled", "增量更新已取消。"));
      } else {
        setError(bookRunFailureText(cause, i18n.language));
        setBusyRetry(() => () => void runIncremental(ids));
      }
    }
  };

  const openReader = (sectionId?: string) => {
    trackEvent("reader_window_open", { bookId: bookSummary.id, title: bookSummary.title, topic: bookSummary.topic || "" });
    openReaderWindow(bookSummary, sectionId ? { sectionId } : {}).catch((cause: unknown) => setError(windowOpenFailureText(cause)));
  };
  const openCode = () => {
    trackEvent("code_window_open", { bookId: bookSummary.id, projectName: bookSummary.projectName });
    openCodeWindow({ language: i18n.language, bookId: bookSummary.id, sourcePath, bookPath: bookSummary.bookPath, projectName: bookSummary.projectName }).catch((cause: unknown) => setError(windowOpenFailureText(cause)));
  };
  const openMap = () => {
    trackEvent("project_map_window_open", { bookId: bookSummary.id, projectName: bookSummary.projectName });
    openProjectMapWindow({ language: i18n.language, bookId: bookSummary.id, sourcePath, bookPath: bookSummary.bookPath, projectName: bookSummary.projectName }).catch((cause: unknown) => setError(windowOpenFailureText(cause)));
  };

  if (loading && !book) return <p className="muted">{t("bookWorkspace.loadingBook", "加载书籍...")}</p>;
  if (!book || !outline) {
    return (
      <div className={styles.page}>
        <div className="error-banner" role="alert" data-testid="workspace-load-error">
          {showText(t, error ?? loadFailure) || t("bookWorkspace.loadFailed", "无法加载书籍。")}
        </div>
        {damagedBookDeletable(damagedRecord) && onDeleteBook && (
          <button type="button" className="secondary-button" onClick={onDeleteBook} data-testid="workspace-delete-damaged">
            {t("bookFailure.deleteDamaged")}
          </button>
        )}
        <button type="button" className="secondary-button" onClick={onBackToHome}>
          {t("common.backToHome", "返回首页")}
        </button>
      </div>
    );
  }

  const slotContext: WorkspaceSlotContext = {
    book,
    summary: bookSummary,
    projectMap,
    projectMapLoading,
    codeTarget,
    goToCode: (target) => {
      setCodeTarget(target);
      setTab("code");
    },
    goToLearning: () => setTab("learning"),
  };
  const busyHere = running || writing || saving;
  const words = targetWordCount(depth, strategy) ?? "";
  const writtenCount = outline.chapters.length - pending.length;
  const lastWritten = [...book.chapters].filter((chapter) => chapter.content.trim() !== "").sort((a, b) => b.order - a.order)[0];
  const estimate = formatEstimateLine(outline.estimatedDurationMinutes !== undefined ? outline : estimateOutline(outline, depth, strategy), depth, strategy, i18n.language);

  return (
    <div className={`book-workspace ${styles.page}`} data-testid="book-workspace">
      <header className={styles.header}>
        <div>
          <span className={styles.eyebrow}>
            {t("bookWorkspace.eyebrow", "书籍工作区")}
            {bookSummary.topic && (
              <span className="badge">
                🎯 {t("bookWorkspace.topicBookTitle", "主题专著")}: {bookSummary.topic}
              </span>
            )}
          </span>
          <h2 className={styles.title} data-testid="workspace-title">
            {outline.bookTitle}
          </h2>
          <code className={`muted ${styles.bookPath}`}>{bookSummary.bookPath}</code>
        </div>
        <div className={styles.headerActions}>
          <div className={styles.tabs} role="tablist">
            <button type="button" role="tab" aria-selected={tab === "generate"} className={tab === "generate" ? styles.tabActive : ""} onClick={() => setTab("generate")}>
              {t("bookWorkspace.tabGenerate", "生成")}
            </button>
            {renderLearningPath && (
              <button type="button" role="tab" aria-selected={tab === "learning"} className={tab === "learning" ? styles.tabActive : ""} onClick={() => setTab("learning")}>
                🎓 {t("bookWorkspace.tabLearningPath", "学习路径")}
              </button>
            )}
            {renderCodeWorkspace && (
              <button type="button" role="tab" aria-selected={tab === "code"} className={tab === "code" ? styles.tabActive : ""} onClick={() => setTab("code")}>
                💻 {t("bookWorkspace.tabCodeBrowse", "源码浏览")}
              </button>
            )}
          </div>
          {renderSearchPalette && (
            <button type="button" className="secondary-button compact" onClick={() => setPaletteOpen(true)}>
              🔍 {t("bookWorkspace.searchBtn", "检索 (Ctrl+K)")}
            </button>
          )}
          <button type="button" className="secondary-button compact" disabled={!sourcePath} onClick={openMap}>
            {t("bookWorkspace.projectMapBtn", "新窗口项目地图")}
          </button>
          <button type="button" className="secondary-button compact" disabled={!sourcePath} onClick={openCode}>
            {t("codeViewer.openInNewWindow", "源码窗口")}
          </button>
          <button type="button" className="secondary-button compact" disabled={!hasContent} onClick={() => openReader()}>
            {t("bookWorkspace.openInNewWindow", "新窗口阅读")}
          </button>
          {onBackToProject && (
            <button type="button" className="secondary-button compact" onClick={onBackToProject}>
              {t("bookWorkspace.backToProject", "返回项目")}
            </button>
          )}
          <button type="button" className="secondary-button compact" onClick={onBackToHome}>
            {t("common.backToHome", "返回首页")}
          </button>
        </div>
      </header>
      {error && (
        <div className="error-banner" role="alert" data-testid="workspace-error">
          {showText(t, error)}
          {error === BOOK_BUSY_TEXT && busyRetry && (
            <>
              {" "}
              <button type="button" className="secondary-button compact" onClick={busyRetry} data-testid="workspace-busy-retry">
                {t("common.retry", "重试")}
              </button>
            </>
          )}
        </div>
      )}
      {success && (
        <div className="success-banner" role="status" data-testid="workspace-success">
          {showText(t, success)}
        </div>
      )}
      {warning && (
        <div className="warning-banner" role="status" data-testid="workspace-warning">
          {showText(t, warning)}
        </div>
      )}

      {tab === "learning" && renderLearningPath?.(slotContext)}
      {tab === "code" && renderCodeWorkspace?.(slotContext)}
      {tab === "generate" && (
        <div className={styles.generate}>
          {pending.length > 0 && !running && !complete && writtenCount > 0 && (
            <div className="success-banner" data-testid="resumption-notice">
              {t("bookWorkspace.resumptionNotice", {
                defaultValue: "检测到未完成的全书生成（已完成 {{completed}} / {{total}} 章），可继续生成全书。",
                completed: writtenCount,
                total: outline.chapters.length,
                order: nextChapter?.order,
              })}
            </div>
          )}
          <GenerationProgressPanel
            progress={progress ? { ...progress, totalCount: progress.totalCount, completedCount: progress.completedCount } : null}
            running={running}
            onCancel={pipeline.cancel}
            depthHint={running ? t("bookWorkspace.depthModeNotice", { defaultValue: "深度模式：每章约 {{words}} 字，深度越高单章越慢", words, depth: words }) : undefined}
          />
          <GenerationSettingsCallout
            depthMode={depth}
            readerProfile={book.meta.readerProfile || "experienced"}
            bookLanguage={book.meta.bookLanguage || "zh-CN"}
            tokenStrategy={strategy}
            estimateLine={estimate}
            locked
          />
          <section className={styles.chapters}>
            <div className={styles.chaptersHead}>
              <div>
                <span className={styles.eyebrow}>{t("bookWorkspace.chapterProgressTitle", "章节进度")}</span>
                <h3 data-testid="chapter-progress-count">
                  {t("bookWorkspace.completedCount", { defaultValue: "已完成 {{completed}} / {{total}} 章", completed: writtenCount, total: outline.chapters.length })}
                </h3>
              </div>
              {complete && <span className="badge status-done">{bookStatusLabel(t, "completed")}</span>}
            </div>
            <ol className={styles.chapterRows}>
              {outline.chapters.map((chapter) => {
                const current = running && progress?.currentChapterOrder === chapter.order;
                const written = isChapterWritten(chapter, book.chapters);
                return (
                  <li key={chapter.id} className={`${styles.chapterRow} ${current ? "chapter-current" : ""}`} data-chapter-id={chapter.id} data-written={written ? "true" : "false"}>
                    <span>{t("bookWorkspace.chapterOrder", { defaultValue: "第 {{order}} 章 · {{title}}", order: chapter.order, title: chapter.title })}{t("bookWorkspace.chapterOrder").includes("{{title}}") ? "" : ` · ${chapter.title}`}</span>
                    <span className={`badge ${written ? "status-done" : ""}`}>{chapterStatusLabel(t, chapter.status, { current, written })}</span>
                  </li>
                );
              })}
            </ol>
            <div className={styles.actions}>
              {complete ? (
                <p className="muted">{t("bookWorkspace.fullBookDoneTip", "全书已完成，可在独立阅读窗口查看完整内容。")}</p>
              ) : (
                <>
                  <button type="button" className="primary-button" disabled={busyHere || !nextChapter} onClick={() => void runFull()} data-testid="run-full">
                    {running ? t("bookWorkspace.generatingFull", "全书生成中...") : pending.length > 0 && writtenCount > 0 ? t("bookWorkspace.continueFull", "继续生成全书") : t("bookWorkspace.generateFull", "一键生成全书")}
                  </button>
                  {nextChapter && (
                    <button type="button" className="secondary-button" disabled={busyHere} onClick={() => void writeSingle()} data-testid="write-single">
                      {writing
                        ? t("bookWorkspace.generatingChapter", { defaultValue: "正在生成第 {{order}} 章...", order: nextChapter.order })
                        : t("bookWorkspace.generateSingleChapter", { defaultValue: "仅生成第 {{order}} 章", order: nextChapter.order })}
                    </button>
                  )}
                </>
              )}
              <IncrementalButton busy={busyHere || checking || !sourcePath} checking={checking} onClick={() => void checkIncremental()} />
              {(complete || hasContent) && (
                <button type="button" className="secondary-button" onClick={() => openReader()}>
                  {t("bookWorkspace.openInNewWindow", "新窗口阅读")}
                </button>
              )}
              {renderLearningPath && (
                <button type="button" className="secondary-button" onClick={() => setTab("learning")}>
                  🎓 {t("bookWorkspace.guidedLearningPath", "引导式学习路径")}
                </button>
              )}
            </div>
          </section>
          {unsaved ? (
            <section className={styles.preview}>
              <div className="chapter-unsaved-banner warning-banner" data-testid="unsaved-chapter">
                {t("bookWorkspace.draftPreviewNotice", {
                  defaultValue: "第 {{order}} 章已生成预览，尚未写入磁盘。全书 Pipeline 会自动保存；单章模式请点击「保存本章」，否则离开页面会丢失。",
                  order: unsaved.order,
                })}
              </div>
              <ChapterPreview sourcePath={sourcePath} chapter={unsaved} />
              <div className={styles.actions}>
                <button type="button" className="primary-button" disabled={saving} onClick={() => void saveUnsaved()} data-testid="save-chapter">
                  {saving ? t("common.save", "保存") : t("bookWorkspace.saveChapter", "保存本章")}
                </button>
                <button type="button" className="secondary-button" disabled={saving} onClick={single.store.discard}>
                  {t("bookWorkspace.discard", "放弃")}
                </button>
              </div>
            </section>
          ) : (
            !running &&
            lastWritten && (
              <section className={styles.preview} data-testid="last-chapter">
                <SavedChapterPreview sourcePath={sourcePath} chapter={lastWritten} />
              </section>
            )
          )}
        </div>
      )}
      {renderSearchPalette?.({ ...slotContext, open: paletteOpen, onClose: () => setPaletteOpen(false) })}
      {dialogOpen && report && (
        <IncrementalUpdateDialog
          report={report}
          chosenIds={chosenIds}
          onChosenIdsChange={setChosenIds}
          onClose={() => setDialogOpen(false)}
          onRunIncremental={() => void runIncremental()}
          onRunFull={regenerateAll}
        />
      )}
    </div>
  );
}

function IncrementalButton({ busy, checking, onClick }: { busy: boolean; checking: boolean; onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <button type="button" className="secondary-button" title={t("bookWorkspace.incrementalDiffTitle", "")} disabled={busy} onClick={onClick} data-testid="incremental-check">
      {checking ? t("bookWorkspace.detectingDiff", "检测代码变更中...") : t("bookWorkspace.incrementalDiffBtn", "⚡ 增量更新检测")}
    </button>
  );
}
