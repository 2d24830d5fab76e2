import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { FactMarker, LoadedBook } from "../../types";
import { backendErrorCode, deleteBook, failureText, isSampleBook } from "../../lib/backend";
import { bookFailureText, damagedBookDeletable, damagedBookRecord, windowOpenFailureText } from "../../components/failureTexts";
import { confirmAction } from "../../lib/shell/dialogs";
import { useWindowTitle } from "../../components/hooks/documentTitle";
import { liveText, showText, type LiveText } from "../../i18n/liveText";
import { isBeingWritten, LIVE_REFRESH_MS } from "../../lib/pipeline/runLiveness";
import { bookRead, bookRunRead, commandKey, incrementalChangesRead } from "../../lib/query";
import { bookSummaryFromLoaded, readerBookTitle } from "../../lib/sections";
import { onReaderNavigate, openCodeWindow, openProjectMapWindow, readerWindowTitle, requestRunFullBook } from "../../lib/windows";
import { ThemeSwitch } from "../../styles/theme";
import { BookReader } from "./BookReader";
import { focusMainWindow } from "./focusMainWindow";
import { hasPublishedCopy } from "./publishedCopy";
import styles from "./ReaderWindow.module.css";

interface ReaderWindowProps {
  bookId: string;
  bookPath: string;
  initialSectionId?: string;
}

function normalized(book: LoadedBook): LoadedBook {
  return { ...book, fullBookContent: book.fullBookContent ?? null, chapters: Array.isArray(book.chapters) ? book.chapters : [] };
}


