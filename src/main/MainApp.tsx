// The main window's controller: the open project, the book list, the active book and the view.
// Each view area renders its part; this module owns the flows between them.

import { useQuery } from "@tanstack/react-query";
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { BackendError, backendErrorCode, deleteBook, failureText } from "../lib/backendClient";
import { BOOK_MISSING_TEXT, windowOpenFailureText } from "../components/failureTexts";
import { useWindowTitle } from "../components/hooks/documentTitle";
import { useModelKeyCheck } from "../components/hooks/useApiKeyStatus";
import { useBookPipeline } from "../components/pipeline/BookPipelineProvider";
import { formatLlmError } from "../lib/ai/errors";
import { modelFailureText } from "../lib/ai/modelKey";
import { useOutlineDraft } from "./useOutlineDraft";
import { planProjectBook, planTopicBook, saveDraftBook, type PlanSettings } from "./outlinePlans";
import { DEFAULT_GENERATION_SETTINGS, isBookLanguage, type BookLanguage, type DepthMode, type ReaderProfile, type TokenStrategy } from "../lib/generation/settings";
import type { DraftBook } from "../lib/pipeline";
import { whenIdle } from "../lib/idle";
import { trackEvent } from "../lib/reporting";
import { booksOfProject } from "../lib/projects";
import { accountStateRead, bookListRead, unreadableBooksRead } from "../lib/query";
import { confirmAction, pickFolder } from "../lib/shell/dialogs";
import { readOnboardingCompleted, readRecentProjects, writeOnboardingCompleted } from "../lib/storage/preferences";
import { onOpenSettings, requestRunFullBook, type SettingsTab } from "../lib/windows/events";
import { openProjectMapWindow } from "../lib/windows/openers";
import { projectMapWindowIdForSource } from "../lib/windows/labels";
import type { BookSummary, ProjectMap, ProjectScanResult, RecentProject } from "../types";
import { DataDirectoryReminder, HomePage, OnboardingModal, OpenProjectButton } from "../views/home";
import { NavigationShell, StatusBanners, type MainView, type ShellRun } from "../views/main";
import { BookShelf } from "../views/shelf";
import { bookLanguageForInterface } from "./bookLanguage";
import { renderCodeWorkspace, renderLearningPath, renderSearchPalette } from "./codeSlots";
import { offersMapWindow } from "./mapInvitation";
import { useProjectOpener } from "./useProjectOpener";
import { liveText, showText, type LiveText } from "../i18n/liveText";

// The home page is all a start shows; every other view, the dialog and the book-writing flows
// (with the model client) load on first use.
const SettingsArea = lazy(() => import("./SettingsArea").then((module) => ({ default: module.SettingsArea })));
// Only the check and its dialog, not the account area with its panels.
const StartupUpdateCheck = lazy(() => import("../views/account/StartupUpdateCheck").then((module) => ({ default: module.StartupUpdateCheck })));
const OpenProjectDialog = lazy(() => import("../views/home/OpenProjectDialog").then((module) => ({ default: module.OpenProjectDialog })));
const UnifiedWorkbench = lazy(() => import("../views/project").then((module) => ({ default: module.UnifiedWorkbench })));
const BookWorkspace = lazy(() => import("../views/workspace").then((module) => ({ default: module.BookWorkspace })));
const CompleteBookTab = lazy(() => import("../views/workspace").then((module) => ({ default: module.CompleteBookTab<DraftBook> })));

const DEPTHS: readonly string[] = ["quick", "standard", "deep"];
const PROFILES: readonly string[] = ["beginner", "experienced", "maintainer"];


