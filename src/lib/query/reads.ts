// One read per back-end command a view shows: its cache key and the typed client call behind it.
// Views pass these to the query cache (`useQuery(read)`); an event handler that must act on the
// current answer fetches the same read fresh through the cache (`staleTime: 0`).

import {
  accountGetState,
  bookRunStatus,
  detectIncrementalChanges,
  getApiKeyStatus,
  getDataDirectoryInfo,
  getExportSettings,
  getGitCloneSettings,
  getLlmConfig,
  listBooks,
  listProjectFiles,
  listUnreadableBooks,
  loadBook,
  loadBookNotes,
  loadFourLayerExplains,
  loadProjectMap,
  loadProjectMapForSource,
  loadSampleBookSummary,
  queryFileKnowledge,
  queryGitDiffImpact,
  readSourceFile,
  readSourceSnippet,
  resolveCloneDestination,
  scanProject,
  searchBook,
  searchUnifiedKnowledge,
} from "../backend";
import { isSampleBook, isSampleTarget } from "../backend/sample/sampleIds";
import { validateFacts } from "../citations";
import { checkAppUpdate } from "../reporting";
import { commandKey, type CommandQueryKey } from "./keys";

interface CommandRead<T> {
  queryKey: CommandQueryKey;
  queryFn: () => Promise<T>;
}

/** The key holds exactly the arguments `fetch` sends, so invalidation by command name reaches it. */
function commandRead<T>(command: string, args: Record<string, unknown>, fetch: () => Promise<T>): CommandRead<T> {
  return { queryKey: commandKey(command, args), queryFn: fetch };
}

/**
 * Reads the built-in sample may answer take the interface language it is written in; its answers
 * carry that language in their key, the back end's (which do not depend on it) do not.
 */
const sampleKey = (isSample: boolean, language: string) => (isSample ? language : undefined);

export const apiKeyStatusRead = () => commandRead("get_api_key_status", {}, getApiKeyStatus);
export const llmConfigRead = () => commandRead("get_llm_config", {}, getLlmConfig);
export const dataDirectoryInfoRead = () => commandRead("get_data_directory_info", {}, getDataDirectoryInfo);
export const exportSettingsRead = () => commandRead("get_export_settings", {}, getExportSettings);
export const gitCloneSettingsRead = () => commandRead("get_git_clone_settings_command", {}, getGitCloneSettings);
export const cloneDestinationRead = (url: string, parentDir?: string) =>
  commandRead("resolve_clone_destination_command", { url, parentDir }, () => resolveCloneDestination(url, parentDir));
export const scanRead = (sourcePath: string, language: string, excludedPaths: readonly string[] = []) =>
  commandRead("scan_project_command", { sourcePath, excludedPaths, language: sampleKey(isSampleTarget(sourcePath), language) }, () =>
    scanProject(sourcePath, language, [...excludedPaths]),
  );
export const projectFilesRead = (sourcePath: string, excludedPaths: readonly string[] = []) =>
  commandRead("list_project_files_command", { sourcePath, excludedPaths }, () => listProjectFiles(sourcePath, [...excludedPaths]));
export const sourceFileRead = (sourcePath: string, filePath: string, language: string) =>
  commandRead("read_source_file_command", { sourcePath, filePath, language: sampleKey(isSampleTarget(sourcePath), language) }, () =>
    readSourceFile(sourcePath, filePath, language),
  );
export const sourceSnippetRead = (sourcePath: string, filePath: string, startLine: number, endLine: number, language: string) =>
  commandRead(
    "read_source_snippet_command",
    { sourcePath, filePath, startLine, endLine, language: sampleKey(isSampleTarget(sourcePath), language) },
    () => readSourceSnippet(sourcePath, filePath, startLine, endLine, language),
  );
/** The shelf, the built-in sample among its books. */
export const bookListRead = (language: string) => commandRead("list_books_command", { language }, () => listBooks(language));
export const unreadableBooksRead = () => commandRead("list_unreadable_books_command", {}, listUnreadableBooks);
export const bookRead = (bookPath: string, language: string) =>
  commandRead("load_book_command", { bookPath, language: sampleKey(isSampleBook(bookPath), language) }, () => loadBook(bookPath, language));
/** The built-in sample's shelf entry, answered in the page. */
export const sampleBookSummaryRead = (language: string) => commandRead("sample_book_summary", { language }, () => loadSampleBookSummary(language));
/** Whether a live run holds the book (never for the built-in sample, which is not on disk). */
export const bookRunRead = (bookPath: string) => commandRead("book_run_status_command", { bookPath }, () => bookRunStatus(bookPath));
/** The lines of a book's chapters that hold a text. */
export const bookSearchRead = (bookPath: string, query: string, language: string) =>
  commandRead("search_book_command", { bookPath, query, language: sampleKey(isSampleBook(bookPath), language) }, () => searchBook(bookPath, query, language));
export const bookNotesRead = (bookPath: string) => commandRead("load_book_notes_command", { bookPath }, () => loadBookNotes(bookPath));
/** Which chapters the source tree's changes since the book was written touch. */
export const incrementalChangesRead = (bookPath: string, sourcePath: string) =>
  commandRead("detect_incremental_changes_command", { bookPath, sourcePath }, () => detectIncrementalChanges(bookPath, sourcePath));
/** The map stored with a book. */
export const bookProjectMapRead = (bookPath: string, language: string) =>
  commandRead("load_project_map_command", { bookPath, language: sampleKey(isSampleTarget(bookPath), language) }, () => loadProjectMap(bookPath, language));
/** The stored map of a tree (or of its book). */
export const projectMapForSourceRead = (sourcePath: string, bookPath: string | undefined, language: string) =>
  commandRead(
    "load_project_map_for_source_command",
    { sourcePath, bookPath, language: sampleKey(isSampleTarget(sourcePath) || isSampleBook(bookPath), language) },
    () => loadProjectMapForSource(sourcePath, bookPath, language),
  );
/** A chapter's citations checked against the source tree, as the back end counts them. */
export const chapterFactsRead = (sourcePath: string, chapterMarkdown: string, language: string) =>
  commandRead("validate_chapter_facts_command", { sourcePath, chapterMarkdown, language: sampleKey(isSampleTarget(sourcePath), language) }, () =>
    validateFacts(sourcePath, chapterMarkdown, language),
  );
export const fileKnowledgeRead = (bookPath: string, filePath: string) =>
  commandRead("query_file_knowledge_command", { bookPath, filePath }, () => queryFileKnowledge(bookPath, filePath));
export const knowledgeSearchRead = (bookPath: string, query: string, category?: string) =>
  commandRead("search_unified_knowledge_command", { bookPath, query, category }, () => searchUnifiedKnowledge(bookPath, query, category));
export const fourLayerExplainsRead = (bookPath: string) =>
  commandRead("load_four_layer_explains_command", { bookPath }, () => loadFourLayerExplains(bookPath));
export const changeImpactRead = (sourcePath: string, topic: string, keyFiles: readonly string[], bookPath: string | null) =>
  commandRead("query_git_diff_impact_command", { sourcePath, topic, keyFiles, bookPath }, () => queryGitDiffImpact(sourcePath, topic, [...keyFiles], bookPath));
export const accountStateRead = () => commandRead("account_get_state", {}, accountGetState);
/** The update service's answer (a web request, keyed like a command so one cache holds it). */
export const appUpdateRead = () => commandRead("check_app_update", {}, checkAppUpdate);
