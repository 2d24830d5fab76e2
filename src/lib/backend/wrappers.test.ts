import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as client from "./index";
import { installFakeShell, removeFakeShell, type FakeShell } from "../../testing/testShell";
import type { BookMeta, BookOutline, BookSummary, GenerationState, ProjectScanResult } from "../../types";
import { COMMAND_NAMES } from "./commandTable.generated";
import { minimalAnswer } from "./minimalAnswer";

const note = { id: "n1", chapterId: "c", chapterTitle: "t", quote: "q", comment: "x", color: "amber", createdAt: "", updatedAt: "" };
const scan = { sourcePath: "/src/app" } as ProjectScanResult;
const map = { version: 1 } as never;
const reading = { currentSectionId: "c1", scrollOffset: 0, readSectionIds: [], updatedAt: "t" };

// Each wrapper, the command it must send and the exact argument object (key order included).
const cases: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["scanProject default", () => client.scanProject("/p", "en-US"), "scan_project_command", { sourcePath: "/p", excludedPaths: [] }],
  ["scanProject", () => client.scanProject("/p", "en-US", ["dist"]), "scan_project_command", { sourcePath: "/p", excludedPaths: ["dist"] }],
  ["listProjectFiles", () => client.listProjectFiles("/p"), "list_project_files_command", { sourcePath: "/p", excludedPaths: [] }],
  ["getApiKeyStatus", () => client.getApiKeyStatus(), "get_api_key_status", {}],
  ["getApiKey", () => client.getApiKey(), "get_api_key", {}],
  ["getLlmConfig", () => client.getLlmConfig(), "get_llm_config", {}],
  ["setLlmConfig", () => client.setLlmConfig({ activeProviderId: "x", providers: {} }), "set_llm_config", { config: { activeProviderId: "x", providers: {} } }],
  ["getExportSettings", () => client.getExportSettings(), "get_export_settings", {}],
  ["setExportDirectory", () => client.setExportDirectory("/e"), "set_export_directory", { directory: "/e" }],
  ["clearExportDirectory", () => client.clearExportDirectory(), "clear_export_directory", {}],
  ["getDataDirectoryInfo", () => client.getDataDirectoryInfo(), "get_data_directory_info", {}],
  ["setDataDirectory default", () => client.setDataDirectory("/d"), "set_data_directory_command", { directory: "/d", migrateExisting: true }],
  ["setDataDirectory", () => client.setDataDirectory("/d", false), "set_data_directory_command", { directory: "/d", migrateExisting: false }],
  ["resetDataDirectory", () => client.resetDataDirectory(), "reset_data_directory_command", {}],
  ["openInFileManager", () => client.openInFileManager("/f"), "open_in_file_manager", { path: "/f" }],
  ["deleteBook", () => client.deleteBook("/b"), "delete_book_command", { bookPath: "/b" }],
  ["validateKeyFiles", () => client.validateKeyFiles("/p", ["a"]), "validate_key_files_command", { sourcePath: "/p", keyFiles: ["a"] }],
  ["saveBookOutline", () => client.saveBookOutline("/p", { id: "m" } as BookMeta, { chapters: [] } as unknown as BookOutline, { terms: [] }), "save_book_outline_command", { sourcePath: "/p", meta: { id: "m" }, outline: { chapters: [] }, glossary: { terms: [] } }],
  ["loadBook", () => client.loadBook("/b", "en-US"), "load_book_command", { bookPath: "/b" }],
  ["sliceChapterSources without budget", () => client.sliceChapterSources("/p", ["a"], "en-US"), "slice_chapter_sources_command", { sourcePath: "/p", keyFiles: ["a"], maxChars: null }],
  ["sliceChapterSources", () => client.sliceChapterSources("/p", ["a"], "en-US", 100000), "slice_chapter_sources_command", { sourcePath: "/p", keyFiles: ["a"], maxChars: 100000 }],
  ["saveChapter", () => client.saveChapter("/b", "c1", 2, "T", "body"), "save_chapter_command", { bookPath: "/b", chapterId: "c1", order: 2, title: "T", content: "body" }],
  ["validateChapterFacts", () => client.validateChapterFacts("/p", "md"), "validate_chapter_facts_command", { sourcePath: "/p", chapterMarkdown: "md" }],
  ["readSourceSnippet", () => client.readSourceSnippet("/p", "a.ts", 3, 9, "en-US"), "read_source_snippet_command", { sourcePath: "/p", filePath: "a.ts", startLine: 3, endLine: 9 }],
  ["bookRunStatus", () => client.bookRunStatus("/b"), "book_run_status_command", { bookPath: "/b" }],
  ["updateGenerationState", () => client.updateGenerationState("/b", { phase: "done" } as GenerationState), "update_generation_state_command", { bookPath: "/b", state: { phase: "done" } }],
  ["mergeFullBook", () => client.mergeFullBook("/b", "p", "r", "g", "a", ["preface"]), "merge_full_book_command", { bookPath: "/b", prefaceMd: "p", prerequisitesAppendixMd: "r", glossaryAppendixMd: "g", aboutProjectMd: "a", readingPath: ["preface"] }],
  ["searchBook", () => client.searchBook("/b", "q", "en-US"), "search_book_command", { bookPath: "/b", query: "q" }],
  ["exportBookEpub bare", () => client.exportBookEpub("/b"), "export_book_epub_command", { bookPath: "/b" }],
  ["exportBookEpub", () => client.exportBookEpub("/b", { sections: [], mermaidAssets: [] }, "/out"), "export_book_epub_command", { bookPath: "/b", exportInput: { sections: [], mermaidAssets: [] }, customExportDir: "/out" }],
  ["exportBookPdf", () => client.exportBookPdf("/b", undefined, "/out"), "export_book_pdf_command", { bookPath: "/b", customExportDir: "/out" }],
  ["readSourceFile", () => client.readSourceFile("/p", "a.ts", "en-US"), "read_source_file_command", { sourcePath: "/p", filePath: "a.ts" }],
  ["saveReadingState", () => client.saveReadingState("/b", reading), "save_reading_state_command", { bookPath: "/b", state: reading }],
  ["loadReadingState", () => client.loadReadingState("/b"), "load_reading_state_command", { bookPath: "/b" }],
  ["rebuildKnowledgeIndex", () => client.rebuildKnowledgeIndex("/b", "/p"), "rebuild_knowledge_index_command", { bookPath: "/b", sourcePath: "/p" }],
  ["ensureKnowledgeIndex bare", () => client.ensureKnowledgeIndex("/b"), "ensure_knowledge_index_command", { bookPath: "/b" }],
  ["queryFileKnowledge", () => client.queryFileKnowledge("/b", "a.ts"), "query_file_knowledge_command", { bookPath: "/b", filePath: "a.ts" }],
  ["loadProjectMap", () => client.loadProjectMap("/b", "en-US"), "load_project_map_command", { bookPath: "/b" }],
  ["loadProjectMapForSource", () => client.loadProjectMapForSource("/p", "/b", "en-US"), "load_project_map_for_source_command", { sourcePath: "/p", bookPath: "/b" }],
  ["loadProjectMapForSource bare", () => client.loadProjectMapForSource("/p", undefined, "en-US"), "load_project_map_for_source_command", { sourcePath: "/p" }],
  ["buildProjectMapFromScan", () => client.buildProjectMapFromScan(scan, "en-US"), "build_project_map_from_scan_command", { scan }],
  ["saveProjectMap", () => client.saveProjectMap("/p", map, "/b"), "save_project_map_command", { sourcePath: "/p", bookPath: "/b", map }],
  ["searchUnifiedKnowledge", () => client.searchUnifiedKnowledge("/b", "q", "symbol"), "search_unified_knowledge_command", { bookPath: "/b", query: "q", category: "symbol" }],
  ["getGitCloneSettings", () => client.getGitCloneSettings(), "get_git_clone_settings_command", {}],
  ["resolveCloneDestination", () => client.resolveCloneDestination("u", "/parent"), "resolve_clone_destination_command", { url: "u", parentDir: "/parent" }],
  ["cloneGitRepository", () => client.cloneGitRepository("u", "/t", "main", 1), "clone_git_repository_command", { url: "u", targetDir: "/t", branch: "main", depth: 1 }],
  ["cloneGitRepository bare", () => client.cloneGitRepository("u"), "clone_git_repository_command", { url: "u" }],
  ["loadBookNotes", () => client.loadBookNotes("/b"), "load_book_notes_command", { bookPath: "/b" }],
  ["saveBookNote", () => client.saveBookNote("/b", note), "save_book_note_command", { bookPath: "/b", note }],
  ["deleteBookNote", () => client.deleteBookNote("/b", "n1"), "delete_book_note_command", { bookPath: "/b", noteId: "n1" }],
  ["exportBookNotesMarkdown", () => client.exportBookNotesMarkdown("/b", "T"), "export_book_notes_markdown_command", { bookPath: "/b", bookTitle: "T" }],
  ["saveFourLayerExplain", () => client.saveFourLayerExplain("/b", { id: "r" } as never), "save_four_layer_explain_command", { bookPath: "/b", record: { id: "r" } }],
  ["loadFourLayerExplains", () => client.loadFourLayerExplains("/b"), "load_four_layer_explains_command", { bookPath: "/b" }],
  ["detectIncrementalChanges", () => client.detectIncrementalChanges("/b", "/p"), "detect_incremental_changes_command", { bookPath: "/b", sourcePath: "/p" }],
  ["queryGitDiffImpact defaults", () => client.queryGitDiffImpact("/p", "t"), "query_git_diff_impact_command", { sourcePath: "/p", topic: "t", keyFiles: [], bookPath: null }],
  ["queryGitDiffImpact empty book", () => client.queryGitDiffImpact("/p", "t", ["a"], ""), "query_git_diff_impact_command", { sourcePath: "/p", topic: "t", keyFiles: ["a"], bookPath: null }],
  ["queryGitDiffImpact", () => client.queryGitDiffImpact("/p", "t", ["a"], "/b"), "query_git_diff_impact_command", { sourcePath: "/p", topic: "t", keyFiles: ["a"], bookPath: "/b" }],
  ["accountGetState", () => client.accountGetState(), "account_get_state", {}],
  ["accountCaptchaChallenge", () => client.accountCaptchaChallenge(), "account_captcha_challenge", {}],
  ["accountCaptchaVerify", () => client.accountCaptchaVerify("c", 10.5, 900, [{ x: 1, y: 2, t: 3 }]), "account_captcha_verify", { challengeId: "c", userX: 10.5, durationMs: 900, trajectory: [{ x: 1, y: 2, t: 3 }] }],
  ["accountSendCode bare", () => client.accountSendCode("a@b.c", "email"), "account_send_code", { identifier: "a@b.c", kind: "email" }],
  ["accountSendCode", () => client.accountSendCode("a@b.c", "email", "tok"), "account_send_code", { identifier: "a@b.c", kind: "email", captchaToken: "tok" }],
  ["accountVerifyCode", () => client.accountVerifyCode("i", "123"), "account_verify_code", { identifier: "i", code: "123" }],
  ["accountApplySessionTokens", () => client.accountApplySessionTokens("a", "r"), "account_apply_session_tokens", { accessToken: "a", refreshToken: "r" }],
  ["accountLogout", () => client.accountLogout(), "account_logout", {}],
  ["accountSetApiBase", () => client.accountSetApiBase("http://x"), "account_set_api_base", { apiBase: "http://x" }],
  ["accountBind", () => client.accountBind("i", "c"), "account_bind", { identifier: "i", code: "c" }],
  ["accountLoginPassword", () => client.accountLoginPassword("i", "pw"), "account_login_password", { identifier: "i", password: "pw" }],
  ["accountSetPassword", () => client.accountSetPassword("new", "old"), "account_set_password", { newPassword: "new", oldPassword: "old" }],
  ["accountSetPassword without old", () => client.accountSetPassword("new"), "account_set_password", { newPassword: "new" }],
  ["accountResetPassword", () => client.accountResetPassword("i", "c", "n"), "account_reset_password", { identifier: "i", code: "c", newPassword: "n" }],
  ["accountUnbindIdentifier", () => client.accountUnbindIdentifier("phone"), "account_unbind_identifier", { kind: "phone" }],
  ["accountDeleteAccount", () => client.accountDeleteAccount(), "account_delete_account", {}],
  ["accountReportStats", () => client.accountReportStats([]), "account_report_stats", { events: [] }],
  ["accountReportCrash", () => client.accountReportCrash({ error_type: "e", error_message: "m", stack_trace: "s", created_at: "t" }), "account_report_crash", { report: { error_type: "e", error_message: "m", stack_trace: "s", created_at: "t" } }],
  ["feedbackSubmit defaults", () => client.feedbackSubmit({ category: "bug", title: "T", body: "B" }), "feedback_submit", { category: "bug", title: "T", body: "B", attachLogs: false }],
  ["feedbackSubmit", () => client.feedbackSubmit({ category: "bug", title: "T", body: "B", contact: "c", attachLogs: true }), "feedback_submit", { category: "bug", title: "T", body: "B", contact: "c", attachLogs: true }],
];

