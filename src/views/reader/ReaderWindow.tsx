import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { BookSummary, FactMarker, LoadedBook } from "../../types";
import { formatInvokeError, isSampleBook, loadBook } from "../../lib/backend";
import { bookSummaryFromLoaded } from "../../lib/sections";
import { onBooksChanged, onReaderNavigate, openCodeWindow, openProjectMapWindow, requestRunFullBook } from "../../lib/windows";
import { ThemeSwitch } from "../../styles/theme";
import { BookReader } from "./BookReader";
import { hasPublishedCopy } from "./publishedCopy";
import styles from "./ReaderWindow.module.css";

export interface ReaderWindowProps {
  bookId: string;
  bookPath: string;
  initialSectionId?: string;
}

function normalized(book: LoadedBook): LoadedBook {
  return { ...book, fullBookContent: book.fullBookContent ?? null, chapters: Array.isArray(book.chapters) ? book.chapters : [] };
}

export function ReaderWindow({ bookId, bookPath, initialSectionId }: ReaderWindowProps) {
  const { t, i18n } = useTranslation();
  const [book, setBook] = useState<LoadedBook | null>(null);
  const [summary, setSummary] = useState<BookSummary | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState("");
  const [banner, setBanner] = useState("");
  const [jumpTarget, setJumpTarget] = useState<string | undefined>(initialSectionId);
  const [resuming, setResuming] = useState(false);
  const [published, setPublished] = useState(false);
  const latest = useRef(0);

  const load = useCallback(
    async (quiet: boolean) => {
      const ticket = ++latest.current;
      setLoadError("");
      if (!quiet) setLoading(true);
      try {
        const loaded = normalized(await loadBook(bookPath));
        if (ticket !== latest.current) return;
        setBook(loaded);
        setSummary(bookSummaryFromLoaded(loaded, bookId));
      } catch (error) {
        if (ticket === latest.current) setLoadError(formatInvokeError(error));
      } finally {
        if (ticket === latest.current && !quiet) setLoading(false);
      }
    },
    [bookId, bookPath],
  );

  useEffect(() => {
    void load(false);
  }, [load]);

  const generating = book?.meta?.status === "generating";
  useEffect(() => {
    if (!generating) return;
    const timer = setInterval(() => void load(true), 3000);
    return () => clearInterval(timer);
  }, [generating, load]);

  useEffect(() => {
    const onFocus = () => void load(true);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "F5" || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "r")) {
        event.preventDefault();
        void load(true);
      }
    };
    window.addEventListener("focus", onFocus);
    window.addEventListener("keydown", onKey);
    const stopBooks = onBooksChanged(() => void load(true));
    const stopNavigate = onReaderNavigate((payload) => setJumpTarget(payload.sectionId), bookId);
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("keydown", onKey);
      stopBooks();
      stopNavigate();
    };
  }, [bookId, load]);

  useEffect(() => {
    if (!isSampleBook(bookPath)) return;
    const reload = () => void load(true);
    i18n.on("languageChanged", reload);
    return () => i18n.off("languageChanged", reload);
  }, [bookPath, i18n, load]);

  const sourcePath = book?.meta?.sourcePath ?? "";
  useEffect(() => {
    let active = true;
    if (!sourcePath) {
      setPublished(false);
      return;
    }
    void hasPublishedCopy(sourcePath, book?.meta?.id ?? bookId).then((exists) => active && setPublished(exists));
    return () => {
      active = false;
    };
  }, [sourcePath, bookId, book?.meta?.id, book?.fullBookContent]);

  useEffect(() => {
    if (summary) document.title = `${summary.title} — Lanternfly`;
  }, [summary]);

  if (loading && !book) return <div className={styles.loading}>{t("readerWindow.loadingBook", "正在加载书籍…")}</div>;
  if (loadError || !book || !summary) {
    return (
      <div className={styles.window}>
        <div className={styles.errorBanner} role="alert" data-testid="reader-load-error">
          {loadError || t("readerWindow.loadFailed", "无法加载书籍。")}
        </div>
      </div>
    );
  }

  const outline = book.outline ?? null;
  const generatingChapter = generating ? outline?.chapters.find((chapter) => chapter.id === book.state?.currentChapterId) : undefined;
  const canResume = !generating && book.chapters.length < (outline?.chapters.length ?? 0);
  const windowOptions = { bookId, sourcePath, bookPath, projectName: summary.projectName };

  const resume = async () => {
    setResuming(true);
    try {
      await requestRunFullBook(summary);
      void load(true);
    } catch (error) {
      setBanner(error instanceof Error && error.message ? error.message : t("readerWindow.triggerFail", "无法启动全书生成，请回到主窗口重试。"));
    } finally {
      setTimeout(() => setResuming(false), 2000);
    }
  };

  const openMap = async () => {
    try {
      await openProjectMapWindow(windowOptions);
    } catch (error) {
      setBanner(error instanceof Error && error.message ? error.message : t("readerWindow.openMapFailed", "无法打开项目地图。"));
    }
  };

  const navigateToCode = (marker: Pick<FactMarker, "path" | "startLine" | "endLine">) =>
    void openCodeWindow({ ...windowOptions, filePath: marker.path, startLine: marker.startLine, endLine: marker.endLine }).catch((error: unknown) =>
      setBanner(formatInvokeError(error)),
    );

  return (
    <div className={styles.window} data-testid="reader-window">
      <header className={styles.header}>
        <div className={styles.heading}>
          <span className={styles.eyebrow}>{t("readerWindow.eyebrow", "独立阅读窗口")}</span>
          <h1 className={styles.title} data-testid="reader-title">
            {summary.title}
          </h1>
        </div>
        <div className={styles.actions}>
          {generating && (
            <span className={styles.badge}>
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
              <button type="button" className={styles.button} title={t("readerWindow.codeWorkspaceTitle", "在源码工作台中对照阅读")} onClick={() => void openCodeWindow(windowOptions).catch((error: unknown) => setBanner(formatInvokeError(error)))}>
                {t("readerWindow.codeWorkspaceBtn", "💻 源码工作台")}
              </button>
            </>
          )}
          {canResume && (
            <button type="button" className={styles.primary} disabled={resuming} title={t("readerWindow.resumeGenTitle", "请主窗口继续生成这本书")} onClick={() => void resume()}>
              {resuming ? t("readerWindow.resumingBtn", "正在启动...") : t("readerWindow.resumeGenBtn", "🚀 继续生成全书")}
            </button>
          )}
          <button type="button" className={styles.button} title={t("readerWindow.refreshTitle", "重新加载书籍内容")} onClick={() => void load(true)}>
            {t("readerWindow.refreshBtn", "↻ 刷新")}
          </button>
          <ThemeSwitch />
        </div>
      </header>
      {banner && (
        <div className={styles.errorBanner} role="alert">
          {banner}
        </div>
      )}
      <BookReader
        bookSummary={summary}
        book={book}
        outline={outline}
        liveRefreshing={generating}
        generatingChapterOrder={generatingChapter?.order}
        onReload={() => void load(true)}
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
