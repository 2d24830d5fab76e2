// The main window's controller: the open project, the book list, the active book and the view.
// Each view area renders its part; this module owns the flows between them.

import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  accountGetState,
  deleteBook,
  formatInvokeError,
  getApiKeyStatus,
  getSampleBookContent,
  listBooks,
  loadProjectMapForSource,
  sampleBookSummary,
  scanProject,
} from "../lib/backendClient";
import { DEFAULT_GENERATION_SETTINGS, type BookLanguage, type DepthMode, type ReaderProfile, type TokenStrategy } from "../lib/generation/settings";
import { booksOfProject, recordRecentProject } from "../lib/projects";
import { useCommandQuery } from "../lib/query";
import { useBookPipeline } from "../components/pipeline/BookPipelineProvider";
import { confirmAction, pickFolder } from "../lib/shell/dialogs";
import { readOnboardingCompleted, readRecentProjects, writeOnboardingCompleted } from "../lib/storage/preferences";
import { notifyBooksChanged, onAccountChanged, onOpenSettings, type SettingsTab } from "../lib/windows/events";
import type { BookSummary, ProjectMap, ProjectScanResult, RecentProject } from "../types";
import { DataDirectoryReminder, HomePage, OnboardingModal, OpenProjectButton, OpenProjectDialog } from "../views/home";
import { NavigationShell, StatusBanners, type MainView } from "../views/main";
import { BookShelf } from "../views/shelf";
import { bookLanguageForInterface } from "./bookLanguage";
import { createProjectTickets } from "./latestProject";

const SettingsArea = lazy(() => import("./SettingsArea").then((module) => ({ default: module.SettingsArea })));
const StartupUpdateCheck = lazy(() => import("../views/account").then((module) => ({ default: module.StartupUpdateCheck })));

/** Joins a scan warning (or an earlier notice) and a later notice with one space. */
function joinNotices(first: string | null | undefined, second: string): string {
  return first ? `${first} ${second}` : second;
}

