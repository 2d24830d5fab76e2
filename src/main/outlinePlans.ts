// The book plans the main window asks the model for (the whole project, or one topic of it) and the
// saving of a plan as a book. The pipeline, with the model client, loads with the first plan.

import { saveBookOutline } from "../lib/backendClient";
import type { DraftBook } from "../lib/pipeline";
import type { BookSummary, ProjectMap, ProjectScanResult } from "../types";

const loadPipeline = () => import("../lib/pipeline");

export interface PlanSettings {
  depthMode: string;
  readerProfile: string;
  tokenStrategy: string;
  bookLanguage: string;
}

interface TopicPlan {
  topic: string;
  projectMap: ProjectMap | null;
  /** The project's books, which the plan keeps clear of. */
  existingBooks: readonly BookSummary[];
  suggestedChapters?: number;
}

/** A plan of the book of the whole project. */
export async function planProjectBook(scan: ProjectScanResult, settings: PlanSettings, signal?: AbortSignal): Promise<DraftBook> {
  const { buildDraftBook, generateOutline } = await loadPipeline();
  const result = await generateOutline({ scan, ...settings, signal });
  const { outline, glossary, modelId, promptVersion } = result;
  return buildDraftBook({ bookId: crypto.randomUUID(), scan, ...settings, outline, glossary, modelId, promptVersion });
}

/** A plan of a book about one topic of the project. */
export async function planTopicBook(scan: ProjectScanResult, plan: TopicPlan, settings: PlanSettings, signal?: AbortSignal): Promise<DraftBook> {
  const { buildDraftBook, generateTopicOutline } = await loadPipeline();
  const result = await generateTopicOutline({ scan, ...plan, ...settings, signal });
  const { outline, glossary, modelId, promptVersion } = result;
  return buildDraftBook({ bookId: crypto.randomUUID(), scan, ...settings, outline, glossary, modelId, promptVersion, topic: plan.topic, bookType: "topic" });
}

/** Saves a plan as a new book; the summary is the shelf's entry for it until the list is read again. */
export async function saveDraftBook(draft: DraftBook, scan: ProjectScanResult): Promise<BookSummary> {
  const saved = await saveBookOutline(scan.sourcePath, draft.meta, draft.outline, draft.glossary);
  return {
    id: saved.bookId,
    bookPath: saved.bookPath,
    title: draft.outline.bookTitle,
    projectName: scan.projectName,
    sourcePath: scan.sourcePath,
    sourceHash: scan.sourceHash,
    version: 1,
    status: "draft",
    chapterCount: draft.outline.chapters.length,
    completedChapterCount: 0,
    updatedAt: new Date().toISOString(),
    ...(draft.meta.topic ? { topic: draft.meta.topic } : {}),
    bookType: draft.meta.bookType ?? null,
  };
}
