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

export type {
  BookGlossary,
  BookMeta,
  BookNote,
  BookOutline,
  BookSearchHit,
  BookRunStatus,
  BookSummary,
  FullBookMergeResult,
  GenerationState,
  GlossaryTerm,
  LoadedBook,
  LoadedChapter,
  OutlineChapter,
  ReadingState,
  SaveChapterResult,
  SaveOutlineResult,
  UnreadableBook,
} from "./records.generated";

// ---- Knowledge index --------------------------------------------------------------------------

export type {
  BookLinkEntry,
  ChapterFileReference,
  CodeLineExplanationRecord,
  FactMapEntry,
  FileKnowledge,
  FourLayerExplainRecord,
  KnowledgeIndexSummary,
  UnifiedSearchItem,
  UnifiedSearchResult,
} from "./records.generated";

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

// ---- Published copies ------------------------------------------------------------------------

export type { PublishedBookEntry } from "./records.generated";

// ---- Book export ------------------------------------------------------------------------------

export type { ExportResult, SavedDownload } from "./records.generated";

export type { BookExportInput, BookExportSection, MermaidExportAsset } from "./records.generated";

// ---- Account client ---------------------------------------------------------------------------

/** What a failure names beside its code (the account state's connectFailure carries one). */
export type { FailureFacts } from "../lib/backend/backendError";

export type {
  AccountServiceReply,
  AccountState,
  AccountUser,
  CaptchaChallenge,
  CaptchaTrajectoryPoint,
  CaptchaVerifyResult,
  CrashReport,
  FeedbackInput,
  UsageEvent,
} from "./records.generated";

// ---- Front-end records kept in browser storage ------------------------------------------------

export interface RecentProject {
  path: string;
  name: string;
  lastOpenedAt: string;
  kind: "local" | "git";
  gitUrl?: string;
}