describe("wrappers inside the shell", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    shell.answer = (command) => minimalAnswer(command);
  });
  afterEach(removeFakeShell);

  it.each(cases)("%s sends exactly its arguments", async (_name, call, command, args) => {
    await call();
    expect(shell.calls).toHaveLength(1);
    expect(shell.calls[0]!.command).toBe(command);
    expect(shell.calls[0]!.args).toEqual(args);
    expect(Object.keys(shell.calls[0]!.args ?? {})).toEqual(Object.keys(args));
  });

  it("every wrapper's command is declared in the back end's command table", () => {
    // The page's list is the table's rendering (every back-end build checks it is current).
    const declared = new Set<string>(COMMAND_NAMES);
    expect(declared.size).toBeGreaterThan(70);
    const missing = [...new Set(cases.map(([, , command]) => command))].filter((command) => !declared.has(command));
    expect(missing).toEqual([]);
  });

  it("a wrapper's failure carries the back end's text", async () => {
    shell.bridge.invoke = () => Promise.reject("Book path not found: /b");
    await expect(client.loadBook("/b", "en-US")).rejects.toThrow("Book path not found: /b");
  });
});

describe("listBooks", () => {
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });
  const book = (id: string, bookPath = `/books/${id}`): BookSummary => ({
    ...{ projectName: "", sourcePath: "", sourceHash: "", version: 1, status: "draft", chapterCount: 0, completedChapterCount: 0, updatedAt: "" },
    ...{ id, bookPath, title: id },
  });

  it.each<[string, BookSummary[], string[]]>([
    ["puts the sample first when the back end does not list it", [book("a"), book("b")], [client.SAMPLE_BOOK_ID, "a", "b"]],
    ["replaces a listed copy in place", [book("a"), book(client.SAMPLE_BOOK_ID), book("b")], ["a", client.SAMPLE_BOOK_ID, "b"]],
    ["recognises a copy by its book path", [book("a"), book("x", client.SAMPLE_BOOK_PATH)], ["a", client.SAMPLE_BOOK_ID]],
    ["lists the sample once when listed twice", [book(client.SAMPLE_BOOK_ID), book("a"), book("y", client.SAMPLE_BOOK_PATH)], [client.SAMPLE_BOOK_ID, "a"]],
    ["keeps a user's book whose id merely mentions the sample", [book("my-official-sample-notes")], [client.SAMPLE_BOOK_ID, "my-official-sample-notes"]],
  ])("%s", async (_name, listed, ids) => {
    const shell = installFakeShell();
    shell.answer = () => listed;
    const books = await client.listBooks("en-US");
    expect(books.map((entry) => entry.id)).toEqual(ids);
    const sample = books.find((entry) => entry.id === client.SAMPLE_BOOK_ID)!;
    expect(sample.bookPath).toBe(client.SAMPLE_BOOK_PATH);
    expect(sample.status).toBe("completed");
  });

  it("shows the sample alone on failure and reports the failure", async () => {
    const shell = installFakeShell();
    shell.bridge.invoke = () => Promise.reject("IO error: permission denied");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const errors: string[] = [];
    const books = await client.listBooks("en-US", { onError: (message) => errors.push(message) });
    expect(books.map((entry) => entry.id)).toEqual([client.SAMPLE_BOOK_ID]);
    expect(errors).toEqual(["IO error: permission denied"]);
    expect(warn).toHaveBeenCalled();
  });
});

