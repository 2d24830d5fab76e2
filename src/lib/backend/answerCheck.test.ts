import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { checkedAnswer, recordMismatch } from "./answerCheck";
import { emptyScanResult } from "../../testing/projectMaps";

function scan(): Record<string, unknown> {
  return {
    ...emptyScanResult({ fileCount: 2, totalLines: 30, sourceFiles: ["src/lib.rs", "src/main.rs"] }),
    languages: [{ language: "Rust", fileCount: 2, lineCount: 30 }],
    coreFileSummaries: [{ path: "src/main.rs", lineCount: 3, preview: "fn main() {}" }],
  };
}

describe("recordMismatch", () => {
  it("accepts a well-shaped record, with optional fields absent or null", () => {
    expect(recordMismatch("ProjectScanResult", scan())).toBeNull();
    const trimmed = scan();
    delete trimmed.sourceFilesTotal;
    delete trimmed.scanWarning;
    expect(recordMismatch("ProjectScanResult", trimmed)).toBeNull();
  });

  it.each<[string, (value: Record<string, unknown>) => void, string]>([
    ["a missing required field", (v) => delete v.sourceHash, "sourceHash is missing, expected text"],
    ["a number sent as text", (v) => (v.fileCount = "2"), 'fileCount is "2", expected u32'],
    ["a negative count", (v) => (v.totalLines = -1), "totalLines is -1, expected u64"],
    ["a fraction", (v) => (v.fileCount = 1.5), "fileCount is 1.5, expected u32"],
    ["a count past u32", (v) => (v.fileCount = 4_294_967_296), "fileCount is 4294967296, expected u32"],
    ["a list that is no list", (v) => (v.techStack = "Rust"), 'techStack is "Rust", expected a list of text'],
    ["a wrong list item", (v) => (v.sourceFiles = ["a", 3]), "sourceFiles[1] is 3, expected text"],
    [
      "a wrong field of a nested record",
      (v) => (v.languages = [{ language: "Rust", fileCount: true, lineCount: 1 }]),
      "languages[0].fileCount is true, expected u32",
    ],
    ["a nested record that is no object", (v) => (v.coreFileSummaries = [[]]), "coreFileSummaries[0] is a list, expected FileSummary"],
    ["an optional field of the wrong type", (v) => (v.sourceFilesTruncated = "no"), 'sourceFilesTruncated is "no", expected bool'],
  ])("names the field on %s", (_name, spoil, expected) => {
    const value = scan();
    spoil(value);
    expect(recordMismatch("ProjectScanResult", value)).toBe(expected);
  });
});

