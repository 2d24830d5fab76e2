// Opening a project in the main window: the scan, the recent-projects entry, the books and the
// stored map, then the project view; once that view has painted, the project map is written in
// the background and its notice follows. Each opening (a project, the sample) supersedes the one
// before and closing the project supersedes them all, so a late answer never shows.

import { createLatestGate } from "../lib/async";
import { booksOfProject } from "../lib/projects";
import type { DepthMode, ReaderProfile } from "../lib/generation/settings";
import { joinLiveTexts, liveText, type LiveText } from "../i18n/liveText";
import type { BookSummary, ProjectMap, ProjectScanResult, RecentProject } from "../types";
import { projectMapAfterScan } from "./projectMapAfterScan";

export interface MapSettings {
  depthMode: DepthMode;
  readerProfile: ReaderProfile;
}

export interface SampleProject {
  scan: ProjectScanResult;
  map: ProjectMap | null;
  book: BookSummary;
}

/** Where the opener reads and writes: the back end, the browser storage and the usage events. */
export interface ProjectOpenerDeps {
  scan: (path: string) => Promise<ProjectScanResult>;
  /** Records the project among the recent ones and answers the list as it now is. */
  rememberProject: (scan: ProjectScanResult) => RecentProject[];
  reloadBooks: () => Promise<BookSummary[]>;
  storedMap: (sourcePath: string) => Promise<ProjectMap | null>;
  apiKeyConfigured: () => Promise<boolean>;
  generateMap: (scan: ProjectScanResult, settings: MapSettings) => Promise<ProjectMap>;
  loadSample: (language: string) => Promise<SampleProject>;
  trackEvent: (name: string, properties: Record<string, unknown>, options?: { instant?: boolean }) => void;
  /** A failure as the usage events record it. */
  formatError: (cause: unknown) => string;
  /** A failure as the window shows it, in the interface language. */
  wordFailure: (cause: unknown) => LiveText;
}

/** What the main window shows of an opening. */
export interface ProjectOpenerView {
  setScanning: (scanning: boolean) => void;
  setError: (message: LiveText | null) => void;
  setNotice: (notice: LiveText | null) => void;
  /** The notice shown at this moment. */
  currentNotice: () => LiveText | null;
  setRecentProjects: (projects: RecentProject[]) => void;
  setProjectMap: (map: ProjectMap | null) => void;
  /** Shows the project view for a scanned project, with no book active and no outline in preparation. */
  showProject: (scan: ProjectScanResult) => void;
  /** Shows the project view for the sample, with its book active. */
  showSample: (sample: SampleProject) => void;
  /** Resolves once the project view shows `scan` and has painted. */
  shown: (scan: ProjectScanResult) => Promise<void>;
}

export interface ProjectOpener {
  open(path: string, settings: MapSettings): Promise<void>;
  openSample(language: string): Promise<void>;
  /** The project closed: nothing of an opening still running shows. */
  close(): void;
}

export function createProjectOpener(deps: ProjectOpenerDeps, view: ProjectOpenerView): ProjectOpener {
  const gate = createLatestGate();

  /** The map written after the scan, and the notice that tells of it (or of the missing key). */
  async function writeMap(result: ProjectScanResult, settings: MapSettings, books: BookSummary[], stillOpen: () => boolean): Promise<void> {
    const scanWarning = result.scanWarning || null;
    const projectBooks = booksOfProject(books, result.sourcePath).length;
    const outcome = await projectMapAfterScan({ apiKeyConfigured: deps.apiKeyConfigured, generateMap: () => deps.generateMap(result, settings), stillOpen });
    const lead = scanWarning ?? view.currentNotice();
    if (outcome.kind === "stale") return;
    if (outcome.kind === "no-key") {
      view.setNotice(
        joinLiveTexts(
          scanWarning,
          projectBooks > 0
            ? liveText("app.existingBooksDirect", { defaultValue: "这个项目已有书籍，可直接阅读。", count: projectBooks })
            : liveText("app.scanDoneConfigKey", "扫描完成。配置 API Key 后即可生成项目地图和书籍。"),
        ),
      );
    } else if (outcome.kind === "map") {
      view.setProjectMap(outcome.map);
      const mapNote = outcome.map.mapSource === "ai" ? liveText("app.mapReadyOpenFirst", "") : liveText("app.heuristicMapReady", "");
      view.setNotice(
        joinLiveTexts(lead, projectBooks > 0 ? liveText("app.existingBooksWithMap", { defaultValue: "", mapNote }) : liveText("app.scanDoneWithMap", { defaultValue: "", mapNote })),
      );
    } else {
      console.warn("AI project map auto-generation failed:", outcome.error);
      const detail = deps.wordFailure(outcome.error);
      view.setNotice(joinLiveTexts(lead, liveText("app.mapNotGenerated", { defaultValue: "项目地图尚未生成。", detail })));
    }
  }

  return {
    async open(path, settings) {
      const ticket = gate.begin();
      const stillOpen = () => gate.isCurrent(ticket);
      view.setScanning(true);
      view.setError(null);
      view.setNotice(null);
      deps.trackEvent("project_scan_start", { path });
      let opened: { result: ProjectScanResult; books: BookSummary[] } | null = null;
      try {
        const result = await deps.scan(path);
        if (!stillOpen()) return;
        view.setRecentProjects(deps.rememberProject(result));
        const books = await deps.reloadBooks();
        const storedMap = await deps.storedMap(result.sourcePath).catch(() => null);
        if (!stillOpen()) return;
        view.setProjectMap(storedMap);
        deps.trackEvent(
          "project_scan_success",
          { projectName: result.projectName, filesCount: result.fileCount, totalLines: result.totalLines, languages: (result.languages ?? []).map((entry) => entry.language) },
          { instant: true },
        );
        view.showProject(result);
        if (result.scanWarning) view.setNotice(result.scanWarning);
        opened = { result, books };
      } catch (cause) {
        deps.trackEvent("project_scan_fail", { path, error: deps.formatError(cause) });
        if (stillOpen()) view.setError(deps.wordFailure(cause));
      } finally {
        if (stillOpen()) view.setScanning(false);
      }
      if (!opened) return;
      // The map is written in the background once the project view is on screen, so the scan's
      // answer shows first; a project closed or replaced meanwhile gets no map.
      await view.shown(opened.result);
      if (stillOpen()) await writeMap(opened.result, settings, opened.books, stillOpen);
    },

    async openSample(language) {
      // A project opened meanwhile wins over the sample still loading.
      const ticket = gate.begin();
      const sample = await deps.loadSample(language);
      if (!gate.isCurrent(ticket)) return;
      view.showSample(sample);
    },

    close: () => gate.cancel(),
  };
}