export function ReaderWindow({ bookId, bookPath, initialSectionId }: ReaderWindowProps) {
  const { t, i18n } = useTranslation();
  const [banner, setBanner] = useState<LiveText>("");
  const [jumpTarget, setJumpTarget] = useState<string | undefined>(initialSectionId);
  const [resuming, setResuming] = useState(false);

  // A book left "generating" is asked whether a live run still holds it; one that a dead run left
  // is not being written, is not reread for ever and is offered to be continued.
  const [statusOfBook, setStatusOfBook] = useState<string | undefined>();
  const runQuery = useQuery({
    ...bookRunRead(bookPath),
    enabled: statusOfBook === "generating" && !isSampleBook(bookPath),
    refetchInterval: (query) => (query.state.data?.live ? LIVE_REFRESH_MS : false),
    refetchOnWindowFocus: "always",
  });
  const run = statusOfBook !== "generating" ? undefined : runQuery.isError ? null : runQuery.data;
  const generating = isBeingWritten(statusOfBook, run);

  // Reread while being written, whenever the window comes to the front, and when the back end
  // announces a write of the book (the cache's invalidation); a language switch rereads the sample
  // book through its key.
  const bookQuery = useQuery({
    ...bookRead(bookPath, i18n.language),
    select: normalized,
    placeholderData: keepPreviousData,
    refetchInterval: generating ? LIVE_REFRESH_MS : false,
    refetchOnWindowFocus: "always",
  });
  const book = bookQuery.data ?? null;
  if (book?.meta?.status !== statusOfBook) setStatusOfBook(book?.meta?.status);
  const loadError = bookQuery.error ? showText(t, bookFailureText(bookQuery.error, i18n.language)) : "";
  // A book deleted or moved away stays gone however often it is reread: the way on is the shelf.
  const bookGone = backendErrorCode(bookQuery.error) === "not_found";
  // A damaged book (a record missing or unreadable) is offered for deletion, as the shelf and the
  // workspace offer it; once deleted it reads as gone, with the way back to the shelf.
  const damagedRecord = damagedBookRecord(bookQuery.error);
  const summary = useMemo(() => (book ? bookSummaryFromLoaded(book, bookId) : null), [book, bookId]);
  const { refetch } = bookQuery;
  const reload = useCallback(() => void refetch(), [refetch]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r")) {
        event.preventDefault();
        reload();
      }
    };
    window.addEventListener("keydown", onKey);
    const stopNavigate = onReaderNavigate((payload) => setJumpTarget(payload.sectionId), bookId);
    return () => {
      window.removeEventListener("keydown", onKey);
      stopNavigate();
    };
  }, [bookId, reload]);

  const sourcePath = book?.meta?.sourcePath ?? "";
  // Every reload of the book (↻, F5, focus, a write of the book, the timer while it is written)
  // asks the change check again: the source may have changed under an open reader. The first load
  // leaves it to the reader, which asks as it opens.
  const queryClient = useQueryClient();
  const loadedAt = bookQuery.dataUpdatedAt;
  const firstLoadAt = useRef(0);
  useEffect(() => {
    if (loadedAt === 0 || sourcePath === "") return;
    if (firstLoadAt.current === 0) firstLoadAt.current = loadedAt;
    if (loadedAt === firstLoadAt.current) return;
    void queryClient.invalidateQueries({ queryKey: incrementalChangesRead(bookPath, sourcePath).queryKey, exact: true });
  }, [bookPath, loadedAt, queryClient, sourcePath]);
  const publishedFor = book?.meta?.id ?? bookId;
  // Asked again when the merged book changes: publishing happens with the merge.
  const publishedQuery = useQuery({
    queryKey: commandKey("read_source_file_command", { sourcePath, publishedCopyOf: publishedFor, merged: book?.fullBookContent?.length ?? 0 }),
    queryFn: () => hasPublishedCopy(sourcePath, publishedFor, i18n.language),
    enabled: sourcePath !== "",
  });
  const published = sourcePath !== "" && publishedQuery.data === true;

  // Called as the reader calls it everywhere: an outline without a title falls back to the metadata's.
  const title = book ? readerBookTitle(book, book.outline, t("bookReader.defaultBookTitle", "源码解读")) : "";
  useWindowTitle(summary ? readerWindowTitle(title) : undefined);

  const deleteDamaged = async () => {
    if (!(await confirmAction(t("bookFailure.confirmDeleteDamaged")))) return;
    try {
      await deleteBook(bookPath);
    } catch (error) {
      // Already gone is what was asked for; anything else is shown.
      if (backendErrorCode(error) !== "not_found") setBanner(failureText(error, i18n.language));
    }
    void refetch();
  };

  if (bookQuery.isPending) return <div className={styles.loading}>{t("readerWindow.loadingBook", "正在加载书籍…")}</div>;
  if (loadError || !book || !summary) {
    return (
      <div className={styles.window}>
        <div className={styles.errorBanner} role="alert" data-testid="reader-load-error">
          {loadError || t("readerWindow.loadFailed", "无法加载书籍。")}
        </div>
        {banner && (
          <div className={styles.errorBanner} role="alert">
            {showText(t, banner)}
          </div>
        )}
        {damagedBookDeletable(damagedRecord) && (
          <button type="button" className={`${styles.button} ${styles.failureAction}`} onClick={() => void deleteDamaged()} data-testid="reader-delete-damaged">
            {t("bookFailure.deleteDamaged")}
          </button>
        )}
        {(bookGone || damagedRecord !== undefined) && (
          <button type="button" className={`${styles.button} ${styles.failureAction}`} onClick={() => void focusMainWindow()} data-testid="reader-back-to-shelf">
            {t("bookFailure.backToShelf")}
          </button>
        )}
      </div>
    );
  }

  const outline = book.outline ?? null;
  const generatingChapter = generating ? outline?.chapters.find((chapter) => chapter.id === book.state?.currentChapterId) : undefined;
  const canResume = !generating && book.chapters.length < (outline?.chapters.length ?? 0);
  const windowOptions = { language: i18n.language, bookId, sourcePath, bookPath, projectName: summary.projectName };

  const resume = async () => {
    setResuming(true);
    try {
      await requestRunFullBook(summary);
    } catch (error) {
      setBanner(error instanceof Error && error.message ? failureText(error, i18n.language) : liveText("readerWindow.triggerFail", "无法启动全书生成，请回到主窗口重试。"));
    } finally {
      setTimeout(() => setResuming(false), 2000);
    }
  };

  const openMap = async () => {
    try {
      await openProjectMapWindow(windowOptions);
    } catch (error) {
      setBanner(windowOpenFailureText(error));
    }
  };

  const navigateToCode = (marker: Pick<FactMarker, "path" | "startLine" | "endLine">) =>
    void openCodeWindow({ ...windowOptions, filePath: marker.path, startLine: marker.startLine, endLine: marker.endLine }).catch((error: unknown) =>
      setBanner(windowOpenFailureText(error)),
    );

  return (
    <div className={styles.window} data-testid="reader-window">
      <header className={styles.header}>
        <div className={styles.heading}>
          <span className={styles.eyebrow}>{t("readerWindow.eyebrow", "独立阅读窗口")}</span>
          <h1 className={styles.title} data-testid="reader-title">
            {title}
          </h1>
        </div>
        <div className={styles.actions}>
          {generating && (
            <span className={styles.badge} data-testid="reader-generating">
              {generatingChapter
                ? t("readerWindow.generatingChapter", { defaultValue: "⚡ 正在生成第 {{order}} 章", order: generatingChapter.order })
                : t("readerWindow.generatingChapter", { defaultValue: "⚡ 正在生成第 {{order}} 章", order: "..." })}
            </span>
          )}
          {sourcePath && (
            <>
              <button type="button" className={styles.button} title={t("readerWindow.projectMapTitle", "打开这本书的项目地图")} onClick={() => void openMap()}>
                {t("readerWindow.projectMapBtn", "🗺 项目地图")}
              </button>
              <button type="button" className={styles.button} title={t("readerWindow.codeWorkspaceTitle", "在源码工作台中对照阅读")} onClick={() => void openCodeWindow(windowOptions).catch((error: unknown) => setBanner(windowOpenFailureText(error)))}>
                {t("readerWindow.codeWorkspaceBtn", "💻 源码工作台")}
              </button>
            </>
          )}
          {canResume && (
            <button type="button" className={styles.primary} data-testid="reader-resume" disabled={resuming} title={t("readerWindow.resumeGenTitle", "请主窗口继续生成这本书")} onClick={() => void resume()}>
              {resuming ? t("readerWindow.resumingBtn", "正在启动...") : t("readerWindow.resumeGenBtn", "🚀 继续生成全书")}
            </button>
          )}
          <button type="button" className={styles.button} title={t("readerWindow.refreshTitle", "重新加载书籍内容")} onClick={reload}>
            {t("readerWindow.refreshBtn", "↻ 刷新")}
          </button>
          <ThemeSwitch />
        </div>
      </header>
      {banner && (
        <div className={styles.errorBanner} role="alert">
          {showText(t, banner)}
        </div>
      )}
      <BookReader
        bookSummary={summary}
        book={book}
        outline={outline}
        liveRefreshing={generating}
        generatingChapterOrder={generatingChapter?.order}
        onReload={reload}
        onNavigateToCode={navigateToCode}
        jumpToSectionId={jumpTarget}
        onJumpToSectionHandled={() => setJumpTarget(undefined)}
        published={published}
      />
    </div>
  );
}

/** The reader window as the page shows it for `?view=reader`. */
export function ReaderWindowPage({ params }: { params: ReaderWindowProps & { sectionId?: string } }) {
  return <ReaderWindow bookId={params.bookId} bookPath={params.bookPath} initialSectionId={params.sectionId} />;
}