describe("sample requests never reach the back end", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
    shell.answer = (command) => minimalAnswer(command);
  });
  afterEach(removeFakeShell);

  const sampleCalls: [string, () => Promise<unknown>][] = [
    ["scanProject", () => client.scanProject(client.SAMPLE_SOURCE_PATH, "en-US")],
    ["scanProject of the book", () => client.scanProject(client.SAMPLE_BOOK_PATH, "en-US")],
    ["listProjectFiles", () => client.listProjectFiles(client.SAMPLE_SOURCE_PATH)],
    ["validateKeyFiles", () => client.validateKeyFiles(client.SAMPLE_SOURCE_PATH, ["x"])],
    ["deleteBook", () => client.deleteBook(client.SAMPLE_BOOK_PATH)],
    ["loadBook", () => client.loadBook(client.SAMPLE_BOOK_PATH, "en-US")],
    ["loadBook by id", () => client.loadBook(client.SAMPLE_BOOK_ID, "en-US")],
    ["sliceChapterSources", () => client.sliceChapterSources(client.SAMPLE_SOURCE_PATH, [], "en-US")],
    ["readSourceSnippet", () => client.readSourceSnippet(client.SAMPLE_SOURCE_PATH, "x.ts", 1, 2, "en-US")],
    ["readSourceFile", () => client.readSourceFile(client.SAMPLE_SOURCE_PATH, "x.ts", "en-US")],
    ["searchBook", () => client.searchBook(client.SAMPLE_BOOK_PATH, "x", "en-US")],
    ["loadProjectMap", () => client.loadProjectMap(client.SAMPLE_BOOK_PATH, "en-US")],
    ["loadProjectMapForSource by book", () => client.loadProjectMapForSource("/real", client.SAMPLE_BOOK_PATH, "en-US")],
    ["buildProjectMapFromScan", () => client.buildProjectMapFromScan({ sourcePath: client.SAMPLE_SOURCE_PATH } as ProjectScanResult, "en-US")],
    ["saveProjectMap", () => client.saveProjectMap(client.SAMPLE_SOURCE_PATH, map)],
    ["detectIncrementalChanges", () => client.detectIncrementalChanges(client.SAMPLE_BOOK_PATH, client.SAMPLE_SOURCE_PATH)],
  ];
  it.each(sampleCalls)("%s", async (_name, call) => {
    await call();
    expect(shell.calls).toEqual([]);
  });

  it.each<[string, () => Promise<unknown>]>([
    ["a checkout whose path contains the sample's name", () => client.scanProject("/home/me/vue3-core", "en-US")],
    ["a real project holding a file at a sample path", () => client.readSourceFile("/home/me/app", client.SAMPLE_FILE_PATHS[0]!, "en-US")],
    ["a snippet of such a file", () => client.readSourceSnippet("/home/me/app", client.SAMPLE_FILE_PATHS[0]!, 1, 3, "en-US")],
    ["a book whose path mentions the sample", () => client.deleteBook("/books/official-sample-copy")],
  ])("%s goes to the back end", async (_name, call) => {
    await call();
    expect(shell.calls).toHaveLength(1);
  });
});