export function MainApp() {
  const { t, i18n } = useTranslation();
  const [view, setView] = useState<MainView>("home");
  const [scan, setScan] = useState<ProjectScanResult | null>(null);
  const [activeBook, setActiveBook] = useState<BookSummary | null>(null);
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [depthMode, setDepthMode] = useState<DepthMode>(DEFAULT_GENERATION_SETTINGS.depthMode);
  const [readerProfile, setReaderProfile] = useState<ReaderProfile>(DEFAULT_GENERATION_SETTINGS.readerProfile);
  const [tokenStrategy, setTokenStrategy] = useState<TokenStrategy>(DEFAULT_GENERATION_SETTINGS.tokenStrategy);
  const [bookLanguage, setBookLanguage] = useState<BookLanguage>(() => bookLanguageForInterface(i18n.language || ""));
  const [settingsTab, setSettingsTab] = useState<SettingsTab>("model");
  const [projectMap, setProjectMap] = useState<ProjectMap | null>(null);
  const [recentProjects, setRecentProjects] = useState<RecentProject[]>(readRecentProjects);
  const [onboardingOpen, setOnboardingOpen] = useState(() => !readOnboardingCompleted());
  const [dialogOpen, setDialogOpen] = useState(false);
  const [signedIn, setSignedIn] = useState(false);
  const tickets = useRef(createProjectTickets());
  const pipeline = useBookPipeline();
  const run = pipeline.activeRun;
  const cancelRun = useCallback(() => {
    void confirmAction(t("pipeline.cancelConfirm", "确定取消生成？已完成的章节会保留。")).then((confirmed) => {
      if (confirmed) pipeline.cancel();
    });
  }, [pipeline, t]);

  const booksQuery = useCommandQuery("list_books_command", {}, () => listBooks());
  const books = booksQuery.data ?? [];
  const reloadBooks = useCallback(() => booksQuery.refetch().then((result) => result.data ?? []), [booksQuery]);

  // The next book follows the interface language.
  useEffect(() => {
    const onChange = (language: string) => {
      if (language) setBookLanguage(bookLanguageForInterface(language));
    };
    i18n.on("languageChanged", onChange);
    return () => i18n.off("languageChanged", onChange);
  }, [i18n]);

  const readAccount = useCallback(() => {
    accountGetState().then(
      (state) => setSignedIn(Boolean(state?.loggedIn)),
      () => undefined,
    );
  }, []);
  useEffect(readAccount, [view, readAccount]);
  useEffect(() => onAccountChanged(readAccount), [readAccount]);

  const openSettings = useCallback((tab: SettingsTab) => {
    setSettingsTab(tab);
    setView("settings");
  }, []);
  useEffect(() => onOpenSettings((payload) => openSettings(payload.tab)), [openSettings]);

  const openProject = useCallback(
    async (path: string) => {
      const ticket = tickets.current.next();
      setScanning(true);
      setError(null);
      setNotice(null);
      try {
        const result = await scanProject(path, DEFAULT_GENERATION_SETTINGS.excludedPaths);
        if (!tickets.current.isCurrent(ticket)) return;
        setRecentProjects(recordRecentProject(result.sourcePath, result.projectName));
        const allBooks = await reloadBooks();
        const storedMap = await loadProjectMapForSource(result.sourcePath).catch(() => null);
        if (!tickets.current.isCurrent(ticket)) return;
        setProjectMap(storedMap);
        setScan(result);
        setActiveBook(null);
        setView("project");
        const scanWarning = result.scanWarning || null;
        if (scanWarning) setNotice(scanWarning);
        const hasBooks = booksOfProject(allBooks, result.sourcePath).length > 0;
        setTimeout(() => {
          void (async () => {
            const status = await getApiKeyStatus().catch(() => ({ configured: false }));
            if (!tickets.current.isCurrent(ticket)) return;
            if (!status.configured) {
              setNotice(
                joinNotices(
                  scanWarning,
                  hasBooks
                    ? t("app.existingBooksDirect", { defaultValue: "这个项目已有书籍，可直接阅读。", count: booksOfProject(allBooks, result.sourcePath).length })
                    : t("app.scanDoneConfigKey", "扫描完成。配置 API Key 后即可生成项目地图和书籍。"),
                ),
              );
            }
          })();
        }, 200);
      } catch (cause) {
        if (tickets.current.isCurrent(ticket)) setError(formatInvokeError(cause));
      } finally {
        if (tickets.current.isCurrent(ticket)) setScanning(false);
      }
    },
    [reloadBooks, t],
  );

  const pickAndOpenProject = useCallback(async () => {
    try {
      const chosen = await pickFolder(t("openProject.selectFolderDialog", "选择项目根目录"));
      if (chosen) void openProject(chosen);
    } catch {
      setDialogOpen(true);
    }
  }, [openProject, t]);

  const openSample = useCallback(() => {
    setOnboardingOpen(false);
    writeOnboardingCompleted();
    tickets.current.invalidate();
    setScan(getSampleBookContent(i18n.language).scanResult);
    setProjectMap(getSampleBookContent(i18n.language).projectMap);
    setActiveBook(sampleBookSummary());
    setView("project");
  }, [i18n.language]);

  const openBook = useCallback((book: BookSummary) => {
    setActiveBook(book);
    setView("book");
    setError(null);
    setNotice(null);
  }, []);

  const closeProject = useCallback(() => {
    tickets.current.invalidate();
    setScan(null);
    setActiveBook(null);
    setProjectMap(null);
    setView("home");
  }, []);

  const removeBook = useCallback(
    async (book: BookSummary) => {
      const question = t("app.confirmDeleteBook", { defaultValue: "确定删除「{{title}}」？", title: book.title });
      if (!(await confirmAction(question))) return;
      try {
        await deleteBook(book.bookPath);
        if (activeBook?.id === book.id) {
          setActiveBook(null);
          setView(scan ? "project" : "home");
        }
        notifyBooksChanged();
        setNotice(t("app.bookDeleted", { defaultValue: "已删除书籍「{{title}}」。", title: book.title }));
      } catch (cause) {
        setError(formatInvokeError(cause));
      }
    },
    [activeBook, scan, t],
  );

  const projectBooks = scan ? booksOfProject(books, scan.sourcePath) : [];
  void projectBooks;
  void projectMap;
  void [depthMode, setDepthMode, readerProfile, setReaderProfile, tokenStrategy, setTokenStrategy, bookLanguage];

  return (
    <NavigationShell
      currentView={view}
      navigate={setView}
      signedIn={signedIn}
      accountStatus={signedIn ? t("app.statusLoggedIn", "已登录") : t("app.statusNotLoggedIn", "未登录")}
      activeRun={
        run && {
          kind: run.kind,
          bookTitle: run.bookSummary.title,
          ...(run.progress && {
            progress: {
              completed: run.progress.completedCount,
              total: run.progress.totalCount,
              phase: run.progress.phase,
              ...(run.progress.currentChapterOrder !== undefined && {
                currentChapter: { order: run.progress.currentChapterOrder, title: run.progress.currentChapterTitle ?? "" },
              }),
            },
          }),
        }
      }
      onCancelRun={cancelRun}
    >
      {view === "home" && (
        <>
          <DataDirectoryReminder onOpenSettings={() => openSettings("storage")} />
          <StatusBanners error={error} notice={notice} />
          <BookShelf books={books} onSelect={openBook} onDelete={(book) => void removeBook(book)} />
          <HomePage
            onOpenFolder={() => void pickAndOpenProject()}
            scanning={scanning}
            recentProjects={recentProjects}
            onSelectRecent={(path) => void openProject(path)}
            onOpenSettings={() => openSettings("model")}
            onOpenClone={() => setDialogOpen(true)}
            onOpenSample={openSample}
          />
        </>
      )}
      {view === "project" && scan && (
        <>
          <StatusBanners error={error} notice={notice} />
          {scanning && <div className="warning-banner">{t("project.scanningHint", "大型项目可能需要几十秒。")}</div>}
          <div className="project-header-card">
            <h2>{scan.projectName}</h2>
            <code>{scan.sourcePath}</code>
            <button type="button" className="secondary-button" onClick={closeProject}>
              {t("workbench.openOtherProject", "打开其他项目")}
            </button>
          </div>
        </>
      )}
      {view === "project" && !scan && (
        <>
          <DataDirectoryReminder onOpenSettings={() => openSettings("storage")} />
          <div className="project-empty-card">
            <div aria-hidden="true">📁</div>
            <h2>{t("project.emptyTitle", "还没有打开项目")}</h2>
            <p className="muted">{t("project.emptyDesc", "")}</p>
            <OpenProjectButton onClick={() => setDialogOpen(true)} />
            <button type="button" className="secondary-button" onClick={() => setView("home")}>
              {t("common.backToHome", "返回首页")}
            </button>
          </div>
        </>
      )}
      {view === "settings" && (
        <Suspense fallback={null}>
          <SettingsArea initialTab={settingsTab} onAccountState={(state) => setSignedIn(state.loggedIn)} />
        </Suspense>
      )}
      <Suspense fallback={null}>
        <StartupUpdateCheck />
      </Suspense>
      <OnboardingModal
        open={onboardingOpen}
        onClose={() => setOnboardingOpen(false)}
        onOpenSettings={() => openSettings("model")}
        onOpenProjectDialog={() => void pickAndOpenProject()}
        onOpenSampleBook={openSample}
      />
      <OpenProjectDialog open={dialogOpen} onClose={() => setDialogOpen(false)} onProjectSelected={(path) => void openProject(path)} disabled={scanning} />
    </NavigationShell>
  );
}
