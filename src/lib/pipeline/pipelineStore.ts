// The one background run of the main window as a small store: it refuses a second run, publishes
// the progress for every view that shows it, cancels through an abort signal, leaves a notice when
// a run ends and reports the run's usage events.

import i18next from "i18next";
import { liveText, type LiveText } from "../text/liveText";
import { trackEvent } from "../reporting";
import type { BookSummary } from "../../types";
import { backendErrorCode } from "../backend/backendError";
import { isAbortError } from "./abort";
import type { GenerationProgress, RunOptions, RunResult, runFullBook, runIncremental } from "./runs";

export interface BookRun {
  bookSummary: BookSummary;
  kind: "full" | "incremental";
  progress: GenerationProgress | null;
}

interface PipelineSnapshot {
  activeRun: BookRun | null;
  /** Kept as a catalogue entry, so it reads in whatever language the window has when shown. */
  lastNotice: LiveText | null;
}

export interface PipelineStoreDeps {
  runFullBook: typeof runFullBook;
  runIncremental: typeof runIncremental;
  trackEvent: typeof trackEvent;
  /** Options every run gets (model settings, the project refresh). */
  runOptions?: Omit<RunOptions, "signal" | "onProgress" | "language">;
  /** The interface language when a run starts: its progress lines and refusals are written in it. */
  language: () => string;
}

export interface PipelineStore {
  getSnapshot(): PipelineSnapshot;
  subscribe(listener: () => void): () => void;
  isRunning(): boolean;
  isRunningForBook(bookId: string): boolean;
  runFullBook(bookSummary: BookSummary): Promise<RunResult>;
  runIncremental(bookSummary: BookSummary, affectedChapterIds: readonly string[], newSourceHash?: string): Promise<RunResult>;
  cancel(): void;
  clearLastNotice(): void;
}

// The runs, and the model client they drive, load with the window's first run.
const DEFAULT_DEPS: PipelineStoreDeps = {
  runFullBook: (...args) => import("./runs").then((runs) => runs.runFullBook(...args)),
  runIncremental: (...args) => import("./runs").then((runs) => runs.runIncremental(...args)),
  trackEvent,
  language: () => "zh-CN",
};

export function createPipelineStore(overrides: Partial<PipelineStoreDeps> = {}): PipelineStore {
  const deps = { ...DEFAULT_DEPS, ...overrides };
  let snapshot: PipelineSnapshot = { activeRun: null, lastNotice: null };
  let controller: AbortController | null = null;
  const listeners = new Set<() => void>();

  const update = (next: Partial<PipelineSnapshot>) => {
    snapshot = { ...snapshot, ...next };
    for (const listener of [...listeners]) listener();
  };

  const progressFor = (bookId: string) => (progress: GenerationProgress) => {
    // A late report of an earlier run never overwrites the progress of the run in hand.
    if (snapshot.activeRun?.bookSummary.id === bookId) update({ activeRun: { ...snapshot.activeRun, progress } });
  };

  /**
   * Reports a run that stopped early (cancelled or failed) and hands the error back to be rethrown;
   * a cancellation leaves a notice, and so does a book another window's run holds (a run another
   * window asked for has no view of its own to say so). Both record their stop in the book's
   * status, which the back end announces to every window's book lists like each other write of the run.
   */
  function runEnded(error: unknown, bookId: string, cancelledNoticeKey: string, eventPrefix: string): unknown {
    if (isAbortError(error)) {
      update({ lastNotice: liveText(cancelledNoticeKey) });
      deps.trackEvent(`${eventPrefix}_cancel`, { bookId });
    } else {
      if (backendErrorCode(error) === "busy") update({ lastNotice: liveText("bookFailure.busy") });
      deps.trackEvent(`${eventPrefix}_fail`, { bookId, error: error instanceof Error ? error.message : String(error) });
    }
    return error;
  }

  async function guarded<T>(kind: BookRun["kind"], bookSummary: BookSummary, busyKey: string, body: (signal: AbortSignal) => Promise<T>): Promise<T> {
    // One run at a time for the whole window: the controller's presence is the lock.
    if (controller) throw new Error(i18next.t(busyKey, { lng: deps.language() }));
    const own = new AbortController();
    controller = own;
    update({ activeRun: { bookSummary, kind, progress: null } });
    try {
      return await body(own.signal);
    } finally {
      if (controller === own) controller = null;
      update({ activeRun: null });
    }
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    isRunning: () => controller !== null,
    isRunningForBook: (bookId) => snapshot.activeRun?.bookSummary.id === bookId,

    runFullBook(bookSummary) {
      return guarded("full", bookSummary, "pipeline.busyFull", async (signal) => {
        const bookId = bookSummary.id;
        deps.trackEvent(
          "book_generation_start",
          {
            bookId,
            title: bookSummary.title,
            projectName: bookSummary.projectName,
            totalChapters: bookSummary.chapterCount,
            bookType: bookSummary.bookType || "standard",
          },
          { instant: true },
        );
        try {
          const result = await deps.runFullBook(bookSummary, { ...deps.runOptions, language: deps.language(), signal, onProgress: progressFor(bookId) });
          update({
            lastNotice: result.fullBookPath
              ? liveText("pipeline.fullDoneNotice", { path: result.fullBookPath })
              : liveText("pipeline.fullDoneNoticeNoPath"),
          });
          deps.trackEvent(
            "book_generation_success",
            { bookId, title: bookSummary.title, completedChapters: result.completedCount, fullBookPath: result.fullBookPath || "" },
            { instant: true },
          );
          return result;
        } catch (error) {
          throw runEnded(error, bookId, "pipeline.fullCancelledNotice", "book_generation");
        }
      });
    },

    runIncremental(bookSummary, affectedChapterIds, newSourceHash) {
      return guarded("incremental", bookSummary, "pipeline.busyIncremental", async (signal) => {
        const bookId = bookSummary.id;
        const affectedCount = affectedChapterIds.length;
        deps.trackEvent("book_incremental_start", { bookId, affectedCount });
        try {
          const result = await deps.runIncremental(bookSummary, affectedChapterIds, newSourceHash, {
            ...deps.runOptions,
            language: deps.language(),
            signal,
            onProgress: progressFor(bookId),
          });
          update({ lastNotice: liveText("pipeline.incrementalDoneNotice", { count: affectedCount }) });
          deps.trackEvent("book_incremental_success", { bookId, affectedCount }, { instant: true });
          return result;
        } catch (error) {
          throw runEnded(error, bookId, "pipeline.incrementalCancelledNotice", "book_incremental");
        }
      });
    },

    cancel() {
      controller?.abort();
    },
    clearLastNotice() {
      update({ lastNotice: null });
    },
  };
}
