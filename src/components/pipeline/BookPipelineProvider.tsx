// The main window's book runs, shared by the navigation banner, the book workspace and the reader
// flows: one store behind one provider, so every view sees the same run and the same progress.

import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { createPipelineStore, type BookRun, type PipelineStore, type PipelineStoreDeps } from "../../lib/pipeline/pipelineStore";
import type { LiveText } from "../../i18n/liveText";
import type { RunResult } from "../../lib/pipeline/runs";
import { onRequestRunFullBook } from "../../lib/windows/events";
import type { BookSummary } from "../../types";

export interface BookPipelineValue {
  activeRun: BookRun | null;
  isRunning: boolean;
  isRunningForBook: (bookId: string) => boolean;
  lastNotice: LiveText | null;
  clearLastNotice: () => void;
  runFullBook: (bookSummary: BookSummary) => Promise<RunResult>;
  runIncremental: (bookSummary: BookSummary, affectedChapterIds: readonly string[], newSourceHash?: string) => Promise<RunResult>;
  cancel: () => void;
}

const BookPipelineContext = createContext<BookPipelineValue | null>(null);

interface BookPipelineProviderProps {
  children: ReactNode;
  /** A store made elsewhere (tests, or a window that keeps it across remounts). */
  store?: PipelineStore;
  /** Options of the store this provider makes when none is given. */
  deps?: Partial<PipelineStoreDeps>;
}

export function BookPipelineProvider({ children, store: given, deps }: BookPipelineProviderProps) {
  const { i18n } = useTranslation();
  // Runs write their progress and refusals in the interface language of the moment they start.
  const [own] = useState(() => given ?? createPipelineStore({ language: () => i18n.language, ...deps }));
  const store = given ?? own;
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);

  // Another window (the reader) asks for a full run; the request may arrive both as a window and as
  // a shell event, and the second start is refused as busy.
  useEffect(
    () =>
      onRequestRunFullBook(({ bookSummary }) => {
        store.runFullBook(bookSummary).catch((error: unknown) => console.warn("Failed to run pipeline from external event:", error));
      }),
    [store],
  );

  const value = useMemo<BookPipelineValue>(
    () => ({
      activeRun: snapshot.activeRun,
      isRunning: snapshot.activeRun !== null,
      isRunningForBook: (bookId) => snapshot.activeRun?.bookSummary.id === bookId,
      lastNotice: snapshot.lastNotice,
      clearLastNotice: store.clearLastNotice,
      runFullBook: store.runFullBook,
      runIncremental: store.runIncremental,
      cancel: store.cancel,
    }),
    [snapshot, store],
  );
  return <BookPipelineContext.Provider value={value}>{children}</BookPipelineContext.Provider>;
}

export function useBookPipeline(): BookPipelineValue {
  const value = useContext(BookPipelineContext);
  if (!value) throw new Error("useBookPipeline must be used within BookPipelineProvider");
  return value;
}