describe("checkedAnswer", () => {
  it("passes answers of commands that describe none unchanged", () => {
    expect(checkedAnswer("a_command_without_description", "anything")).toBe("anything");
  });

  it("refuses a described command's wrong-shaped answer, naming the command and the field", () => {
    expect(() => checkedAnswer("scan_project_command", { ...scan(), languages: null })).toThrow(
      "scan_project_command answered a wrong shape: languages is null, expected a list of LanguageStat",
    );
    expect(() => checkedAnswer("load_project_map_command", null)).toThrow(
      "load_project_map_command answered a wrong shape: the answer is null, expected ProjectMap",
    );
  });

  it.each<[string, string, unknown, string]>([
    ["get_api_key_status", "a status without its flag", {}, "configured is missing, expected bool"],
    ["get_llm_config", "providers as a list", { activeProviderId: "deepseek", providers: [] }, "providers is a list, expected an object of LlmProviderConfig"],
    [
      "get_llm_config",
      "a provider's model of the wrong type",
      { activeProviderId: "x", providers: { x: { providerId: "x", apiKey: "", baseUrl: "", model: 3, customModels: [] } } },
      'providers["x"].model is 3, expected text',
    ],
    ["set_llm_config", "an answer where none is due", { ok: true }, "the answer is an object, expected null"],
    ["get_app_paths", "the data folder under another key", { dataDir: "/d" }, "appDataDir is missing, expected text"],
    ["set_data_directory_command", "a count sent as text", { currentDataDir: "/d", isCustom: true, defaultDataDir: "/d", booksDir: "/d/books", exportsDir: "/d/exports", projectsDir: "/d/projects", existingBooksCountInDefault: 0, currentBooksCount: "2" }, 'currentBooksCount is "2", expected u64'],
    ["account_get_state", "a flag sent as text", { loggedIn: true, apiBase: "https://a", user: null, officialBuild: true, devMode: "false", reachable: true, connectError: null }, 'devMode is "false", expected bool'],
    ["account_captcha_challenge", "a position sent as text", { challenge_id: "c", target_x: "150", notch_y: 60, bg_theme: 7 }, 'target_x is "150", expected number'],
    ["account_send_code", "a reply that is no object", "sent", 'the answer is "sent", expected AccountServiceReply'],
    ["account_verify_code", "a flag sent as text", { ok: "yes" }, 'ok is "yes", expected bool'],
  ])("refuses a wrong-shaped answer of %s: %s", (command, _name, answer, expected) => {
    expect(() => checkedAnswer(command, answer)).toThrow(`${command} answered a wrong shape: ${expected}`);
  });

  it("accepts a service's reply with keys it does not describe, and a refusal without `ok`", () => {
    const reply = { ok: true, dev_code: "135790", session_id: "s-1" };
    expect(checkedAnswer("account_send_code", reply)).toBe(reply);
    expect(checkedAnswer("account_captcha_verify", {})).toEqual({});
    expect(checkedAnswer("account_get_state", { loggedIn: true, apiBase: "https://a", user: { nickname: "n", level: 3 }, officialBuild: true, devMode: false, reachable: true, connectError: null })).toBeTruthy();
  });

  it.each<[string, string, unknown, string]>([
    ["get_api_key", "a key sent as a number", 12345678, "the answer is a number, expected text"],
    [
      "get_llm_config",
      "a provider's key sent as a number",
      { activeProviderId: "x", providers: { x: { providerId: "x", apiKey: 12345678, baseUrl: "", model: "m", customModels: [] } } },
      'providers["x"].apiKey is a number, expected text',
    ],
    ["account_login_password", "a token sent as a number", { ok: true, access_token: 12345678 }, "access_token is a number, expected text"],
    ["account_captcha_verify", "a captcha token sent as a number", { ok: true, captcha_token: 12345678 }, "captcha_token is a number, expected text"],
  ])("never shows a secret in the refusal of %s: %s", (command, _name, answer, expected) => {
    let message = "";
    try {
      checkedAnswer(command, answer);
    } catch (error) {
      message = (error as Error).message;
    }
    expect(message).toBe(`${command} answered a wrong shape: ${expected}`);
    expect(message).not.toContain("12345678");
  });

  const fact = { id: "c-fact-1", chapterId: "c", chapterTitle: "C", filePath: "a.rs", startLine: 1, endLine: 2 };
  const explain = { id: "e", projectId: "p", symbolName: "f", filePath: "a.rs", architectureContext: "a", responsibility: "r", codeDeepDive: "d", designRationale: "w", updatedAt: "t" };
  const loaded = { bookPath: "/b", meta: {}, outline: {}, glossary: {}, chapters: [], fullBookContent: null };
  it.each<[string, unknown, string]>([
    ["book_run_status_command", { heldHere: false, live: "no" }, 'live is "no", expected bool'],
    ["rebuild_knowledge_index_command", { factCount: 1, symbolCount: 1, fileCount: 1 }, "rebuilt is missing, expected bool"],
    ["query_facts_by_file_command", [{ ...fact, startLine: -1 }], "the answer[0].startLine is -1, expected u32"],
    ["query_facts_by_file_command", [{ ...fact, paragraphId: 3 }], "the answer[0].paragraphId is 3, expected text"],
    ["query_facts_by_symbol_command", [{ ...fact, name: "f", kind: "fn", chapterIds: ["c"] }], "the answer[0].factIds is missing, expected a list of text"],
    ["query_chapters_by_file_command", [{ chapterId: "c", chapterTitle: "C", chapterOrder: "1", referenceKind: "fact" }], 'the answer[0].chapterOrder is "1", expected u32'],
    ["query_file_knowledge_command", { facts: [fact], links: [], referencedRanges: [{ startLine: 1 }] }, "referencedRanges[0].endLine is missing, expected u32"],
    ["load_four_layer_explains_command", [{ ...explain, lineByLine: [{ lineNumber: 1, sourceLine: "x" }] }], "the answer[0].lineByLine[0].explanation is missing, expected text"],
    ["search_unified_knowledge_command", { query: "q", total: 1, items: [{ id: "a", category: "symbol", title: "t", concepts: "x" }] }, 'items[0].concepts is "x", expected a list of text'],
    ["load_book_command", { ...loaded, state: ["writing"] }, "state is a list, expected GenerationState"],
    ["load_book_command", { ...loaded, state: { phase: "writing", completedChapterIds: "c1" } }, 'state.completedChapterIds is "c1", expected a list of text'],
    ["save_project_map_command", {}, "the answer is an object, expected null"],
  ])("refuses a wrong-shaped answer of %s", (command, answer, field) => {
    expect(() => checkedAnswer(command, answer)).toThrow(`${command} answered a wrong shape: ${field}`);
  });

  it("passes the well-shaped answers of the book run and the knowledge commands", () => {
    const answers: [string, unknown][] = [
      ["book_run_status_command", { heldHere: false, live: true }],
      ["query_facts_by_file_command", [fact, { ...fact, paragraphId: "c#block-1", contextSnippet: "s" }]],
      ["load_four_layer_explains_command", [explain, { ...explain, lineByLine: [{ sourceLine: "x", explanation: "y" }], snippetStartLine: 3 }]],
      ["load_book_command", { ...loaded, state: null }],
      ["load_book_command", { ...loaded, state: { bookId: "b", phase: "done", currentChapterId: null, completedChapterIds: ["c1"], failedChapterIds: [], resumeHint: 1 } }],
      ["search_unified_knowledge_command", { query: "q", total: 61, items: [{ id: "a", category: "symbol", title: "t", startLine: 4 }] }],
      ["save_project_map_command", undefined],
    ];
    for (const [command, answer] of answers) expect(checkedAnswer(command, answer)).toBe(answer);
  });

  it("checks list, text and null answers", () => {
    expect(checkedAnswer("list_unreadable_books_command", [{ bookPath: "/b", record: "meta.json", message: "m" }])).toEqual([{ bookPath: "/b", record: "meta.json", message: "m" }]);
    expect(() => checkedAnswer("list_unreadable_books_command", [{ bookPath: "/b", record: "meta.json" }])).toThrow(
      "list_unreadable_books_command answered a wrong shape: the answer[0].message is missing, expected text",
    );
    expect(() => checkedAnswer("search_book_command", {})).toThrow("search_book_command answered a wrong shape: the answer is an object, expected a list of BookSearchHit");
    expect(() => checkedAnswer("export_book_notes_markdown_command", 3)).toThrow("the answer is 3, expected text");
    expect(checkedAnswer("save_reading_state_command", null)).toBeNull();
    expect(checkedAnswer("save_reading_state_command", undefined)).toBeUndefined();
    expect(() => checkedAnswer("delete_book_command", {})).toThrow("delete_book_command answered a wrong shape: the answer is an object, expected null");
  });

  it("fits the records of a book the page stored, keys of a newer page included", () => {
    const stored = (name: string) => JSON.parse(readFileSync(resolve(__dirname, "../../../test-data/books/scheduler", `${name}.json`), "utf8"));
    expect(recordMismatch("BookMeta", stored("meta"))).toBeNull();
    expect(recordMismatch("BookOutline", stored("outline"))).toBeNull();
    expect(recordMismatch("BookGlossary", stored("glossary"))).toBeNull();
    expect(recordMismatch("BookMeta", { ...stored("meta"), chapterCount: "3" })).toBe('chapterCount is "3", expected u64');
  });

  it("takes every key of a book's own records as optional, but refuses one of another type", () => {
    const book = { bookPath: "/b", meta: { id: "b", coverTheme: { accent: "amber" } }, outline: { chapters: [{ id: "c", difficulty: 2.5 }] }, glossary: {}, state: {}, chapters: [], fullBookContent: null };
    expect(checkedAnswer("load_book_command", book)).toBe(book);
    expect(() => checkedAnswer("load_book_command", { ...book, outline: { chapters: [{ order: "1" }] } })).toThrow(
      'load_book_command answered a wrong shape: outline.chapters[0].order is "1", expected u64',
    );
  });
});
