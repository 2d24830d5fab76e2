// Records exchanged with the back end. Field names are the JSON keys the commands read and write;
// optional members are the ones a command may leave out. Records described on the back end
// (*.records.json) come from records.generated.ts; the rest are still written here.

export type { ApiKeyStatus, LlmConfig, LlmProviderConfig } from "./llm";

// ---- Application core -------------------------------------------------------------------------

export type { AppPaths } from "./records.generated";

// ---- Source analysis --------------------------------------------------------------------------

export type {
  ChangeImpactReport,
  ChapterSourceSlice,
  CloneDestination,
  CloneResult,
  DataDirectoryInfo,
  ExportSettings,
  FactMarker,
  FactValidation,
  FileLineCount,
  FileSummary,
  FileSymbols,
  GitCloneSettings,
  IncrementalChangeReport,
  InvalidFact,
  KeyFileValidation,
  LanguageStat,
  ModifiedSymbol,
  ProjectFileList,
  ProjectScanResult,
  SourceFileView,
  SourceSnippet,
  SourceSymbol,
  TouchedFact,
} from "./records.generated";

// ---- Books ------------------------------------------------------------------------------------

export type DepthMode = "quick" | "standard" | "deep";
export type ReaderProfile = "beginner" | "experienced" | "maintainer";
export type TokenStrategy = "unlimited" | "economical";
export type BookStatus = "draft" | "generating" | "completed" | "failed" | "cancelled";

export type {
  BookGlossary,
  BookMeta,
  BookNote,
  BookOutline,
  BookSearchHit,
  BookSummary,
  FullBookMergeResult,
  GlossaryTerm,
  LoadedBook,
  LoadedChapter,
  OutlineChapter,
  ReadingState,
  SaveChapterResult,
  SaveOutlineResult,
  UnreadableBook,
} from "./records.generated";

export interface GenerationState {
  bookId: string;
  phase: string;
  currentChapterId: string | null;
  completedChapterIds: string[];
  failedChapterIds: unknown[];
  updatedAt?: string;
  cancelled?: boolean;
}

/**
 * Whether a live run holds the book (a book left "generating" by a run that died is not held), and
 * whether that run's process is the one asking.
 */
export interface BookRunStatus {
  live: boolean;
  heldHere: boolean;
}

// ---- Knowledge index --------------------------------------------------------------------------

export interface FactMapEntry {
  id: string;
  chapterId: string;
  chapterTitle: string;
  filePath: string;
  startLine: number;
  endLine: number;
  paragraphId: string | null;
  contextSnippet: string | null;
}

export interface BookLinkEntry {
  filePath: string;
  name: string;
  kind: string;
  startLine: number;
  endLine: number;
  chapterIds: string[];
  factIds: string[];
}

export interface FileKnowledge {
  facts: FactMapEntry[];
  links: BookLinkEntry[];
  referencedRanges: { startLine: number; endLine: number }[];
}

export interface KnowledgeIndexSummary {
  factCount: number;
  symbolCount: number;
  fileCount: number;
  rebuilt: boolean;
}

export interface UnifiedSearchItem {
  id: string;
  category: string;
  title: string;
  subtitle?: string;
  badge?: string;
  filePath?: string;
  startLine?: number;
  endLine?: number;
  chapterId?: string;
  chapterTitle?: string;
  snippet?: string;
  concepts?: string[];
  stepId?: string;
}

export interface UnifiedSearchResult {
  query: string;
  total: number;
  items: UnifiedSearchItem[];
}

export interface CodeLineExplanationRecord {
  lineNumber: number;
  sourceLine: string;
  explanation: string;
}

export interface FourLayerExplainRecord {
  id: string;
  projectId: string;
  symbolName: string;
  filePath: string;
  architectureContext: string;
  responsibility: string;
  codeDeepDive: string;
  designRationale: string;
  summary?: string;
  lineByLine?: CodeLineExplanationRecord[];
  snippetStartLine?: number;
  snippetEndLine?: number;
  updatedAt: string;
}

// ---- Project map ------------------------------------------------------------------------------

export type {
  ConceptDistributionEntry,
  KeyFunctionEntry,
  LearningStepQuiz,
  ProjectMap,
  ProjectMapDiagrams,
  ProjectMapLayer,
  ProjectMapLearningStep,
  ProjectMapModule,
  ProjectMapOverview,
} from "./records.generated";

// ---- Book export ------------------------------------------------------------------------------

export type { ExportResult, SavedDownload } from "./records.generated";

export interface BookExportSection {
  title: string;
  markdown: string;
}

export interface MermaidExportAsset {
  id: string;
  pngBase64: string;
}

export interface BookExportInput {
  sections: BookExportSection[];
  mermaidAssets: MermaidExportAsset[];
}

// ---- Account client ---------------------------------------------------------------------------

export type {
  AccountServiceReply,
  AccountState,
  AccountUser,
  CaptchaChallenge,
  CaptchaVerifyResult,
  CrashReport,
  FeedbackInput,
  UsageEvent,
} from "./records.generated";

export interface CaptchaTrajectoryPoint {
  x: number;
  y: number;
  t: number;
}

// ---- Front-end records kept in browser storage ------------------------------------------------

export interface RecentProject {
  path: string;
  name: string;
  lastOpenedAt: string;
  kind: "local" | "git";
  gitUrl?: string;
}
