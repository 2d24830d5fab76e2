// A whole book through the back end: the full run writes every chapter without saved text, then the
// front and back matter, merges the book and refreshes the project; the incremental run rewrites
// the chapters a source change touched and merges again. Both record their progress in the book's
// generation state, so the book's status follows the run, including when it fails or is cancelled.

import i18next from "i18next";
import type { ModelFactory } from "../ai/resolveModel";
import { loadBook, mergeFullBook, rebuildKnowledgeIndex, saveBookOutline, saveChapter, scanProject } from "../backend/wrappers";
import { languageProfile } from "../generation/languageProfiles";
import { generateProjectMap } from "../projectMap/generate";
import { DEFAULT_GENERATION_SETTINGS } from "../generation/settings";
import type { BookGlossary, BookMeta, BookOutline, BookSummary, GenerationState, LoadedBook, LoadedChapter, OutlineChapter, ProjectScanResult } from "../../types";
import { writeChapter, type WrittenChapter } from "./chapter";
import { generateFrontMatter } from "./frontMatter";
import { isAbortError, pipelineModel, type PipelineModelOptions } from "./model";
import { MIN_CHAPTER_CHARS, polishChapterEdges } from "./polish";
import {
  normalizeGenerationState,
  pendingChapters,
  throwIfCancelled,
  withSavedChapter,
  writeGenerationState,
  type PipelinePhase,
} from "./state";

const MAX_CHAPTER_ATTEMPTS = 3;

export interface GenerationProgress {
  phase: PipelinePhase;
  currentChapterOrder?: number;
  currentChapterTitle?: string;
  completedCount: number;
  totalCount: number;
  /** The catalogue key of the message, and its values. */
  messageKey: string;
  messageValues: Record<string, string | number>;
  /** The message in the interface language. */
  message: string;
}

export interface RunResult {
  fullBookPath: string;
  completedCount: number;
  cancelled: false;
}

/** What the book's own project looks like after a finished book; given by the window that runs. */
type ProjectRefresh = (context: {
  scan: ProjectScanResult;
  bookPath: string;
  depthMode: string;
  readerProfile: string;
  /** The listed book's language, else the one its chapters were written in. */
  bookLanguage: string;
  outline: BookOutline;
  glossary: BookGlossary;
  settingsSource?: PipelineModelOptions["settingsSource"];
}) => Promise<void>;

export interface RunOptions extends PipelineModelOptions {
  signal?: AbortSignal;
  onProgress?: (progress: GenerationProgress) => void;
  /** The project refresh after a full run: the project map unless given; null skips it. */
  refreshProject?: ProjectRefresh | null;
  /** The source folders left out of the project scan after a full run. */
  excludedPaths?: string[];
  /** The interface language of progress lines and failure texts; Simplified Chinese unless given. */
  language?: string;
}

interface BookSettings {
  depthMode: string;
  readerProfile: string;
  tokenStrategy: string;
  bookLanguage: string;
}

function settingsOf(meta: BookMeta): BookSettings {
  const text = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);
  return {
    depthMode: text(meta.depthMode, "standard"),
    readerProfile: text(meta.readerProfile, "experienced"),
    tokenStrategy: text(meta.tokenStrategy, "unlimited"),
    bookLanguage: text(meta.bookLanguage, "zh-CN"),
  };
}

/** The interface language of a run's texts (and of the built-in sample's answers). */
function interfaceLanguage(options: RunOptions): string {
  return options.language || "zh-CN";
}

function t(language: string, key: string, values: Record<string, string | number> = {}): string {
  return i18next.t(key, { ...values, lng: language });
}

function progress(
  phase: PipelinePhase,
  completedCount: number,
  totalCount: number,
  messageKey: string,
  messageValues: Record<string, string | number> = {},
  chapter?: OutlineChapter,
): Omit<GenerationProgress, "message"> {
  return {
    phase,
    ...(chapter ? { currentChapterOrder: chapter.order, currentChapterTitle: chapter.title } : {}),
    completedCount,
    totalCount,
    messageKey,
    messageValues,
  };
}

/** Errors of a run that the caller shows; the chapter that failed travels with it. */
class ChapterFailure extends Error {
  constructor(
    message: string,
    readonly chapterId: string,
  ) {
    super(message);
    this.name = "ChapterFailure";
  }
}

type RunKind = "full" | "incremental";

const MESSAGES: Record<RunKind, { writing: string; retry: string; polishing: string; done: string }> = {
  full: {
    writing: "pipeline.writingChapter",
    retry: "pipeline.chapterRetry",
    polishing: "pipeline.polishingChapter",
    done: "pipeline.chapterFinished",
  },
  incremental: {
    writing: "pipeline.incrementalWriting",
    retry: "pipeline.incrementalRetry",
    polishing: "pipeline.incrementalPolishing",
    done: "pipeline.incrementalChapterDone",
  },
};

