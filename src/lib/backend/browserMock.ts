// In-page answers for every command when the page runs in an ordinary browser (development and
// browser tests). Nothing here touches a disk or a network. A command without a fixture answers the
// smallest answer its description allows; every answer passes the bridge's check like the back end's.

import type { AccountState } from "../../types";
import { COMMAND_NAMES } from "./commandTable.generated";
import { minimalAnswer } from "./minimalAnswer";
import {
  FIXTURE_BOOK_PATH,
  FIXTURE_DATA_DIR,
  FIXTURE_MAIN_PATH,
  FIXTURE_PROGRAM,
  FIXTURE_SYMBOLS,
  fixtureBookSummary,
  fixtureDataDirectory,
  fixtureImpactReport,
  fixtureLoadedBook,
  fixtureProjectMap,
  fixtureScan,
} from "./mockFixtures";

type Args = Record<string, unknown>;

const LOCAL_DEV_API_BASE = "http://127.0.0.1:8787";

function initialAccountState(): AccountState {
  return {
    loggedIn: false,
    apiBase: LOCAL_DEV_API_BASE,
    user: null,
    officialBuild: true,
    devMode: true,
    reachable: true,
    connectError: null,
    connectFailure: null,
  };
}

let mockAccount: AccountState = initialAccountState();

/** Puts the mock account back to its signed-out start; for tests. */
export function resetBrowserMock(): void {
  mockAccount = initialAccountState();
}

function text(args: Args, key: string): string | undefined {
  const value = args[key];
  return typeof value === "string" && value !== "" ? value : undefined;
}

function positiveNumber(args: Args, key: string, fallback: number): number {
  const value = args[key];
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : fallback;
}

function snippetOf(args: Args) {
  const startLine = positiveNumber(args, "startLine", 1);
  const endLine = positiveNumber(args, "endLine", 8);
  const lines = FIXTURE_PROGRAM.split("\n");
  return {
    path: text(args, "filePath") ?? FIXTURE_MAIN_PATH,
    startLine,
    endLine,
    content: lines.slice(startLine - 1, Math.max(startLine, endLine)).join("\n"),
    language: "rust",
  };
}

function exportResult(args: Args, format: "epub") {
  const folder = text(args, "customExportDir") ?? `${FIXTURE_BOOK_PATH}/exports`;
  return { exportPath: `${folder}/sample-book-${Date.now()}.${format}`, format };
}

function answer(command: string, args: Args): unknown {
  switch (command) {
    case "delete_book_command":
    case "save_reading_state_command":
    case "update_generation_state_command":
    case "set_api_key":
    case "clear_api_key":
    case "set_export_directory":
    case "clear_export_directory":
    case "open_in_file_manager":
    case "save_four_layer_explain_command":
      return undefined;

    case "list_books_command":
      return [fixtureBookSummary()];
    case "list_unreadable_books_command":
      return [];
    case "load_book_command":
      return fixtureLoadedBook();
    case "book_run_status_command":
      return { live: false, heldHere: false };
    case "load_project_map_command":
      return fixtureProjectMap();

    case "scan_project_command":
      return fixtureScan(text(args, "sourcePath"));
    case "list_project_files_command":
      return { files: [FIXTURE_MAIN_PATH, "README.md"], fileCount: 2, truncated: false, entryFiles: [FIXTURE_MAIN_PATH], warning: null };
    case "read_source_file_command":
      return {
        path: text(args, "filePath") ?? FIXTURE_MAIN_PATH,
        totalLines: FIXTURE_PROGRAM.split("\n").length,
        content: FIXTURE_PROGRAM,
        language: "rust",
        symbols: FIXTURE_SYMBOLS,
      };
    case "read_source_snippet_command":
      return snippetOf(args);

    case "get_llm_config":
      return { activeProviderId: "deepseek", providers: {} };
    case "get_api_key_status":
      return { configured: true };
    case "get_app_paths":
      return { appDataDir: FIXTURE_DATA_DIR };
    case "get_export_settings":
      return { exportDirectory: null, defaultMode: "markdown", defaultDirectoryHint: "应用默认导出目录" };
    case "get_data_directory_info":
    case "set_data_directory_command":
    case "reset_data_directory_command":
      return fixtureDataDirectory();
    case "load_reading_state_command":
      return null;

    case "search_unified_knowledge_command":
      return { query: typeof args.query === "string" ? args.query : "", total: 0, items: [] };
    case "load_book_notes_command":
    case "load_four_layer_explains_command":
      return [];
    case "save_book_note_command":
      return args.note;
    case "delete_book_note_command":
      return true;
    case "export_book_notes_markdown_command":
      return "# Mock Exported Notes\n\n*暂无笔记*";
    case "save_download_command":
      return { path: `exports/${typeof args.fileName === "string" ? args.fileName : "download"}` };

    case "get_git_clone_settings_command":
      return { defaultParentDir: "cloned_repos", gitAvailable: true, gitVersion: "git version 2.0.0 (mock)" };
    case "resolve_clone_destination_command":
      return { repoName: "cloned-repo", destinationPath: "cloned_repos/cloned-repo" };
    case "clone_git_repository_command":
      return { sourcePath: text(args, "targetDir") ?? "cloned_repos/cloned-repo", projectName: "cloned-repo" };

    case "export_book_epub_command":
      return exportResult(args, "epub");
    case "export_book_pdf_command":
      // The back end prints the PDF and answers nothing: the page shows no path for it.
      return undefined;

    case "detect_incremental_changes_command":
      return {
        bookId: fixtureBookSummary().id,
        oldSourceHash: "sample-hash-123456",
        newSourceHash: "sample-hash-123456",
        changedFiles: [],
        affectedChapterIds: [],
        affectedChapterTitles: [],
        totalChapters: 2,
        canIncremental: true,
        sourceChanged: false,
        recommendation: "暂未检测到代码变更。",
      };
    case "query_git_diff_impact_command":
      return fixtureImpactReport(text(args, "topic"));

    case "account_get_state":
      return { ...mockAccount };
    case "account_send_code":
      return { ok: true, dev_code: "123456" };
    case "account_verify_code":
      mockAccount = { ...mockAccount, loggedIn: true, user: { nickname: "mock-user", has_password: false } };
      return { ok: true, access_token: "mock-access-token", refresh_token: "mock-refresh-token" };
    case "account_logout":
      mockAccount = { ...mockAccount, loggedIn: false, user: null };
      return undefined;
    case "account_captcha_challenge":
      return { challenge_id: `mock_challenge_${Date.now()}`, target_x: 150, notch_y: 60, bg_theme: 1 };
    case "account_captcha_verify":
      return { ok: true, captcha_token: `cap_mock_${Date.now()}` };
    case "account_set_api_base":
      mockAccount = { ...mockAccount, apiBase: typeof args.apiBase === "string" ? args.apiBase : mockAccount.apiBase };
      return undefined;
    case "account_bind":
    case "feedback_submit":
    case "account_report_stats":
    case "account_report_crash":
      return { ok: true };

    default:
      return minimalAnswer(command);
  }
}

const KNOWN_COMMANDS: ReadonlySet<string> = new Set(COMMAND_NAMES);

/**
 * The in-page answer for one command. A name the back end's table does not hold is refused with the
 * back end's own text, so a page that works against the mock cannot call a command the app lacks.
 */
export async function browserMock(command: string, args: Args = {}): Promise<unknown> {
  if (!KNOWN_COMMANDS.has(command)) throw new Error(`Command ${command} not found`);
  return answer(command, args);
}
