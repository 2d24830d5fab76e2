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
  DataDirectoryInfo,
  ExportSettings,
  FileSummary,
  KeyFileValidation,
  LanguageStat,
  ModifiedSymbol,
  ProjectFileList,
  ProjectScanResult,
  SourceSnippet,
  TouchedFact,
} from "./records.generated";

export interface SourceSymbol {
  name: string;
  kind: string;
  startLine: number;
  endLine: number;
}

export interface FactMarker {
  path: string;
  startLine: number;
  endLine: number;
  raw: string;
}

export interface FactValidation {
  valid: FactMarker[];
  invalid: { marker: FactMarker; reason: string }[];
}

export interface ChapterSourceSlice {
  coverageNote: string;
  content: string;
  fileLineCounts: { path: string; lineCount: number }[];
  symbols: { path: string; symbols: SourceSymbol[] }[];
}

export interface SourceFileView {
  path: string;
  totalLines: number;
  content: string;
  language: string;
  symbols: SourceSymbol[];
}

export interface GitCloneSettings {
  defaultParentDir: string;
  gitAvailable: boolean;
  gitVersion: string | null;
}

export interface CloneDestination {
  repoName: string;
  destinationPath: string;
}

export interface CloneResult {
  sourcePath: string;
  projectName: string;
}

// ---- Books ------------------------------------------------------------------------------------

export type DepthMode = "quick" | "standard" | "deep";
export type ReaderProfile = "beginner" | "experienced" | "maintainer";
export type TokenStrategy = "unlimited" | "economical";
export type BookStatus = "draft" | "generating" | "completed" | "failed" | "cancelled";

export interface BookMeta {
  id: string;
  title: string;
  projectName: string;
  sourcePath: string;
  sourceHash: string;
  createdAt?: string;
  updatedAt?: string;
  version: number;
  modelId?: string;
  promptVersion?: string;
  depthMode?: DepthMode | string;
  readerProfile?: ReaderProfile | string;
  bookLanguage?: string;
  tokenStrategy?: TokenStrategy | string;
  status: BookStatus | string;
  chapterCount: number;
  completedChapterCount: number;
  estimatedCostCny?: number;
  techStack?: string[];
  topic?: string;
  bookType?: string;
  cacheKeyPrefix?: string;
  lastIncrementalAt?: string;
  isSampleBook?: boolean;
}

export interface OutlineChapter {
  id: string;
  order: number;
  title: string;
  summary: string;
  keyFiles: string[];
  dependsOn?: string[];
  estimatedInputTokens?: number;
  estimatedOutputTokens?: number;
  estimatedDurationMinutes?: number;
  status?: string;
}

export interface BookOutline {
  bookTitle: string;
  summary: string;
  chapters: OutlineChapter[];
  estimatedTotalTokens?: number;
  estimatedDurationMinutes?: number;
  estimatedCostCny?: number;
  readingPath?: string[];
}

export interface GlossaryTerm {
  term: string;
  definition: string;
  plainExplanation: string;
  firstChapterId: string;
  aliases?: string[];
}

export interface BookGlossary {
  terms: GlossaryTerm[];
}

export interface GenerationState {
  bookId: string;
  phase: string;
  currentChapterId: string | null;
  completedChapterIds: string[];
  failedChapterIds: unknown[];
  updatedAt?: string;
  cancelled?: boolean;
}

export interface LoadedChapter {
  id: string;
  order: number;
  title: string;
  fileName: string;
  content: string;
}

export interface LoadedBook {
  bookPath: string;
  meta: BookMeta;
  outline: BookOutline;
  glossary: BookGlossary;
  state: GenerationState | null;
  chapters: LoadedChapter[];
  fullBookContent: string | null;
}

export interface BookSummary {
  id: string;
  title: string;
  projectName: string;
  sourcePath: string;
  sourceHash: string;
  version: number;
  status: string;
  chapterCount: number;
  completedChapterCount: number;
  updatedAt: string;
  bookPath: string;
  topic?: string | null;
  bookType?: string | null;
}

/**
 * Whether a live run holds the book (a book left "generating" by a run that died is not held), and
 * whether that run's process is the one asking.
 */
export interface BookRunStatus {
  live: boolean;
  heldHere: boolean;
}

/** A book folder the shelf cannot show: its meta.json exists but cannot be read or parsed. */
export interface UnreadableBook {
  bookPath: string;
  /** The back end's line naming the file and the failure. */
  message: string;
}

export interface BookNote {
  id: string;
  chapterId: string;
  chapterTitle: string;
  quote: string;
  comment: string;
  color: string;
  createdAt: string;
  updatedAt: string;
}

export interface ReadingState {
  currentSectionId: string | null;
  scrollOffset: number;
  readSectionIds: string[];
  updatedAt: string;
}

export interface BookSearchHit {
  chapterId: string;
  chapterOrder: number;
  chapterTitle: string;
  snippet: string;
  lineNumber: number;
}

export interface SaveOutlineResult {
  bookId: string;
  bookPath: string;
}

export interface SaveChapterResult {
  chapterFile: string;
  chapterId: string;
}

export interface FullBookMergeResult {
  fullBookPath: string;
  chapterCount: number;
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

// ---- Change radar -----------------------------------------------------------------------------

export interface IncrementalChangeReport {
  bookId: string;
  oldSourceHash: string;
  newSourceHash: string;
  changedFiles: string[];
  affectedChapterIds: string[];
  affectedChapterTitles: string[];
  totalChapters: number;
  canIncremental: boolean;
  recommendation: string;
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

export interface ExportResult {
  exportPath: string;
  format: string;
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
