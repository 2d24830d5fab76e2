// One function per back-end command. Each builds the argument object in the command's order;
// undefined parameters are dropped by invokeCommand. The built-in sample is answered here, in the
// page, whether or not a back end is present.

import type {
  AccountServiceReply,
  AccountState,
  ApiKeyStatus,
  BookExportInput,
  BookGlossary,
  BookMeta,
  BookNote,
  BookOutline,
  BookSearchHit,
  BookRunStatus,
  BookSummary,
  CaptchaChallenge,
  CaptchaTrajectoryPoint,
  CaptchaVerifyResult,
  ChangeImpactReport,
  ChapterSourceSlice,
  CloneDestination,
  CloneResult,
  CrashReport,
  DataDirectoryInfo,
  ExportResult,
  ExportSettings,
  FactValidation,
  FeedbackInput,
  FileKnowledge,
  FourLayerExplainRecord,
  FullBookMergeResult,
  GenerationState,
  GitCloneSettings,
  IncrementalChangeReport,
  KeyFileValidation,
  KnowledgeIndexSummary,
  LlmConfig,
  LoadedBook,
  ProjectFileList,
  ProjectMap,
  ProjectScanResult,
  ReadingState,
  SaveChapterResult,
  SaveOutlineResult,
  SourceFileView,
  SourceSnippet,
  UnifiedSearchResult,
  UnreadableBook,
  UsageEvent,
} from "../../types";
import { formatInvokeError, invokeCommand } from "./invoke";
import { isSampleBook, isSampleProject, isSampleTarget } from "./sample/sampleIds";
import type { SampleBookContent } from "./sample/sampleTypes";

// The built-in sample book loads when a sample path is first asked for (or the shelf is listed).
const sampleContent = () => import("./sample/sampleContent");

// Reads that the built-in sample may answer take `sampleLanguage`, the interface language the
// sample is written in; the back end's answers do not depend on it.

/** The sample book's summary in `language`. */
export async function loadSampleBookSummary(language: string): Promise<BookSummary> {
  return (await sampleContent()).sampleBookSummary(language);
}

/** The sample book's content in `language`. */
export async function loadSampleBookContent(language: string): Promise<SampleBookContent> {
  return (await sampleContent()).getSampleBookContent(language);
}

// ---- Source analysis --------------------------------------------------------------------------

export async function scanProject(sourcePath: string, sampleLanguage: string, excludedPaths: string[] = []): Promise<ProjectScanResult> {
  if (isSampleTarget(sourcePath)) return (await sampleContent()).getSampleBookContent(sampleLanguage).scanResult;
  return invokeCommand("scan_project_command", { sourcePath, excludedPaths });
}

export async function listProjectFiles(sourcePath: string, excludedPaths: string[] = []): Promise<ProjectFileList> {
  if (isSampleTarget(sourcePath)) return (await sampleContent()).sampleFileList();
  return invokeCommand("list_project_files_command", { sourcePath, excludedPaths });
}

export async function validateKeyFiles(sourcePath: string, keyFiles: string[]): Promise<KeyFileValidation> {
  if (isSampleTarget(sourcePath)) return (await sampleContent()).sampleKeyFileValidation(keyFiles);
  return invokeCommand("validate_key_files_command", { sourcePath, keyFiles });
}

export async function sliceChapterSources(
  sourcePath: string,
  keyFiles: string[],
  sampleLanguage: string,
  maxChars?: number | null,
): Promise<ChapterSourceSlice> {
  if (isSampleTarget(sourcePath)) return (await sampleContent()).sampleSlice(keyFiles, sampleLanguage);
  return invokeCommand("slice_chapter_sources_command", { sourcePath, keyFiles, maxChars: maxChars ?? null });
}

export async function validateChapterFacts(sourcePath: string, chapterMarkdown: string): Promise<FactValidation> {
  return invokeCommand("validate_chapter_facts_command", { sourcePath, chapterMarkdown });
}

// Sample files are served only when the project is the sample itself: a real checkout that holds a
// file at a sample path shows its own file.
export async function readSourceSnippet(
  sourcePath: string,
  filePath: string,
  startLine: number,
  endLine: number,
  sampleLanguage: string,
): Promise<SourceSnippet> {
  if (isSampleTarget(sourcePath)) return (await sampleContent()).sampleSnippet(filePath, startLine, endLine, sampleLanguage);
  return invokeCommand("read_source_snippet_command", { sourcePath, filePath, startLine, endLine });
}