/** A chapter as the book's loader gives it back, from the save's answer. */
function savedChapter(chapter: OutlineChapter, chapterFile: string, content: string): LoadedChapter {
  const fileName = chapterFile.slice(chapterFile.lastIndexOf("/") + 1);
  return { id: chapter.id, order: chapter.order, title: chapter.title, fileName, content };
}

/**
 * One run in hand: the book as loaded at its start with the chapters the run saved since, and the
 * state as last recorded.
 */
class BookRunner {
  state: GenerationState;
  completed: number;
  private provider?: ModelFactory;

  constructor(
    readonly kind: RunKind,
    readonly summary: BookSummary,
    public book: LoadedBook,
    readonly settings: BookSettings,
    readonly total: number,
    completed: number,
    readonly options: RunOptions,
  ) {
    this.state = normalizeGenerationState(book.state, summary.id);
    this.completed = completed;
  }

  get language(): string {
    return interfaceLanguage(this.options);
  }

  report(value: Omit<GenerationProgress, "message">): void {
    this.options.onProgress?.({ ...value, message: t(this.language, value.messageKey, value.messageValues) });
  }

  async record(state: GenerationState): Promise<void> {
    this.state = await writeGenerationState(this.summary.bookPath, state);
  }

  async model(): Promise<ModelFactory> {
    this.provider ??= await pipelineModel(this.options);
    return this.provider;
  }

  /** Writes, polishes and saves one chapter; the state follows each step. */
  async chapter(chapter: OutlineChapter, previousContent: string | undefined): Promise<void> {
    const { signal } = this.options;
    const messages = MESSAGES[this.kind];
    const { outline } = this.book;
    throwIfCancelled(signal);
    this.report(progress("writing", this.completed, this.total, messages.writing, { order: chapter.order, title: chapter.title }, chapter));
    await this.record({ ...this.state, phase: "writing", currentChapterId: chapter.id, cancelled: false });

    let written: WrittenChapter | undefined;
    let lastError: unknown;
    for (let attempt = 1; attempt <= MAX_CHAPTER_ATTEMPTS && !written; attempt++) {
      throwIfCancelled(signal);
      if (attempt > 1) {
        const values = { order: chapter.order, title: chapter.title, attempt: attempt - 1, max: MAX_CHAPTER_ATTEMPTS - 1 };
        this.report(progress("writing", this.completed, this.total, messages.retry, values, chapter));
      }
      try {
        const answer = await writeChapter({
          sourcePath: this.summary.sourcePath,
          outline,
          glossary: this.book.glossary,
          chapter,
          ...this.settings,
          previousChapterContent: previousContent,
          signal,
          provider: await this.model(),
        });
        if (answer.content.trim().length >= MIN_CHAPTER_CHARS) written = answer;
        else console.warn(`第 ${chapter.order} 章（${chapter.title}）生成内容过短或为空 (长度: ${answer.content.trim().length})，准备重试...`);
      } catch (error) {
        lastError = error;
        console.warn(`第 ${chapter.order} 章（${chapter.title}）第 ${attempt} 次尝试生成失败:`, error);
      }
    }
    if (!written) {
      throwIfCancelled(signal);
      if (isAbortError(lastError)) throw lastError;
      const cause = lastError instanceof Error ? lastError.message : lastError !== undefined ? String(lastError) : t(this.language, "pipeline.chapterEmptyAnswers");
      throw new ChapterFailure(t(this.language, "pipeline.chapterFailed", { order: chapter.order, title: chapter.title, cause }), chapter.id);
    }

    throwIfCancelled(signal);
    this.report(progress("adjacentPolish", this.completed, this.total, messages.polishing, { order: chapter.order, title: chapter.title }, chapter));
    const profile = languageProfile(this.settings.bookLanguage);
    const index = outline.chapters.findIndex((candidate) => candidate.id === chapter.id);
    const previous = index > 0 ? outline.chapters[index - 1] : undefined;
    const next = index >= 0 ? outline.chapters[index + 1] : undefined;
    const text = await polishChapterEdges({
      chapterTitle: profile.chapterLabel(chapter.order, chapter.title),
      prevSummary: previous ? previous.summary : profile.firstChapterNote,
      currentChapterMd: written.content,
      nextSummary: next ? `${profile.chapterLabel(next.order, next.title)} - ${next.summary}` : profile.finalChapterNote,
      bookLanguage: this.settings.bookLanguage,
      signal,
      provider: await this.model(),
    });
    if (text.trim().length < MIN_CHAPTER_CHARS) {
      throw new ChapterFailure(t(this.language, "pipeline.chapterBlocked", { order: chapter.order }), chapter.id);
    }
    // A cancellation during the polish of an incremental run keeps the chapter's old text.
    if (this.kind === "incremental") throwIfCancelled(signal);
    const saved = await saveChapter(this.summary.bookPath, chapter.id, chapter.order, chapter.title, text);
    this.completed += 1;

    // The run follows the book it writes without reading it back whole after every chapter, which
    // would make each chapter cost more than the one before. The text sent takes its place among the
    // chapters loaded at the start (the file differs only where the save moved a citation onto its
    // declaration), and the save changed the recorded state only in what the record below sets.
    this.book = { ...this.book, chapters: withSavedChapter(this.book.chapters, savedChapter(chapter, saved.chapterFile, text)) };
    const completedIds = [...this.state.completedChapterIds.filter((id) => id !== chapter.id), chapter.id];
    await this.record({ ...this.state, completedChapterIds: completedIds, phase: "writing", currentChapterId: null });
    this.report(progress("writing", this.completed, this.total, messages.done, { order: chapter.order, title: chapter.title }));
  }

