// Records exchanged with the back end. Field names are the JSON keys the commands read and write;
// optional members are the ones a command may leave out. Records described on the back end
// (*.records.json) come from records.generated.ts; the rest are still written here.

export type { ApiKeyStatus, LlmConfig, LlmProviderConfig } from "./llm";

// ---- Application core -------------------------------------------------------------------------

export interface AppPaths {
  [key: string]: string;
}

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

export interface AccountUser {
  phone_masked?: string | null;
  email_masked?: string | null;
  has_phone?: boolean;
  has_email?: boolean;
  has_password?: boolean;
  nickname?: string | null;
  [key: string]: unknown;
}

export interface AccountState {
  loggedIn: boolean;
  apiBase: string;
  user: AccountUser | null;
  officialBuild: boolean;
  devMode: boolean;
  reachable: boolean;
  connectError: string | null;
}

export interface CaptchaChallenge {
  challenge_id: string;
  target_x: number;
  notch_y: number;
  bg_theme: number;
}

export interface CaptchaVerifyResult {
  ok: boolean;
  captcha_token?: string;
}

export interface CaptchaTrajectoryPoint {
  x: number;
  y: number;
  t: number;
}

export interface AccountServiceReply {
  ok?: boolean;
  message?: string;
  dev_code?: string;
  access_token?: string;
  refresh_token?: string;
  [key: string]: unknown;
}

export interface CrashReport {
  error_type: string;
  error_message: string;
  stack_trace?: string;
  created_at: string;
}

export interface UsageEvent {
  event_name: string;
  properties: Record<string, unknown>;
  timestamp: string;
}

export interface FeedbackInput {
  category: string;
  title: string;
  body: string;
  contact?: string;
  attachLogs?: boolean;
}

// ---- Front-end records kept in browser storage ------------------------------------------------

export interface RecentProject {
  path: string;
  name: string;
  lastOpenedAt: string;
  kind: "local" | "git";
  gitUrl?: string;
}
