// One read per back-end command a view shows: its cache key and the typed client call behind it.
// Hooks beside the components pass these to the query cache; an event handler that must act on the
// current answer fetches the same read fresh through the cache (`staleTime: 0`).

import {
  accountGetState,
  getApiKeyStatus,
  getDataDirectoryInfo,
  getExportSettings,
  getLlmConfig,
  bookRunStatus,
  listProjectFiles,
  loadBook,
  scanProject,
} from "../backend";
import { checkAppUpdate } from "../reporting";
import { commandKey, type CommandQueryKey } from "./keys";

export interface CommandRead<T> {
  queryKey: CommandQueryKey;
  queryFn: () => Promise<T>;
}

export function commandRead<T>(command: string, args: Record<string, unknown>, fetch: () => Promise<T>): CommandRead<T> {
  return { queryKey: commandKey(command, args), queryFn: fetch };
}

export const apiKeyStatusRead = () => commandRead("get_api_key_status", {}, getApiKeyStatus);
export const llmConfigRead = () => commandRead("get_llm_config", {}, getLlmConfig);
export const dataDirectoryInfoRead = () => commandRead("get_data_directory_info", {}, getDataDirectoryInfo);
export const exportSettingsRead = () => commandRead("get_export_settings", {}, getExportSettings);
export const scanRead = (sourcePath: string, excludedPaths: string[] = []) =>
  commandRead("scan_project_command", { sourcePath, excludedPaths }, () => scanProject(sourcePath, excludedPaths));
export const projectFilesRead = (sourcePath: string) =>
  commandRead("list_project_files_command", { sourcePath, excludedPaths: [] }, () => listProjectFiles(sourcePath));
/** A book; the sample book is written in the interface language, so its language is part of the key. */
export const bookRead = (bookPath: string, sampleLanguage?: string) =>
  commandRead("load_book_command", { bookPath, language: sampleLanguage }, () => loadBook(bookPath));
/** Whether a live run holds the book (never for the built-in sample, which is not on disk). */
export const bookRunRead = (bookPath: string) => commandRead("book_run_status_command", { bookPath }, () => bookRunStatus(bookPath));
export const accountStateRead = () => commandRead("account_get_state", {}, accountGetState);
/** The update service's answer (a web request, keyed like a command so one cache holds it). */
export const appUpdateRead = () => commandRead("check_app_update", {}, checkAppUpdate);