/** The main window's controller; it runs inside the window's book pipeline (see AppRoot). */
export function MainApp() {
  const { t, i18n } = useTranslation();
  const checkModelKey = useModelKeyCheck();
  const pipeline = useBookPipeline();
  const [view, setView] = useState<MainView>("home");
  const [scan, setScan] = useState<ProjectScanResult | null>(null);
  const [activeBook, setActiveBook] = useState<BookSummary | null>(null);
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState<LiveText | null>(null);
  // Notices stay catalogue entries until shown, so they follow a change of interface language.
  const [notice, setNotice] = useState<LiveText | null>(null);
  const [depthMode, setDepthMode] = useState<DepthMode>(DEFAULT_GENERATION_SETTINGS.depthMode);
  const [readerProfile, setReaderProfile] = useState<ReaderProfile>(DEFAULT_GENERATION_SETTINGS.readerProfile);
  const [tokenStrategy, setTokenStrategy] = useState<TokenStrategy>(DEFAULT_GENERATION_SETTINGS.tokenStrategy);
  const [bookLanguage, setBookLanguage] = useState<BookLanguage>(() => bookLanguageForInterface(i18n.language || ""));
  const [settingsTab, setSettingsTab] = useState<SettingsTab>("model");
  const [projectMap, setProjectMap] = useState<ProjectMap | null>(null);
  const [recentProjects, setRecentProjects] = useState<RecentProject[]>(readRecentProjects);
  const [onboardingOpen, setOnboardingOpen] = useState(() => !readOnboardingCompleted());
  const [dialogOpen, setDialogOpen] = useState(false);
  const noticeRef = useRef<LiveText | null>(null);
  noticeRef.current = notice;
  const outline = useOutlineDraft({
    clear: () => {
      setError(null);
      setNotice(null);
    },
    // The outline's failures are the model client's texts (its fixed ones read in the interface
    // language) or a command's, worded from its code and facts.
    error: (message, cause) => setError(cause instanceof BackendError ? failureText(cause, i18n.language) : message ? modelFailureText(message) : null),
    notice: setNotice,
  });
  const { draft, setDraft } = outline;
  // Cancelling from the banner asks first: the run may have been going for a long time.
  const cancelRun = useCallback(() => {
    void confirmAction(t("pipeline.cancelConfirm", "确定取消生成？已完成的章节会保留。")).then((confirmed) => {
      if (confirmed) pipeline.cancel();
    });
  }, [pipeline, t]);

  const { data: listedBooks, refetch: refetchBooks } = useQuery(bookListRead(i18n.language));
  const books = listedBooks ?? [];
  const unreadableQuery = useQuery(unreadableBooksRead());
  const reloadBooks = useCallback(() => refetchBooks().then((result) => result.data ?? []), [refetchBooks]);
  // Coming back to the shelf reads it again: a book's folder deleted or moved behind the app's back
  // is announced by no write, and the shelf must not list a book that is gone.
  const shownView = useRef(view);
  const refetchUnreadable = unreadableQuery.refetch;
  useEffect(() => {
    const cameHome = view === "home" && shownView.current !== "home";
    shownView.current = view;
    if (!cameHome) return;
    void refetchBooks();
    void refetchUnreadable();
  }, [view, refetchBooks, refetchUnreadable]);
  const signedIn = Boolean(useQuery(accountStateRead()).data?.loggedIn);

  // Runs live in this page, so when it starts no run of an earlier start is still going: books an
  // earlier start left "generating" (it was killed mid-run) are recorded as stopped, once, so the
  // shelf and the reader window offer to continue them.
  const runningRef = useRef(pipeline.isRunningForBook);
  runningRef.current = pipeline.isRunningForBook;
  const interruptedChecked = useRef(false);
  useEffect(() => {
    if (interruptedChecked.current || !listedBooks) return;
    interruptedChecked.current = true;
    const listed = listedBooks;
    // Nothing on the home page waits for it: the check runs once the window is idle.
    whenIdle(() => {
      // Its own module, not the pipeline with the model client: nothing is written by it here. The
      // back end announces each book it records as stopped, and the book lists read it again.
      void import("../lib/pipeline/interrupted").then(({ recordInterruptedRuns }) => recordInterruptedRuns(listed, (bookId) => runningRef.current(bookId), i18n.language));
    });
  }, [listedBooks, i18n.language]);

  // The update check waits for idle too (its dialog shows only when an update is forced).
  const [idle, setIdle] = useState(false);
  useEffect(() => whenIdle(() => setIdle(true)), []);
  // The first-start welcome is drawn into a slot inside the page's root, so it is part of the first
  // render (and of the first frame drawn from it) rather than appearing over the page a moment later.
  const [overlaySlot, setOverlaySlot] = useState<HTMLDivElement | null>(null);
  // The open-project dialog is mounted on first use and then kept, so it keeps its inputs.
  const [dialogUsed, setDialogUsed] = useState(false);
  if (dialogOpen && !dialogUsed) setDialogUsed(true);

  // The page's title follows the interface language.
  useWindowTitle(t("windowTitle.main", "AI 帮你写代码，Lanternfly 帮你读懂代码"));

  // The next book follows the interface language.
  useEffect(() => {
    const onChange = (language: string) => {
      if (language) setBookLanguage(bookLanguageForInterface(language));
    };
    i18n.on("languageChanged", onChange);
    return () => i18n.off("languageChanged", onChange);
  }, [i18n]);

  // A run's closing notice becomes the window's notice once.
  const { lastNotice, clearLastNotice } = pipeline;
  useEffect(() => {
    if (!lastNotice) return;
    setNotice(lastNotice);
    clearLastNotice();
  }, [lastNotice, clearLastNotice]);

  const openSettings = useCallback((tab: SettingsTab) => {
    setSettingsTab(tab);
    setView("settings");
  }, []);
  useEffect(() => onOpenSettings((payload) => openSettings(payload.tab)), [openSettings]);

  // Each opening (a project, the sample) supersedes the one before; closing supersedes them all.
  const opener = useProjectOpener({
    reloadBooks,
    apiKeyConfigured: async () => (await checkModelKey("projectMap")) === null,
    setScanning,
    setError,
    setNotice,
    currentNotice: () => noticeRef.current,
    setRecentProjects,
    setProjectMap,
    showProject: (opened) => {
      setScan(opened);
      setDraft(null);
      setActiveBook(null);
      setView("project");
    },
    showSample: (sample) => {
      setScan(sample.scan);
      setProjectMap(sample.map);
      setActiveBook(sample.book);
      setView("project");
    },
  });
  const openProject = useCallback((path: string) => opener.open(path, { depthMode, readerProfile }), [opener, depthMode, readerProfile]);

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
    void opener.openSample(i18n.language);
  }, [i18n.language, opener]);

  const openBook = useCallback((book: BookSummary) => {
    setActiveBook(book);
    setView("book");
    setError(null);
    setNotice(null);
  }, []);

  // The shelf's offer to continue a stopped book: its workspace follows the run that the main
  // window starts, as when the reader window asks; without a model key the settings open instead.
  const continueBook = useCallback(
    async (book: BookSummary) => {
      if (await checkModelKey("bookGeneration")) {
        openSettings("model");
        return;
      }
      openBook(book);
      await requestRunFullBook(book);
    },
    [checkModelKey, openBook, openSettings],
  );

  // The map the notice after a scan invites to browse: the one stored for the source.
  const openSourceMap = useCallback(async (project: ProjectScanResult) => {
    try {
      await openProjectMapWindow({
        language: i18n.language,
        bookId: projectMapWindowIdForSource(project.sourcePath),
        sourcePath: project.sourcePath,
        projectName: project.projectName,
      });
    } catch (cause) {
      setError(windowOpenFailureText(cause));
    }
  }, [i18n]);

  const closeProject = useCallback(() => {
    opener.close();
    setScan(null);
    setActiveBook(null);
    setProjectMap(null);
    setDraft(null);
    setView("home");
  }, [opener, setDraft]);

  const removeBook = useCallback(
    async (book: BookSummary) => {
      const question = t("app.confirmDeleteBook", { defaultValue: "确定删除「{{title}}」？", title: book.title });
      if (!(await confirmAction(question))) return;
      const leaveBook = () => {
        if (activeBook?.id === book.id) {
          setActiveBook(null);
          setView(scan ? "project" : "home");
        }
      };
      try {
        await deleteBook(book.bookPath);
        leaveBook();
        setNotice(liveText("app.bookDeleted", { defaultValue: "已删除书籍「{{title}}」。", title: book.title }));
      } catch (cause) {
        if (backendErrorCode(cause) !== "not_found") {
          setError(failureText(cause, i18n.language));
          return;
        }
        // Already gone (another window deleted it, or its folder moved): the shelf is read again.
        leaveBook();
        setNotice(BOOK_MISSING_TEXT);
        void reloadBooks();
      }
    },
    [activeBook, i18n.language, reloadBooks, scan, t],
  );

  const projectBooks = scan ? booksOfProject(books, scan.sourcePath) : [];

  const requireApiKey = async () => {
    const refusal = await checkModelKey("bookGeneration");
    if (refusal) throw new Error(showText(t, refusal));
  };


  const generateGeneralOutline = () => {
    if (!scan) return;
    const settings = { depthMode, readerProfile, bookLanguage };
    void outline.plan({
      requireApiKey,
      plan: (signal) => planProjectBook(scan, { ...settings, tokenStrategy }, signal),
      ready: liveText("app.outlineReadyConfirm", "大纲已生成，请预览并在确认后保存。"),
      onStart: () => trackEvent("outline_generate_start", { projectName: scan.projectName, ...settings }),
      onSuccess: (next) =>
        trackEvent("outline_generate_success", { projectName: scan.projectName, chaptersCount: next.outline.chapters.length, ...settings }, { instant: true }),
      onFailure: (message) => trackEvent("outline_generate_fail", { projectName: scan.projectName, error: message }),
    });
  };

  const topicSettings = (depth: string, profile: string, language: string): PlanSettings => ({ depthMode: depth, readerProfile: profile, tokenStrategy, bookLanguage: language });

  const generateTopic = (topic: string, depth: string, profile: string, language: string, suggestedChapters?: number) => {
    if (!scan) return;
    void outline.plan({
      startPhase: "architecture",
      requireApiKey,
      plan: (signal) => planTopicBook(scan, { topic, projectMap, existingBooks: projectBooks, suggestedChapters }, topicSettings(depth, profile, language), signal),
      ready: liveText("app.topicOutlineReadyConfirm", "专题大纲已规划完毕，请预览并在大纲编辑器中微调确认。"),
      onStart: () =>
        trackEvent("topic_outline_generate_start", { projectName: scan.projectName, topic, depthMode: depth, readerProfile: profile, bookLanguage: language }),
      onSuccess: (next) => trackEvent("topic_outline_generate_success", { projectName: scan.projectName, topic, chaptersCount: next.outline.chapters.length }, { instant: true }),
      onFailure: (message) => trackEvent("topic_outline_generate_fail", { projectName: scan.projectName, topic, error: message }),
    });
  };

  const generateTopicBookAtOnce = async (topic: string, depth: string, profile: string, language: string, suggestedChapters?: number) => {
    if (!scan) return;
    trackEvent("topic_full_book_start", { projectName: scan.projectName, topic, depthMode: depth, bookLanguage: language }, { instant: true });
    setError(null);
    try {
      await requireApiKey();
      setNotice(liveText("app.planningTopicPipeline", { defaultValue: "正在为专题「{{topic}}」规划并撰写…", topic }));
      const next = await planTopicBook(scan, { topic, projectMap, existingBooks: projectBooks, suggestedChapters }, topicSettings(depth, profile, language));
      const summary = await saveDraftBook(next, scan);
      setNotice(liveText("app.topicPipelineStarted", { defaultValue: "专题全书生成已开始：《{{title}}》", title: summary.title }));
      pipeline.runFullBook(summary).catch((cause: unknown) => console.warn("Pipeline run failed:", cause));
      setActiveBook(summary);
    } catch (cause) {
      setError(cause instanceof BackendError ? failureText(cause, i18n.language) : modelFailureText(formatLlmError(cause)));
    }
  };

  const confirmDraft = async (): Promise<boolean> => {
    if (!scan) return false;
    return outline.confirm(async (confirmed) => {
      const summary = await saveDraftBook(confirmed, scan);
      trackEvent(
        "outline_save",
        { projectName: scan.projectName, bookId: summary.id, title: summary.title, chaptersCount: summary.chapterCount, topic: confirmed.meta.topic ?? "" },
        { instant: true },
      );
      setNotice(liveText("app.outlineSaved", { defaultValue: "大纲已保存：《{{title}}》", title: summary.title }));
      setActiveBook(summary);
    });
  };

  const run = pipeline.activeRun;
  const shellRun: ShellRun | null = run
    ? {
        kind: run.kind,
        bookTitle: run.bookSummary.title,
        ...(run.progress
          ? {
              progress: {
                completed: run.progress.completedCount,
                total: run.progress.totalCount,
                phase: run.progress.phase,
                ...(run.progress.currentChapterOrder !== undefined && run.progress.currentChapterTitle
                  ? { currentChapter: { order: run.progress.currentChapterOrder, title: run.progress.currentChapterTitle } }
                  : {}),
              },
            }
          : {}),
      }
    : null;

  const workspaceFor = (book: BookSummary, backToProject?: () => void) => (
    <BookWorkspace
      key={book.id}
      bookSummary={book}
      onBackToProject={backToProject}
      onBackToHome={() => (scan ? closeProject() : setView("home"))}
      onDeleteBook={() => void removeBook(book)}
      renderLearningPath={renderLearningPath}
      renderCodeWorkspace={renderCodeWorkspace}
      renderSearchPalette={renderSearchPalette}
    />
  );

  return (
    <>
      <NavigationShell
        currentView={view}
        navigate={setView}
        activeRun={shellRun}
        onFocusRun={
          run
            ? () => {
                setActiveBook(run.bookSummary);
                setView("book");
              }
            : undefined
        }
        onCancelRun={run ? cancelRun : undefined}
        signedIn={signedIn}
        accountStatus={signedIn ? t("app.statusLoggedIn", "已登录") : t("app.statusNotLoggedIn", "未登录")}
      >
        {view === "home" && (
          <>
            <DataDirectoryReminder onOpenSettings={() => openSettings("storage")} />
            <StatusBanners error={error} notice={notice} />
            <BookShelf
              books={listedBooks}
              unreadable={unreadableQuery.data ?? []}
              onSelect={openBook}
              onDelete={(book) => void removeBook(book)}
              onContinue={(book) => void continueBook(book)}
            />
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
        <Suspense fallback={null}>
          {view === "project" && scan && (
            <>
              <StatusBanners
                error={error}
                notice={notice}
                noticeAction={
                  offersMapWindow(notice, projectMap) ? (
                    <button type="button" className="secondary-button compact" data-testid="notice-open-map" onClick={() => void openSourceMap(scan)}>
                      {t("projectMap.openMap", "打开地图")}
                    </button>
                  ) : null
                }
              />
              {scanning && <div className="warning-banner">{t("project.scanningHint", "大型项目可能需要几十秒。")}</div>}
              <UnifiedWorkbench
                key={scan.sourcePath}
                scan={scan}
                projectMap={projectMap}
                draftKey={draft?.meta.id}
                onCloseProject={closeProject}
                onOpenSettings={() => openSettings("model")}
                onGenerateTopicBook={(title, _sourceFiles, chapters) => generateTopic(title, depthMode, readerProfile, bookLanguage, chapters)}
                bookTab={
                  <CompleteBookTab
                    scan={scan}
                    books={projectBooks}
                    activeBook={activeBook}
                    projectMap={projectMap}
                    draft={draft}
                    onDraftChange={setDraft}
                    savingOutline={outline.saving}
                    onConfirmOutline={confirmDraft}
                    onDiscardOutline={() => {
                      setDraft(null);
                      setNotice(null);
                    }}
                    onCancelOutline={outline.cancel}
                    generating={outline.generating}
                    phase={outline.phase}
                    running={pipeline.isRunning}
                    depthMode={depthMode}
                    readerProfile={readerProfile}
                    tokenStrategy={tokenStrategy}
                    bookLanguage={bookLanguage}
                    onDepthModeChange={(value) => DEPTHS.includes(value) && setDepthMode(value as DepthMode)}
                    onReaderProfileChange={(value) => PROFILES.includes(value) && setReaderProfile(value as ReaderProfile)}
                    onTokenStrategyChange={(value) => setTokenStrategy(value === "economical" ? "economical" : "unlimited")}
                    onBookLanguageChange={(value) => isBookLanguage(value) && setBookLanguage(value)}
                    onGenerateOutline={generateGeneralOutline}
                    onGenerateTopicOutline={(topic, depth, profile, language) => generateTopic(topic, depth, profile, language)}
                    onGenerateTopicFullBook={(topic, depth, profile, language) => void generateTopicBookAtOnce(topic, depth, profile, language)}
                    onOpenBook={(book) => setActiveBook(book)}
                    onDeleteBook={(book) => void removeBook(book)}
                    renderWorkspace={(book, backToBooks) => workspaceFor(book, backToBooks)}
                  />
                }
              />
            </>
          )}
          {view === "book" && activeBook && workspaceFor(activeBook, scan ? () => setView("project") : undefined)}
        </Suspense>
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
            <SettingsArea initialTab={settingsTab} />
          </Suspense>
        )}
        {idle && (
          <Suspense fallback={null}>
            <StartupUpdateCheck />
          </Suspense>
        )}
        <OnboardingModal
          open={onboardingOpen && overlaySlot !== null}
          container={overlaySlot}
          onClose={() => setOnboardingOpen(false)}
          onOpenSettings={() => openSettings("model")}
          onOpenProjectDialog={() => void pickAndOpenProject()}
          onOpenSampleBook={openSample}
        />
        {dialogUsed && (
          <Suspense fallback={null}>
            <OpenProjectDialog
              open={dialogOpen}
              onClose={() => {
                // The dialog may have removed or cleared entries; the home page shows the same list.
                setRecentProjects(readRecentProjects());
                setDialogOpen(false);
              }}
              onProjectSelected={(path) => void openProject(path)}
              disabled={scanning}
            />
          </Suspense>
        )}
      </NavigationShell>
      {/* The slot the first-start welcome is drawn into. */}
      <div ref={setOverlaySlot} />
    </>
  );
}