export async function readSourceFile(sourcePath: string, filePath: string, sampleLanguage: string): Promise<SourceFileView> {
  if (isSampleTarget(sourcePath)) return (await sampleContent()).sampleFile(filePath, sampleLanguage);
  return invokeCommand("read_source_file_command", { sourcePath, filePath });
}

export async function getGitCloneSettings(): Promise<GitCloneSettings> {
  return invokeCommand("get_git_clone_settings_command");
}

export async function resolveCloneDestination(url: string, parentDir?: string): Promise<CloneDestination> {
  return invokeCommand("resolve_clone_destination_command", { url, parentDir });
}

export async function cloneGitRepository(url: string, targetDir?: string, branch?: string, depth?: number): Promise<CloneResult> {
  return invokeCommand("clone_git_repository_command", { url, targetDir, branch, depth });
}

// ---- Settings ---------------------------------------------------------------------------------

export async function getApiKeyStatus(): Promise<ApiKeyStatus> {
  return invokeCommand("get_api_key_status");
}

export async function getApiKey(): Promise<string> {
  return invokeCommand("get_api_key");
}

export async function getLlmConfig(): Promise<LlmConfig> {
  return invokeCommand("get_llm_config");
}

export async function setLlmConfig(config: LlmConfig): Promise<void> {
  await invokeCommand("set_llm_config", { config });
}

export async function getExportSettings(): Promise<ExportSettings> {
  return invokeCommand("get_export_settings");
}

export async function setExportDirectory(directory: string): Promise<void> {
  await invokeCommand("set_export_directory", { directory });
}

export async function clearExportDirectory(): Promise<void> {
  await invokeCommand("clear_export_directory");
}

export async function getDataDirectoryInfo(): Promise<DataDirectoryInfo> {
  return invokeCommand("get_data_directory_info");
}

export async function setDataDirectory(directory: string, migrateExisting = true): Promise<DataDirectoryInfo> {
  return invokeCommand("set_data_directory_command", { directory, migrateExisting });
}

export async function resetDataDirectory(): Promise<DataDirectoryInfo> {
  return invokeCommand("reset_data_directory_command");
}

export async function openInFileManager(path: string): Promise<void> {
  await invokeCommand("open_in_file_manager", { path });
}

// ---- Books ------------------------------------------------------------------------------------

interface ListBooksOptions {
  /** Told the failure text when the back end could not list the books (only the sample is shown then). */
  onError?: (message: string) => void;
}

/** The shelf: the back end's books with the built-in sample once, first unless listed elsewhere. */
export async function listBooks(sampleLanguage: string, options: ListBooksOptions = {}): Promise<BookSummary[]> {
  // The sample's summary loads beside the back end's list: one round, not two.
  const summary = loadSampleBookSummary(sampleLanguage);
  summary.catch(() => undefined);
  let books: BookSummary[];
  try {
    books = await invokeCommand("list_books_command");
  } catch (error) {
    const sample = await summary;
    const message = formatInvokeError(error);
    console.warn("Failed to list books; showing the sample book only:", message);
    options.onError?.(message);
    return [sample];
  }
  const sample = await summary;
  if (!Array.isArray(books)) return [sample];
  let sawSample = false;
  const merged: BookSummary[] = [];
  for (const book of books) {
    if (isSampleBook(book.id) || isSampleBook(book.bookPath)) {
      if (!sawSample) merged.push(sample);
      sawSample = true;
    } else {
      merged.push(book);
    }
  }
  return sawSample ? merged : [sample, ...merged];
}

/** Book folders left off the shelf because their metadata cannot be used; never throws. */
export async function listUnreadableBooks(): Promise<UnreadableBook[]> {
  try {
    const found = await invokeCommand("list_unreadable_books_command");
    return Array.isArray(found) ? (found as UnreadableBook[]) : [];
  } catch (error) {
    console.warn("Failed to list unreadable books:", formatInvokeError(error));
    return [];
  }
}

export async function deleteBook(bookPath: string): Promise<void> {
  if (isSampleBook(bookPath)) return;
  await invokeCommand("delete_book_command", { bookPath });
}

export async function saveBookOutline(sourcePath: string, meta: BookMeta, outline: BookOutline, glossary: BookGlossary): Promise<SaveOutlineResult> {
  return invokeCommand("save_book_outline_command", { sourcePath, meta, outline, glossary });
}

export async function loadBook(bookPath: string, sampleLanguage: string): Promise<LoadedBook> {
  if (isSampleBook(bookPath)) return (await sampleContent()).sampleLoadedBook(sampleLanguage);
  return invokeCommand("load_book_command", { bookPath });
}

export async function saveChapter(bookPath: string, chapterId: string, order: number, title: string, content: string): Promise<SaveChapterResult> {
  return invokeCommand("save_chapter_command", { bookPath, chapterId, order, title, content });
}

