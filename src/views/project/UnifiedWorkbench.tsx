import { useQueries, useQuery, useQueryClient, type UseQueryResult } from "@tanstack/react-query";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useSourceStaysLocal } from "../../components/useSourceStaysLocal";
import {
  extractProjectBrief,
  generateAdaptiveParagraphs,
  generateProjectTopics,
  type AdaptiveParagraphItem,
  type ProjectBrief,
  type ProjectMetaFiles,
  type ProjectTopicItem,
} from "../../lib/analyzers";
import { projectFilesRead, sourceFileRead } from "../../lib/query";
import { isSampleTarget } from "../../lib/backend/sample/sampleIds";
import { actionFailureText } from "../../components/failureTexts";
import { modelFailureText } from "../../lib/ai/modelKey";
import { UnreadableAnswerError } from "../../lib/ai/structured";
import { generateAiRepresentation, readRepresentationCache, type RepresentationTier } from "../../lib/representations";
import type { ProjectMap, ProjectScanResult, SourceFileView } from "../../types";
import { AdaptiveParagraphsTier } from "./AdaptiveParagraphsTier";
import { ProjectBriefTier } from "./ProjectBriefTier";
import { ProjectTopicsTier } from "./ProjectTopicsTier";
import { SourcePane } from "./SourcePane";
import { baseName } from "./tierStyle";
import { useSourcePane } from "./useSourcePane";
import styles from "./project.module.css";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

type WorkbenchTab = "brief" | "paragraphs" | "topics" | "book";

interface UnifiedWorkbenchProps {
  scan: ProjectScanResult;
  projectMap?: ProjectMap | null;
  /** The complete-book tab's content (book list, generation, workspace), composed by the main window. */
  bookTab: ReactNode;
  /** Changes whenever a new outline draft arrives; the book tab is then shown. */
  draftKey?: unknown;
  onGenerateTopicBook?: (title: string, sourceFiles: string[], chapterCount: number) => void;
  /** Leaves the project ("open another project"). */
  onCloseProject?: () => void;
  /** Opens the settings page on its model tab. */
  onOpenSettings?: () => void;
}

interface Tiers {
  brief: ProjectBrief;
  paragraphs: AdaptiveParagraphItem[];
  topics: ProjectTopicItem[];
  isAiGenerated: boolean;
}

const META_PATTERNS: [keyof ProjectMetaFiles, RegExp][] = [
  ["readme", /(^|\/)readme(_zh|\.zh-cn)?\.md$/i],
  ["packageJson", /(^|\/)package\.json$/i],
  ["cargoToml", /(^|\/)cargo\.toml$/i],
];

const NO_META: ProjectMetaFiles = {};

/** The project's own description files among the scanned ones (none for the sample). */
function metaFilesOf(scan: ProjectScanResult): { field: keyof ProjectMetaFiles; path: string }[] {
  if (isSampleTarget(scan.sourcePath)) return [];
  return META_PATTERNS.flatMap(([field, pattern]) => {
    const path = scan.sourceFiles.find((file) => pattern.test(file));
    return path ? [{ field, path }] : [];
  });
}

const TIER_LABEL_KEYS: Record<RepresentationTier, string> = {
  brief: "representation.tabBrief",
  paragraphs: "representation.tabParagraphs",
  topics: "representation.tabTopics",
};

/** The tiers worked out here, the brief's fixed sentences in the interface language. */
function localTiers(scan: ProjectScanResult, map: ProjectMap | null | undefined, meta: ProjectMetaFiles, language: string): Tiers {
  return { brief: extractProjectBrief(scan, map, meta, language), paragraphs: generateAdaptiveParagraphs(scan, language), topics: generateProjectTopics(scan, language), isAiGenerated: false };
}

