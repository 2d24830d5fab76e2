import { beforeEach, describe, expect, it } from "vitest";
import { checkedAnswer } from "./answerCheck";
import { browserMock, resetBrowserMock } from "./browserMock";
import { COMMAND_NAMES } from "./commandTable.generated";
import { minimalRecord } from "./minimalAnswer";

describe("browserMock", () => {
  beforeEach(resetBrowserMock);

  it.each([
    "delete_book_command",
    "save_reading_state_command",
    "update_generation_state_command",
    "set_api_key",
    "clear_api_key",
    "set_export_directory",
    "clear_export_directory",
    "open_in_file_manager",
    "save_four_layer_explain_command",
    "account_set_api_base",
    "export_book_pdf_command",
  ])("%s changes state only and answers nothing", async (command) => {
    await expect(browserMock(command, {})).resolves.toBeUndefined();
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    ["get_api_key_status", {}, { configured: true }],
    ["load_reading_state_command", { bookPath: "b" }, null],
    ["book_run_status_command", { bookPath: "b" }, { live: false, heldHere: false }],
    ["get_export_settings", {}, { exportDirectory: null, defaultMode: "markdown", defaultDirectoryHint: "应用默认导出目录" }],
    ["search_unified_knowledge_command", { query: "q" }, { query: "q", total: 0, items: [] }],
    ["load_book_notes_command", {}, []],
    ["load_four_layer_explains_command", {}, []],
    ["save_book_note_command", { note: { id: "n" } }, { id: "n" }],
    ["delete_book_note_command", {}, true],
    ["export_book_notes_markdown_command", {}, "# Mock Exported Notes\n\n*暂无笔记*"],
    ["get_git_clone_settings_command", {}, { defaultParentDir: "cloned_repos", gitAvailable: true, gitVersion: "git version 2.0.0 (mock)" }],
    ["resolve_clone_destination_command", { url: "u" }, { repoName: "cloned-repo", destinationPath: "cloned_repos/cloned-repo" }],
    ["clone_git_repository_command", { url: "u", targetDir: "/t" }, { sourcePath: "/t", projectName: "cloned-repo" }],
    ["list_project_files_command", {}, { files: ["src/main.rs", "README.md"], fileCount: 2, truncated: false, entryFiles: ["src/main.rs"], warning: null }],
    ["account_bind", {}, { ok: true }],
    ["feedback_submit", {}, { ok: true }],
    ["account_report_stats", {}, { ok: true }],
    ["account_report_crash", {}, { ok: true }],
  ])("%s answers %j", async (command, args, expected) => {
    await expect(browserMock(command, args)).resolves.toEqual(expected);
  });

  it.each(["something_unknown", "get_app_path", "GET_APP_PATHS", ""])("refuses %j, a name the command table lacks", async (command) => {
    await expect(browserMock(command, {})).rejects.toThrow(`Command ${command} not found`);
  });

  it("answers every name of the command table with an answer that passes the bridge's check", async () => {
    const args = { bookPath: "b", sourcePath: "/p", note: minimalRecord("BookNote") };
    const refused: string[] = [];
    for (const command of COMMAND_NAMES) {
      const answer = await browserMock(command, args);
      try {
        checkedAnswer(command, answer);
      } catch (error) {
        refused.push(String(error));
      }
    }
    expect(refused).toEqual([]);
  });

  it.each<[string, unknown]>([
    ["rebuild_knowledge_index_command", { factCount: 0, symbolCount: 0, fileCount: 0, rebuilt: false }],
    ["search_book_command", []],
    ["get_api_key", ""],
    ["set_llm_config", null],
  ])("answers %s, which has no fixture, with the least its description allows", async (command, expected) => {
    expect(await browserMock(command, {})).toEqual(expected);
  });

  it("lists and loads the fixture book with fact markers, a diagram and an inference", async () => {
    const books = (await browserMock("list_books_command")) as { id: string; chapterCount: number }[];
    expect(books.map((book) => [book.id, book.chapterCount])).toEqual([["a1111111-1111-4111-8111-111111111111", 2]]);
    const book = (await browserMock("load_book_command", { bookPath: "x" })) as { chapters: { content: string }[]; state: { phase: string } };
    const text = book.chapters.map((chapter) => chapter.content).join("\n");
    expect(book.state.phase).toBe("done");
    expect(text).toMatch(/\[FACT:src\/main\.rs:1-4\]/);
    expect(text).toContain("```mermaid");
    expect(text).toContain("[INFERENCE:");
  });

  it("scans the requested folder, else the fixture project", async () => {
    expect(await browserMock("scan_project_command", { sourcePath: "/p" })).toMatchObject({ sourcePath: "/p", fileCount: 2, totalLines: 15, sourceHash: "sample-hash-123456" });
    expect(await browserMock("scan_project_command", {})).toMatchObject({ sourcePath: "fixtures/sample-project" });
  });

  it("reads the nine-line program and its snippets", async () => {
    const file = (await browserMock("read_source_file_command", {})) as { path: string; content: string; symbols: { name: string }[] };
    expect(file.path).toBe("src/main.rs");
    expect(file.content.split("\n")).toHaveLength(9);
    expect(file.symbols.map((symbol) => symbol.name)).toEqual(["main", "greet"]);
    expect(await browserMock("read_source_snippet_command", {})).toMatchObject({ path: "src/main.rs", startLine: 1, endLine: 8 });
    const snippet = (await browserMock("read_source_snippet_command", { filePath: "a.rs", startLine: 6, endLine: 8 })) as { content: string };
    expect(snippet.content.split("\n")[0]).toBe("fn greet(name: &str) {");
  });

  it.each<[Record<string, unknown>, RegExp]>([
    [{ customExportDir: "/out" }, /^\/out\/sample-book-\d+\.epub$/],
    [{}, /^fixtures\/v0\.5-sample-book\/exports\/sample-book-\d+\.epub$/],
  ])("an EPUB export sent %j names its file", async (args, pattern) => {
    const result = (await browserMock("export_book_epub_command", args)) as { exportPath: string; format: string };
    expect(result.format).toBe("epub");
    expect(result.exportPath).toMatch(pattern);
  });

  it("answers change checks with no changes and a fixed impact report", async () => {
    expect(await browserMock("detect_incremental_changes_command", {})).toMatchObject({ changedFiles: [], recommendation: "暂未检测到代码变更。" });
    const impact = (await browserMock("query_git_diff_impact_command", { topic: "渲染" })) as Record<string, unknown>;
    expect(impact).toMatchObject({ topic: "渲染", totalChangedFiles: 1, topicChangedFiles: ["src/main.rs"], hasGit: true });
    expect(await browserMock("query_git_diff_impact_command", {})).toMatchObject({ topic: "主题" });
  });

  it("keeps one mock account for the page: sign in, change service address, sign out", async () => {
    expect(await browserMock("account_get_state")).toMatchObject({ loggedIn: false, reachable: true, devMode: true, connectError: null });
    expect(await browserMock("account_send_code", { identifier: "a" })).toEqual({ ok: true, dev_code: "123456" });
    expect(await browserMock("account_verify_code", {})).toMatchObject({ access_token: expect.any(String), refresh_token: expect.any(String) });
    expect(await browserMock("account_get_state")).toMatchObject({ loggedIn: true });
    await browserMock("account_set_api_base", { apiBase: "https://accounts.example" });
    expect(await browserMock("account_get_state")).toMatchObject({ apiBase: "https://accounts.example" });
    await browserMock("account_logout");
    expect(await browserMock("account_get_state")).toMatchObject({ loggedIn: false, user: null });
  });

  it("answers captcha requests with time-stamped identifiers", async () => {
    expect(await browserMock("account_captcha_challenge")).toMatchObject({ challenge_id: expect.stringMatching(/^mock_challenge_\d+$/), target_x: 150, notch_y: 60, bg_theme: 1 });
    expect(await browserMock("account_captcha_verify")).toMatchObject({ ok: true, captcha_token: expect.stringMatching(/^cap_mock_\d+$/) });
  });
});