  /** The saved text of the outline chapter right before this one, if it has one. */
  previousContent(chapter: OutlineChapter): string | undefined {
    const index = this.book.outline.chapters.findIndex((candidate) => candidate.id === chapter.id);
    if (index <= 0) return undefined;
    const previous = this.book.outline.chapters[index - 1]!;
    const saved = this.book.chapters.find((loaded) => loaded.order === previous.order);
    return saved && saved.content.trim() !== "" ? saved.content : undefined;
  }

  async frontMatterAndMerge(sourceHash: string | undefined): Promise<{ fullBookPath: string; readingPath: string[] }> {
    const meta = this.book.meta;
    const frontMatter = await generateFrontMatter({
      projectName: this.summary.projectName,
      outline: this.book.outline,
      glossary: this.book.glossary,
      readerProfile: this.settings.readerProfile,
      bookLanguage: this.settings.bookLanguage,
      techStack: Array.isArray(meta.techStack) ? meta.techStack.filter((item): item is string => typeof item === "string") : [],
      ...(sourceHash !== undefined ? { sourceHash } : {}),
      signal: this.options.signal,
      provider: await this.model(),
    });
    const merged = await mergeFullBook(
      this.summary.bookPath,
      frontMatter.prefaceMd,
      frontMatter.prerequisitesAppendixMd,
      frontMatter.glossaryAppendixMd,
      frontMatter.aboutProjectMd,
      frontMatter.readingPath,
    );
    return { fullBookPath: merged.fullBookPath, readingPath: frontMatter.readingPath };
  }

  /**
   * Records why the run stopped: "cancelled" for a cancellation, else "failed" with the chapter
   * that failed. A failure to record is logged; the run's own error is what the caller sees.
   */
  async recordStop(error: unknown): Promise<void> {
    const cancelled = isAbortError(error);
    const failedIds = [...this.state.failedChapterIds];
    const failedChapter = error instanceof ChapterFailure ? error.chapterId : this.state.currentChapterId;
    if (!cancelled && failedChapter && !failedIds.includes(failedChapter)) failedIds.push(failedChapter);
    try {
      await this.record({
        ...this.state,
        phase: cancelled ? "cancelled" : "failed",
        currentChapterId: null,
        failedChapterIds: failedIds,
        cancelled,
      });
    } catch (recordError) {
      console.warn("Failed to record the stopped run:", recordError);
    }
  }
}

async function startRun(summary: BookSummary, language: string): Promise<{ book: LoadedBook; settings: BookSettings }> {
  const book = await loadBook(summary.bookPath, language);
  return { book, settings: settingsOf(book.meta) };
}

export async function runFullBook(summary: BookSummary, options: RunOptions = {}): Promise<RunResult> {
  const { book, settings } = await startRun(summary, interfaceLanguage(options));
  const pending = pendingChapters(book.outline, book);
  const total = book.outline.chapters.length;
  const runner = new BookRunner("full", summary, book, settings, total, total - pending.length, options);
  let fullBookPath: string;
  try {
    runner.report(
      pending.length > 0
        ? progress("writing", runner.completed, total, "pipeline.startWritingChapters", { count: pending.length, total })
        : progress("writing", runner.completed, total, "pipeline.chaptersDoneAssemble"),
    );
    for (const chapter of pending) await runner.chapter(chapter, runner.previousContent(chapter));

    throwIfCancelled(options.signal);
    runner.report(progress("bookPolish", runner.completed, total, "pipeline.generatingFrontmatter"));
    await runner.record({ ...runner.state, phase: "bookPolish", currentChapterId: null });
    const sourceHash = typeof book.meta.sourceHash === "string" ? book.meta.sourceHash : undefined;
    fullBookPath = (await runner.frontMatterAndMerge(sourceHash)).fullBookPath;
    await runner.record({ ...runner.state, phase: "done", currentChapterId: null, cancelled: false });
  } catch (error) {
    await runner.recordStop(error);
    throw error;
  }
  runner.report(progress("done", total, total, "pipeline.fullBookDoneSummary", { path: fullBookPath, count: total }));
  await refreshProject(summary, runner, options);
  return { fullBookPath, completedCount: total, cancelled: false };
}