export function UnifiedWorkbench({ scan, projectMap, bookTab, draftKey, onGenerateTopicBook, onCloseProject, onOpenSettings }: UnifiedWorkbenchProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const sourceStaysLocal = useSourceStaysLocal();
  const [tab, setTab] = useState<WorkbenchTab>("brief");
  const queryClient = useQueryClient();
  // The project's own description files, once all have answered (an unreadable one is left out);
  // a refresh reads them again and keeps the last answers meanwhile.
  const metaFiles = useMemo(() => metaFilesOf(scan), [scan]);
  const combineMeta = useCallback(
    (results: UseQueryResult<SourceFileView>[]): ProjectMetaFiles => {
      if (results.some((result) => result.isPending)) return NO_META;
      const meta: ProjectMetaFiles = {};
      results.forEach((result, index) => {
        if (result.data?.content) meta[metaFiles[index]!.field] = result.data.content;
      });
      return meta;
    },
    [metaFiles],
  );
  // Read on every opening of the project (a rescan comes back through the home page).
  const meta = useQueries({ queries: metaFiles.map(({ path }) => ({ ...sourceFileRead(scan.sourcePath, path, language), staleTime: 0 })), combine: combineMeta });
  const refreshMeta = () =>
    metaFiles.forEach(({ path }) => void queryClient.invalidateQueries({ queryKey: sourceFileRead(scan.sourcePath, path, language).queryKey }));
  const [tiers, setTiers] = useState<Tiers>(() => localTiers(scan, projectMap, {}, language));
  const [aiRunning, setAiRunning] = useState(false);
  const [progress, setProgress] = useState<LiveText>("");
  // A failed or partly failed run: one sentence a person can read, the model's details behind a disclosure.
  const [aiFailure, setAiFailure] = useState<{ summary: string; details: string } | null>(null);
  const runningRef = useRef(false);
  const autoRunFor = useRef<string | null>(null);
  const finishedRun = useRef(false);
  // The pane's file list: the full listing when it can be read, else the scan's own files.
  const filesQuery = useQuery(projectFilesRead(scan.sourcePath));
  const listedFiles = filesQuery.data?.files;
  const files = listedFiles?.length ? listedFiles : scan.sourceFiles;
  const pane = useSourcePane(scan.sourcePath, files);

  const runAi = useCallback(async () => {
    if (runningRef.current) return;
    runningRef.current = true;
    setAiRunning(true);
    setAiFailure(null);
    setProgress(liveText("representation.aiPreparing"));
    try {
      const result = await generateAiRepresentation({ scan, projectMap, onProgress: setProgress, bookLanguage: language });
      finishedRun.current = true;
      setTiers({ brief: result.brief, paragraphs: result.paragraphs, topics: result.topics, isAiGenerated: true });
      if (result.localTiers.length > 0) {
        const names = result.localTiers.map((tier) => t(TIER_LABEL_KEYS[tier])).join(", ");
        setAiFailure({ summary: t("representation.aiTiersKeptLocal", { tiers: names }), details: result.localTierFailures.map((cause) => showText(t, modelFailureText(cause, ""))).join("\n\n") });
        setProgress("");
      } else {
        setProgress(liveText("representation.aiCompleted"));
        setTimeout(() => setProgress(""), 4000);
      }
    } catch (failure) {
      console.error("[UnifiedWorkbench] AI Representation generation failed:", failure);
      const message = failure instanceof Error && failure.message ? failure.message : t("representation.aiRunFailed");
      // An answer that is not the asked-for JSON says nothing useful to a person in its parser's
      // words: a short sentence, and the words for whoever wants them.
      setAiFailure(
        failure instanceof UnreadableAnswerError
          ? { summary: t("representation.aiAnswerUnreadable"), details: showText(t, modelFailureText(failure, message)) }
          : { summary: showText(t, actionFailureText(failure, i18n.language)), details: "" },
      );
      setProgress("");
    } finally {
      runningRef.current = false;
      setAiRunning(false);
    }
  }, [scan, projectMap, t, language, i18n.language]);

  // A cache entry wins; otherwise the local tiers, and the model run starts once per scan.
  useEffect(() => {
    const cached = readRepresentationCache(scan.sourcePath, scan.sourceHash);
    if (cached) {
      setTiers({
        brief: cached.brief as ProjectBrief, paragraphs: cached.paragraphs as AdaptiveParagraphItem[],
        topics: cached.topics as ProjectTopicItem[], isAiGenerated: cached.isAiGenerated,
      });
      return;
    }
    if (!finishedRun.current) setTiers(localTiers(scan, projectMap, meta, language));
    const runKey = `${scan.sourcePath}\u0000${scan.sourceHash}`;
    if (!isSampleTarget(scan.sourcePath) && autoRunFor.current !== runKey && !runningRef.current) {
      autoRunFor.current = runKey;
      void runAi();
    }
  }, [scan, projectMap, meta, language, runAi]);

  useEffect(() => {
    finishedRun.current = false;
  }, [scan.sourcePath, scan.sourceHash]);

  // The file the pane shows first, once the listing is settled (preloading never replaces a chosen file).
  const listingSettled = !filesQuery.isPending;
  const { preload } = pane;
  useEffect(() => {
    if (!listingSettled) return;
    const first = isSampleTarget(scan.sourcePath)
      ? (files.find((f) => f.includes("reactive.ts")) ?? files[0])
      : (scan.entryFiles[0] ?? files.find((f) => f.includes("index") || f.includes("main") || f.includes("App")) ?? files[0]);
    if (first) preload(first);
  }, [listingSettled, scan.sourcePath, scan.entryFiles, files, preload]);

  useEffect(() => {
    if (draftKey) setTab("book");
  }, [draftKey]);

  const aiProps = { isAiGenerated: tiers.isAiGenerated, isAiGenerating: aiRunning, onTriggerAiGeneration: () => void runAi() };
  const tabs = useMemo(
    () => [
      { id: "brief" as const, icon: "📌", label: t("representation.tabBrief"), badge: t("representation.tabBriefBadge") },
      { id: "paragraphs" as const, icon: "⚡", label: t("representation.tabParagraphs"), badge: t("representation.tabParagraphsBadge") },
      { id: "topics" as const, icon: "🏷️", label: t("representation.tabTopics"), badge: t("representation.tabTopicsBadge", { count: tiers.topics.length }) },
      { id: "book" as const, icon: "📚", label: t("representation.tabBook"), badge: t("representation.tabBookBadge") },
    ],
    [t, tiers.topics.length],
  );
  const showPane = tab !== "book" && pane.state.open;
  const active = pane.state.filePath ? baseName(pane.state.filePath) : scan.projectName;

  return (
    <div className={styles.workbench} data-testid="workbench">
      <header className={styles.topBar}>
        <span className={styles.dots} aria-hidden="true">● ● ●</span>
        <span className={styles.title} title={t("workbench.subTitle", { active })}>
          <strong>{t("workbench.appTitle")}</strong> / <span className={styles.muted}>{t("workbench.subTitle", { active })}</span>
        </span>
        <span className={styles.badge}>{t("workbench.badge")}</span>
        <span className={sourceStaysLocal ? styles.pill : styles.pillRemote} data-testid="privacy-pill"
          title={sourceStaysLocal ? t("workbench.securityPillTitle") : t("workbench.securityPillRemoteTitle")}>
          {sourceStaysLocal ? t("workbench.securityPill") : t("workbench.securityPillRemote")}
        </span>
        <span className={styles.actions}>
          {tab !== "book" && (
            <button type="button" className={styles.tab} data-testid="source-toggle"
              title={pane.state.open ? t("workbench.toggleCollapseTitle") : t("workbench.toggleExpandTitle")} onClick={() => (pane.state.open ? pane.close() : pane.show())}>
              {pane.state.open ? t("workbench.toggleCollapse") : t("workbench.toggleExpand")}
            </button>
          )}
          {onCloseProject && (
            <button type="button" className={styles.tab} onClick={onCloseProject} data-testid="workbench-close-project">
              {t("workbench.openOtherProject")}
            </button>
          )}
          {onOpenSettings && (
            <button type="button" className={styles.tab} onClick={onOpenSettings} data-testid="workbench-settings">
              ⚙️ {t("nav.settings")}
            </button>
          )}
        </span>
      </header>
      <div className={styles.aiBar} data-testid="ai-bar">
        <span className={styles.badge} data-testid="ai-badge" title={tiers.isAiGenerated ? t("representation.aiBadgeActiveTitle") : t("representation.aiBadgeDraftTitle")}>
          {tiers.isAiGenerated ? `✨ ${t("representation.aiBadgeActive")}` : `💡 ${t("representation.aiBadgeDraft")}`}
        </span>
        <span className={aiFailure && !aiRunning ? styles.error : styles.muted} data-testid="ai-status">
          {aiRunning ? showText(t, progress) : aiFailure ? `⚠️ ${aiFailure.summary}` : showText(t, progress) || (tiers.isAiGenerated ? t("representation.aiHintDistilled") : t("representation.aiHintStart"))}
        </span>
        <button type="button" className={styles.primary} disabled={aiRunning} onClick={() => void runAi()} data-testid="workbench-ai-trigger">
          {aiRunning ? `⏳ ${t("representation.aiTriggerGenerating")}` : tiers.isAiGenerated ? `✨ ${t("representation.aiTriggerRegenerate")}` : `✨ ${t("representation.aiTriggerStart")}`}
        </button>
      </div>
      {aiFailure?.details && !aiRunning && (
        <details className={styles.failureDetails} data-testid="ai-failure-details">
          <summary>{t("representation.aiFailureDetails")}</summary>
          <pre>{aiFailure.details}</pre>
        </details>
      )}
      <div className={styles.tabs} role="tablist">
        {tabs.map((item) => (
          <button key={item.id} type="button" role="tab" aria-selected={tab === item.id} className={tab === item.id ? styles.tabActive : styles.tab}
            onClick={() => setTab(item.id)} data-testid={`workbench-tab-${item.id}`}>
            {item.icon} {item.label} <span className={styles.tabBadge} data-testid={`workbench-badge-${item.id}`}>{item.badge}</span>
          </button>
        ))}
      </div>
      <div className={styles.split}>
        <div className={styles.left}>
          {tab === "brief" && <ProjectBriefTier brief={tiers.brief} scan={scan} onNavigate={pane.navigate} onRefreshMeta={refreshMeta} {...aiProps} />}
          {tab === "paragraphs" && (
            <AdaptiveParagraphsTier paragraphs={tiers.paragraphs} onNavigate={pane.navigate} projectName={scan.projectName} sourcePath={scan.sourcePath} {...aiProps} />
          )}
          {tab === "topics" && (
            <ProjectTopicsTier topics={tiers.topics} onNavigate={pane.navigate} projectName={scan.projectName} sourcePath={scan.sourcePath} {...aiProps}
              onGenerateTopicBook={onGenerateTopicBook && ((title, sourceFiles, chapters) => {
                onGenerateTopicBook(title, sourceFiles, chapters);
                setTab("book");
              })} />
          )}
          {tab === "book" && bookTab}
        </div>
        {showPane && (
          <div className={styles.right}>
            <button type="button" className={styles.connector} title={t("workbench.collapseSourceChipTitle")} onClick={pane.close} data-testid="source-connector">
              {t("workbench.sourceEvidenceChip")} <span className={styles.muted}>✕ {t("workbench.collapseSourceArrowHint")}</span>
            </button>
            <SourcePane state={pane.state} files={files} onChoose={pane.choose} onClose={pane.close} />
            <div className={styles.muted}>{sourceStaysLocal ? t("workbench.footerSecurity") : t("workbench.footerSecurityRemote")}</div>
          </div>
        )}
      </div>
    </div>
  );
}