export async function bookRunStatus(bookPath: string): Promise<BookRunStatus> {
  return invokeCommand("book_run_status_command", { bookPath });
}

export async function updateGenerationState(bookPath: string, state: GenerationState): Promise<void> {
  await invokeCommand("update_generation_state_command", { bookPath, state });
}

export async function mergeFullBook(
  bookPath: string,
  prefaceMd: string,
  prerequisitesAppendixMd: string,
  glossaryAppendixMd: string,
  aboutProjectMd: string,
  readingPath: string[],
): Promise<FullBookMergeResult> {
  return invokeCommand("merge_full_book_command", {
    bookPath,
    prefaceMd,
    prerequisitesAppendixMd,
    glossaryAppendixMd,
    aboutProjectMd,
    readingPath,
  });
}

export async function searchBook(bookPath: string, query: string, sampleLanguage: string): Promise<BookSearchHit[]> {
  if (isSampleBook(bookPath)) return (await sampleContent()).sampleSearch(query, sampleLanguage);
  return invokeCommand("search_book_command", { bookPath, query });
}

export async function exportBookEpub(bookPath: string, exportInput?: BookExportInput, customExportDir?: string): Promise<ExportResult> {
  return invokeCommand("export_book_epub_command", { bookPath, exportInput, customExportDir });
}

/** The PDF export prints through the window; it writes no file, so nothing is answered. */
export async function exportBookPdf(bookPath: string, exportInput?: BookExportInput, customExportDir?: string): Promise<void> {
  await invokeCommand("export_book_pdf_command", { bookPath, exportInput, customExportDir });
}

/** Writes a file the page offers for download into the export folder; answers where it went. */
export async function saveDownload(fileName: string, content: string): Promise<{ path: string }> {
  return invokeCommand("save_download_command", { fileName, content });
}

export async function saveReadingState(bookPath: string, state: ReadingState): Promise<void> {
  await invokeCommand("save_reading_state_command", { bookPath, state });
}

export async function loadReadingState(bookPath: string): Promise<ReadingState | null> {
  return invokeCommand("load_reading_state_command", { bookPath });
}

export async function loadBookNotes(bookPath: string): Promise<BookNote[]> {
  return invokeCommand("load_book_notes_command", { bookPath });
}

export async function saveBookNote(bookPath: string, note: BookNote): Promise<BookNote> {
  return invokeCommand("save_book_note_command", { bookPath, note });
}

export async function deleteBookNote(bookPath: string, noteId: string): Promise<boolean> {
  return invokeCommand("delete_book_note_command", { bookPath, noteId });
}

export async function exportBookNotesMarkdown(bookPath: string, bookTitle: string): Promise<string> {
  return invokeCommand("export_book_notes_markdown_command", { bookPath, bookTitle });
}

// ---- Knowledge index --------------------------------------------------------------------------

export async function rebuildKnowledgeIndex(bookPath: string, sourcePath?: string): Promise<KnowledgeIndexSummary> {
  return invokeCommand("rebuild_knowledge_index_command", { bookPath, sourcePath });
}

export async function ensureKnowledgeIndex(bookPath: string, sourcePath?: string): Promise<KnowledgeIndexSummary> {
  return invokeCommand("ensure_knowledge_index_command", { bookPath, sourcePath });
}

export async function queryFileKnowledge(bookPath: string, filePath: string): Promise<FileKnowledge> {
  return invokeCommand("query_file_knowledge_command", { bookPath, filePath });
}

export async function searchUnifiedKnowledge(bookPath: string, query: string, category?: string): Promise<UnifiedSearchResult> {
  return invokeCommand("search_unified_knowledge_command", { bookPath, query, category });
}

export async function saveFourLayerExplain(bookPath: string, record: FourLayerExplainRecord): Promise<void> {
  await invokeCommand("save_four_layer_explain_command", { bookPath, record });
}

export async function loadFourLayerExplains(bookPath: string): Promise<FourLayerExplainRecord[]> {
  return invokeCommand("load_four_layer_explains_command", { bookPath });
}

// ---- Project map ------------------------------------------------------------------------------

export async function loadProjectMap(bookPath: string, sampleLanguage: string): Promise<ProjectMap | null> {
  if (isSampleTarget(bookPath)) return (await sampleContent()).getSampleBookContent(sampleLanguage).projectMap;
  return invokeCommand("load_project_map_command", { bookPath });
}