/** The project map of the book's project, written with the finished book as context. */
const refreshProjectMap: ProjectRefresh = async (context) => {
  await generateProjectMap({
    scan: context.scan,
    depthMode: context.depthMode as never,
    readerProfile: context.readerProfile as never,
    bookPath: context.bookPath,
    silent: true,
    targetLanguage: context.bookLanguage,
    bookContext: { outline: context.outline, glossary: context.glossary },
    ...(context.settingsSource ? { settings: context.settingsSource } : {}),
  });
};

async function refreshProject(summary: BookSummary, runner: BookRunner, options: RunOptions): Promise<void> {
  const refresh = options.refreshProject === undefined ? refreshProjectMap : options.refreshProject;
  if (!refresh) return;
  try {
    const scan = await scanProject(summary.sourcePath, interfaceLanguage(options), options.excludedPaths ?? DEFAULT_GENERATION_SETTINGS.excludedPaths);
    const bookLanguage = (summary as BookSummary & { bookLanguage?: string }).bookLanguage;
    await refresh({
      scan,
      bookPath: summary.bookPath,
      depthMode: runner.settings.depthMode,
      readerProfile: runner.settings.readerProfile,
      bookLanguage: bookLanguage || runner.settings.bookLanguage,
      outline: runner.book.outline,
      glossary: runner.book.glossary,
      ...(options.settingsSource ? { settingsSource: options.settingsSource } : {}),
    });
  } catch (error) {
    console.warn("Failed to refresh AI project map after book completion:", error);
  }
}

export async function runIncremental(
  summary: BookSummary,
  affectedChapterIds: readonly string[],
  newSourceHash: string | undefined,
  options: RunOptions = {},
): Promise<RunResult> {
  const { book, settings } = await startRun(summary, interfaceLanguage(options));
  const affected = book.outline.chapters.filter((chapter) => affectedChapterIds.includes(chapter.id));
  const total = affected.length;
  const runner = new BookRunner("incremental", summary, book, settings, total, 0, options);
  let fullBookPath: string;
  try {
    await runner.record({
      ...runner.state,
      completedChapterIds: runner.state.completedChapterIds.filter((id) => !affectedChapterIds.includes(id)),
      phase: "writing",
    });
    runner.report(progress("writing", 0, total, "pipeline.incrementalPreparing", { total }));
    for (const chapter of affected) await runner.chapter(chapter, runner.previousContent(chapter));

    throwIfCancelled(options.signal);
    runner.report(progress("bookPolish", runner.completed, total, "pipeline.incrementalAssembling"));
    await runner.record({ ...runner.state, phase: "bookPolish", currentChapterId: null });
    const sourceHash = newSourceHash ?? (typeof book.meta.sourceHash === "string" ? book.meta.sourceHash : undefined);
    const merged = await runner.frontMatterAndMerge(sourceHash);
    fullBookPath = merged.fullBookPath;
    if (newSourceHash !== undefined) {
      // The metadata as the chapter saves and the merge left it: loaded once, now.
      const latest = { ...(await loadBook(summary.bookPath, interfaceLanguage(options))), outline: runner.book.outline, glossary: runner.book.glossary };
      // The merge has just written the reading path into the outline; the outline saved with the
      // new source hash carries it, so saving never drops it.
      await saveBookOutline(
        summary.sourcePath,
        { ...latest.meta, sourceHash: newSourceHash, lastIncrementalAt: new Date().toISOString() },
        { ...latest.outline, readingPath: merged.readingPath },
        latest.glossary,
      );
    }
    await runner.record({ ...runner.state, phase: "done", currentChapterId: null, cancelled: false });
  } catch (error) {
    await runner.recordStop(error);
    throw error;
  }
  rebuildKnowledgeIndex(summary.bookPath, summary.sourcePath).catch((error: unknown) =>
    console.warn("Failed to rebuild knowledge index after incremental update:", error),
  );
  runner.report(progress("done", total, total, "pipeline.incrementalCompleted", { count: total }));
  return { fullBookPath, completedCount: total, cancelled: false };
}