export async function loadProjectMapForSource(sourcePath: string, bookPath: string | undefined, sampleLanguage: string): Promise<ProjectMap | null> {
  if (isSampleProject(sourcePath) || isSampleBook(sourcePath) || isSampleBook(bookPath)) {
    return (await sampleContent()).getSampleBookContent(sampleLanguage).projectMap;
  }
  return invokeCommand("load_project_map_for_source_command", { sourcePath, bookPath });
}

export async function buildProjectMapFromScan(scan: ProjectScanResult, sampleLanguage: string): Promise<ProjectMap> {
  if (isSampleProject(scan.sourcePath)) return (await sampleContent()).getSampleBookContent(sampleLanguage).projectMap;
  return invokeCommand("build_project_map_from_scan_command", { scan });
}

export async function saveProjectMap(sourcePath: string, map: ProjectMap, bookPath?: string): Promise<void> {
  if (isSampleTarget(sourcePath) || isSampleBook(bookPath)) return;
  await invokeCommand("save_project_map_command", { sourcePath, bookPath, map });
}

// ---- Change radar -----------------------------------------------------------------------------

export async function detectIncrementalChanges(bookPath: string, sourcePath: string): Promise<IncrementalChangeReport> {
  if (isSampleBook(bookPath) || isSampleTarget(sourcePath)) return (await sampleContent()).sampleChangeReport();
  return invokeCommand("detect_incremental_changes_command", { bookPath, sourcePath });
}

export async function queryGitDiffImpact(sourcePath: string, topic: string, keyFiles: string[] = [], bookPath?: string | null): Promise<ChangeImpactReport> {
  return invokeCommand("query_git_diff_impact_command", {
    sourcePath,
    topic,
    keyFiles,
    bookPath: bookPath ? bookPath : null,
  });
}

// ---- Account ----------------------------------------------------------------------------------

export async function accountGetState(): Promise<AccountState> {
  return invokeCommand("account_get_state");
}

export async function accountCaptchaChallenge(): Promise<CaptchaChallenge> {
  return invokeCommand("account_captcha_challenge");
}

export async function accountCaptchaVerify(
  challengeId: string,
  userX: number,
  durationMs: number,
  trajectory: CaptchaTrajectoryPoint[],
): Promise<CaptchaVerifyResult> {
  return invokeCommand("account_captcha_verify", { challengeId, userX, durationMs, trajectory });
}

export async function accountSendCode(identifier: string, kind: "phone" | "email", captchaToken?: string): Promise<AccountServiceReply> {
  return invokeCommand("account_send_code", { identifier, kind, captchaToken });
}

export async function accountVerifyCode(identifier: string, code: string): Promise<AccountServiceReply> {
  return invokeCommand("account_verify_code", { identifier, code });
}

export async function accountApplySessionTokens(accessToken: string, refreshToken: string): Promise<void> {
  await invokeCommand("account_apply_session_tokens", { accessToken, refreshToken });
}

export async function accountLogout(): Promise<void> {
  await invokeCommand("account_logout");
}

export async function accountSetApiBase(apiBase: string): Promise<void> {
  await invokeCommand("account_set_api_base", { apiBase });
}

export async function accountBind(identifier: string, code: string): Promise<AccountServiceReply> {
  return invokeCommand("account_bind", { identifier, code });
}

export async function accountLoginPassword(identifier: string, password: string): Promise<AccountServiceReply> {
  return invokeCommand("account_login_password", { identifier, password });
}

export async function accountSetPassword(newPassword: string, oldPassword?: string): Promise<AccountServiceReply> {
  return invokeCommand("account_set_password", { newPassword, oldPassword });
}

export async function accountResetPassword(identifier: string, code: string, newPassword: string): Promise<AccountServiceReply> {
  return invokeCommand("account_reset_password", { identifier, code, newPassword });
}

export async function accountUnbindIdentifier(kind: "phone" | "email"): Promise<AccountServiceReply> {
  return invokeCommand("account_unbind_identifier", { kind });
}

export async function accountDeleteAccount(): Promise<AccountServiceReply> {
  return invokeCommand("account_delete_account");
}

export async function accountReportStats(events: UsageEvent[]): Promise<AccountServiceReply> {
  return invokeCommand("account_report_stats", { events });
}

export async function accountReportCrash(report: CrashReport): Promise<AccountServiceReply> {
  return invokeCommand("account_report_crash", { report });
}

export async function feedbackSubmit(feedback: FeedbackInput): Promise<AccountServiceReply> {
  return invokeCommand("feedback_submit", {
    category: feedback.category,
    title: feedback.title,
    body: feedback.body,
    contact: feedback.contact,
    attachLogs: feedback.attachLogs ?? false,
  });
}
