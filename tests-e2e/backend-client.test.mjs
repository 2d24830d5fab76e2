// backendClient in the real application window: every command the back end has goes out through
// the client's wrappers and the shell's bridge, and the answers are the back end's own (paths of
// this run's folders, files of a fixture project, replies of a stand-in account service). Then an
// event raised in the main window reaches a reader window opened with openReaderWindow.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { KEYRING_NEEDED, keyringUnlocked, launchApp, repoRoot } from "./support/app.mjs";
import { startAccountStandIn } from "./support/servers.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";

const APP_PAGE = "lanternfly://app/index.html";

// The commands the back end binds, read from its sources: a command bound there without a case
// below fails the completeness test.
function boundCommands() {
  const names = new Set();
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith(".cpp")) {
        for (const match of readFileSync(path, "utf8").matchAll(/\bbind\(\s*"([a-z_]+)"/g)) names.add(match[1]);
      }
    }
  };
  walk(join(repoRoot, "backend/src/commands"));
  return names;
}

function makeProject() {
  const project = mkdtempSync(join(tmpdir(), "lanternfly-project-"));
  mkdirSync(join(project, "src"));
  writeFileSync(join(project, "src/main.rs"), 'fn main() {\n    println!("hi");\n}\n');
  writeFileSync(join(project, "README.md"), "# Demo\n");
  const git = (...args) => execFileSync("git", ["-C", project, ...args], { timeout: 10_000, stdio: "ignore" });
  git("init", "-q");
  git("add", "-A");
  git("-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-qm", "First");
  return project;
}

describe("backendClient through the real bridge", { timeout: 150_000 }, () => {
  let app;
  let account;
  let project;
  let dataDir;
  let demoBook;
  const exercised = new Set();
  let mainHandle;

  // Calls one backendClient export in the page; answers {value} or {error: "Error: text"}.
  const call = (name, ...args) =>
    inPage(app.session, "(name, args) => window.__client[name](...args)", name, args);
  // Calls a wrapper expecting an answer; `commands` are the back-end commands it reaches.
  const expectValue = async (commands, name, ...args) => {
    const answer = await call(name, ...args);
    assert.ok(!("error" in answer), `${name}: ${answer.error}`);
    for (const command of [commands].flat()) exercised.add(command);
    return answer.value;
  };
  const expectError = async (command, name, ...args) => {
    const answer = await call(name, ...args);
    assert.ok("error" in answer, `${name} answered ${JSON.stringify(answer.value)}`);
    exercised.add(command);
    return answer.error;
  };

  before(async () => {
    assert.ok(keyringUnlocked(), KEYRING_NEEDED);
    project = makeProject();
    account = await startAccountStandIn();
    app = await launchApp();
    dataDir = join(app.env.XDG_DATA_HOME, "Lanternfly");
    [mainHandle] = await app.session.windowHandles();
    const script = await bundleForPage(
      `import * as client from ${sourceModule("src/lib/backendClient.ts")};
       import * as windows from ${sourceModule("src/lib/windows/index.ts")};
       window.__client = client;
       window.__windows = windows;`,
    );
    await app.session.execute(script);
    // The client goes to the shell, not to its in-page stand-in.
    assert.equal(await app.session.execute("return typeof window.__LANTERNFLY__?.invoke"), "function");
  });

  after(async () => {
    await app?.stop();
    await account?.stop();
    if (project) rmSync(project, { recursive: true, force: true });
  });

  test("settings: language-model configuration, key, export folder", async () => {
    const initial = await expectValue("get_llm_config", "getLlmConfig");
    assert.deepEqual(initial, {
      activeProviderId: "deepseek",
      providers: {
        deepseek: { providerId: "deepseek", apiKey: "", baseUrl: "https://api.deepseek.com/v1", model: "deepseek-chat", customModels: [] },
      },
    });
    assert.deepEqual(await expectValue("get_api_key_status", "getApiKeyStatus"), { configured: false });

    const custom = {
      activeProviderId: "custom",
      providers: {
        custom: { providerId: "custom", apiKey: "sk-custom-0123456789", baseUrl: "http://127.0.0.1:9/v1", model: "local", customModels: ["local"] },
      },
    };
    assert.equal(await expectValue("set_llm_config", "setLlmConfig", custom), null);
    assert.deepEqual((await expectValue("get_llm_config", "getLlmConfig")).providers.custom, custom.providers.custom);
    assert.equal(await expectValue("get_api_key", "getApiKey"), "sk-custom-0123456789");

    // The two key commands have no wrapper; they go through invokeCommand.
    const refused = await expectError("set_api_key", "invokeCommand", "set_api_key", { apiKey: "short" });
    assert.equal(refused, "Error: API Key 无效：请粘贴有效的 sk- 密钥，不要包含中文、空格或标签文字。");
    assert.equal(await expectValue("set_api_key", "invokeCommand", "set_api_key", { apiKey: "sk-deep-0123456789" }), null);
    assert.deepEqual(await expectValue("get_api_key_status", "getApiKeyStatus"), { configured: true });
    assert.equal(await expectValue("clear_api_key", "invokeCommand", "clear_api_key"), null);

    const exports = join(app.home, "exports");
    assert.equal(await expectValue("set_export_directory", "setExportDirectory", exports), null);
    assert.equal((await expectValue("get_export_settings", "getExportSettings")).exportDirectory, exports);
    assert.equal(await expectValue("clear_export_directory", "clearExportDirectory"), null);
    assert.deepEqual(await expectValue("get_export_settings", "getExportSettings"), {
      exportDirectory: null,
      defaultMode: "data_exports",
      defaultDirectoryHint: `未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（${dataDir}/exports）`,
    });
  });

  test("data folder, application paths and the file manager", async () => {
    assert.deepEqual(await expectValue("get_app_paths", "invokeCommand", "get_app_paths"), { appDataDir: dataDir });
    const info = await expectValue("get_data_directory_info", "getDataDirectoryInfo");
    assert.deepEqual(info, {
      currentDataDir: dataDir,
      isCustom: false,
      defaultDataDir: dataDir,
      booksDir: `${dataDir}/books`,
      exportsDir: `${dataDir}/exports`,
      projectsDir: `${dataDir}/projects`,
      existingBooksCountInDefault: 0,
      currentBooksCount: 0,
    });
    const relative = await expectError("set_data_directory_command", "setDataDirectory", "relative/folder", false);
    assert.equal(relative, "Error: 数据目录必须是有效的绝对路径。");
    const library = join(app.home, "library");
    const moved = await expectValue("set_data_directory_command", "setDataDirectory", library, false);
    assert.deepEqual([moved.currentDataDir, moved.isCustom, moved.booksDir], [library, true, `${library}/books`]);
    const reset = await expectValue("reset_data_directory_command", "resetDataDirectory");
    assert.deepEqual([reset.currentDataDir, reset.isCustom], [dataDir, false]);

    // A folder goes to the desktop's opener (the recording stand-in).
    assert.equal(await expectValue("open_in_file_manager", "openInFileManager", project), null);
    await waitFor(() => app.openedUrls().includes(project), { what: "the opener to be asked for the folder" });
    assert.equal(await expectError("open_in_file_manager", "openInFileManager", "  "), "Error: 路径不能为空");
  });

  test("source analysis of a fixture project", async () => {
    assert.deepEqual(await expectValue("list_project_files_command", "listProjectFiles", project), {
      files: ["README.md", "src/main.rs"],
      fileCount: 2,
      truncated: false,
      entryFiles: [],
      warning: null,
    });
    const file = await expectValue("read_source_file_command", "readSourceFile", project, "src/main.rs", "en-US");
    assert.deepEqual(file, {
      path: "src/main.rs",
      totalLines: 3,
      content: 'fn main() {\n    println!("hi");\n}\n',
      language: "rust",
      symbols: [{ name: "main", kind: "function", startLine: 1, endLine: 3 }],
    });
    assert.deepEqual(await expectValue("read_source_snippet_command", "readSourceSnippet", project, "src/main.rs", 2, 2, "en-US"), {
      path: "src/main.rs",
      startLine: 2,
      endLine: 2,
      content: '    println!("hi");',
      language: "rust",
    });
    assert.deepEqual(await expectValue("validate_key_files_command", "validateKeyFiles", project, ["src/main.rs", "gone.rs"]), {
      valid: ["src/main.rs"],
      invalid: ["gone.rs"],
    });
    const slice = await expectValue("slice_chapter_sources_command", "sliceChapterSources", project, ["src/main.rs"], "en-US");
    assert.equal(slice.content, '### File: src/main.rs (1-3)\n```\nL1: fn main() {\nL2:     println!("hi");\nL3: }\n```');
    assert.deepEqual(slice.fileLineCounts, [{ path: "src/main.rs", lineCount: 3 }]);
    const facts = await expectValue(
      "validate_chapter_facts_command",
      "validateChapterFacts",
      project,
      "Prints [FACT:src/main.rs:2-2] and [FACT:src/gone.rs:1-1].",
    );
    assert.deepEqual(facts, {
      valid: [{ path: "src/main.rs", startLine: 1, endLine: 3, raw: "[FACT:src/main.rs:2-2]" }],
      invalid: [{ marker: { path: "src/gone.rs", startLine: 1, endLine: 1, raw: "[FACT:src/gone.rs:1-1]" }, reason: "文件不存在", reasonCode: "fileMissing" }],
    });
  });

  test("git: settings, destination and a clone of a local repository", async () => {
    const settings = await expectValue("get_git_clone_settings_command", "getGitCloneSettings");
    assert.equal(settings.defaultParentDir, `${dataDir}/cloned_repos`);
    assert.equal(settings.gitAvailable, true);
    assert.match(settings.gitVersion, /^git version \d/);
    assert.deepEqual(await expectValue("resolve_clone_destination_command", "resolveCloneDestination", "https://example.invalid/team/demo.git"), {
      repoName: "demo",
      destinationPath: `${dataDir}/cloned_repos/demo`,
    });
    // A local path: the clone needs no network.
    const target = join(app.home, "clones");
    const clone = await expectValue("clone_git_repository_command", "cloneGitRepository", project, target);
    const name = project.split("/").pop();
    assert.deepEqual(clone, { sourcePath: join(target, name), projectName: name });
    assert.equal(readFileSync(join(target, name, "src/main.rs"), "utf8"), 'fn main() {\n    println!("hi");\n}\n');
  });

  test("books: outline, chapter, state, knowledge index and the merged book", async () => {
    const saved = await expectValue(
      "save_book_outline_command",
      "saveBookOutline",
      project,
      { id: "demo-book", title: "Demo", sourcePath: project },
      { chapters: [{ id: "c1", order: 1, title: "Start", keyFiles: ["src/main.rs"] }] },
      { terms: [] },
    );
    assert.equal(saved.bookId, "demo-book");
    assert.ok(saved.bookPath.startsWith(`${dataDir}/books/`), saved.bookPath);
    const book = saved.bookPath;
    demoBook = book;

    const chapter = await expectValue("save_chapter_command", "saveChapter", book, "c1", 1, "Start", "Prints [FACT:src/main.rs:2-2].");
    assert.deepEqual(chapter, { chapterFile: `${book}/chapters/01-start.md`, chapterId: "c1" });
    assert.equal(await expectValue("update_generation_state_command", "updateGenerationState", book, { phase: "writing" }), null);
    // A run's phase was recorded in the application's own process, which now holds the book.
    assert.deepEqual(await expectValue("book_run_status_command", "bookRunStatus", book), { live: true, heldHere: true });
    const loaded = await expectValue("load_book_command", "loadBook", book, "en-US");
    assert.equal(loaded.meta.title, "Demo");
    assert.deepEqual(loaded.state, { phase: "writing" });
    // Saving snapped the citation to the whole function.
    assert.deepEqual(loaded.chapters, [{ id: "c1", order: 1, title: "Start", fileName: "01-start.md", content: "Prints [FACT:src/main.rs:1-3]." }]);

    assert.deepEqual(await expectValue("rebuild_knowledge_index_command", "rebuildKnowledgeIndex", book), {
      factCount: 1, symbolCount: 1, fileCount: 1, rebuilt: true,
    });
    assert.deepEqual(await expectValue("ensure_knowledge_index_command", "ensureKnowledgeIndex", book), {
      factCount: 1, symbolCount: 1, fileCount: 1, rebuilt: false,
    });
    assert.deepEqual(await expectValue("merge_full_book_command", "mergeFullBook", book, "Preface", "", "", "", []), {
      fullBookPath: `${book}/full-book.md`,
      chapterCount: 1,
    });
    assert.match(readFileSync(`${book}/full-book.md`, "utf8"), /Preface/);
    const missing = await expectError("load_book_command", "loadBook", join(app.home, "no-such-book"), "en-US");
    assert.match(missing, /^Error: ./);

    // A failure reaches the page with its code beside the text shown.
    const failureOf = (command, args) =>
      inPage(app.session, "(command, args) => window.__client.invokeCommand(command, args).catch((error) => ({ text: String(error), code: error.code }))", command, args);
    const chapterFile = join(book, "chapters", "01-start.md");
    const chapterText = readFileSync(chapterFile);
    writeFileSync(chapterFile, Buffer.from([0xff, 0xfe]));
    try {
      for (const [command, args, code, text] of [
        ["load_book_command", { bookPath: join(app.home, "no-such-book") }, "not_found", `Error: Book path not found: ${join(app.home, "no-such-book")}`],
        ["load_book_command", { bookPath: book }, "io", `Error: IO error: stream did not contain valid UTF-8 (${chapterFile})`],
        // The shell's own refusal names no code.
        ["no_such_command", {}, "other", "Error: Command no_such_command not found"],
      ]) {
        assert.deepEqual((await failureOf(command, args)).value, { text, code }, command);
      }
    } finally {
      writeFileSync(chapterFile, chapterText);
    }
  });

  test("account client against a stand-in account service", async () => {
    assert.equal(await expectValue("account_set_api_base", "accountSetApiBase", ` ${account.origin} `), null);
    assert.deepEqual(await expectValue("account_get_state", "accountGetState"), {
      loggedIn: false,
      apiBase: account.origin,
      user: null,
      officialBuild: true,
      devMode: true,
      reachable: true,
      connectError: null,
      connectFailure: null,
    });
    assert.deepEqual(await expectValue("account_captcha_challenge", "accountCaptchaChallenge"), {
      challenge_id: "challenge-1", target_x: 150, notch_y: 60, bg_theme: 2,
    });
    const verified = await expectValue("account_captcha_verify", "accountCaptchaVerify", "challenge-1", 149.5, 820, [{ x: 1, y: 2, t: 3 }]);
    assert.deepEqual(verified.received, { challenge_id: "challenge-1", duration_ms: 820, trajectory: [{ x: 1, y: 2, t: 3 }], user_x: 149.5 });
    const sent = await expectValue("account_send_code", "accountSendCode", "reader@example.invalid", "email", "  captcha-1 ");
    assert.deepEqual(sent.received, { captcha_token: "captcha-1", identifier: "reader@example.invalid", kind: "email" });
    await expectValue("account_verify_code", "accountVerifyCode", "reader@example.invalid", "123456");
    const signedIn = await expectValue("account_get_state", "accountGetState");
    assert.deepEqual([signedIn.loggedIn, signedIn.user], [true, { nickname: "stand-in reader", has_password: true }]);

    // Signing out tells the service, with the session, and ends the session here.
    assert.equal(await expectValue("account_logout", "accountLogout"), null);
    assert.deepEqual(account.requests.at(-1), { method: "POST", path: "/v1/auth/logout", body: null, bearer: "stand-in-access" });
    assert.equal((await expectValue("account_get_state", "accountGetState")).loggedIn, false);

    await expectValue("account_login_password", "accountLoginPassword", "reader@example.invalid", "pass-word-1");
    assert.equal(await expectValue("account_apply_session_tokens", "accountApplySessionTokens", "stand-in-access-2", "stand-in-refresh-2"), null);
    const cases = [
      ["account_set_password", "accountSetPassword", ["new-pass-1"], "/v1/auth/set-password", { new_password: "new-pass-1", old_password: null }],
      ["account_reset_password", "accountResetPassword", ["reader@example.invalid", "654321", "new-pass-2"], "/v1/auth/reset-password",
        { code: "654321", identifier: "reader@example.invalid", new_password: "new-pass-2" }, false],
      ["account_bind", "accountBind", ["+8613800000000", "111111"], "/v1/me/bind", { code: "111111", identifier: "+8613800000000" }],
      ["account_unbind_identifier", "accountUnbindIdentifier", ["phone"], "/v1/auth/unbind", { kind: "phone" }],
      ["account_report_stats", "accountReportStats", [[{ event_name: "open", properties: { n: 1 }, timestamp: "2026-01-01T00:00:00Z" }]],
        "/v1/stat/batch", { events: [{ event_name: "open", properties: { n: 1 }, timestamp: "2026-01-01T00:00:00Z" }] }],
      ["account_report_crash", "accountReportCrash", [{ error_type: "E", error_message: "m", stack_trace: "s", created_at: "t" }],
        "/v1/crash/report", { created_at: "t", error_message: "m", error_type: "E", stack_trace: "s" }],
    ];
    // A password reset is for someone who cannot sign in: it goes without the session.
    for (const [command, wrapper, args, path, received, signedIn = true] of cases) {
      const reply = await expectValue(command, wrapper, ...args);
      assert.deepEqual(reply, { ok: true, path, received, signedIn }, command);
    }
    const feedback = await expectValue("feedback_submit", "feedbackSubmit", { category: "bug", title: "T", body: "B" });
    assert.deepEqual(
      { ...feedback.received, app_version: typeof feedback.received.app_version },
      { app_version: "string", arch: feedback.received.arch, body: "B", category: "bug", contact: null, logs: null, os: "linux", source: "app", title: "T" },
    );
    // The session the service saw is the one applied last.
    assert.equal(account.requests.at(-1).bearer, "stand-in-access-2");

    assert.deepEqual(await expectValue("account_delete_account", "accountDeleteAccount"), {
      ok: true, path: "/v1/auth/delete-account", received: null, signedIn: true,
    });
    assert.equal((await expectValue("account_get_state", "accountGetState")).loggedIn, false);
  });

  test("the demo book: reading, knowledge, project map, change radar, export and deletion", async () => {
    const book = demoBook;
    assert.ok(book, "the books test created the demo book");
    const onShelf = async () => (await expectValue("list_books_command", "listBooks", "en-US")).some((summary) => summary.bookPath === book);
    assert.equal(await onShelf(), true);
    // A folder beside it whose metadata is cut short stays off the shelf and is reported instead.
    const broken = join(dirname(book), "broken-book");
    mkdirSync(broken, { recursive: true });
    writeFileSync(join(broken, "meta.json"), '{"id": "broken-book", "title": "Cut');
    const unreadable = await expectValue("list_unreadable_books_command", "listUnreadableBooks");
    assert.deepEqual(unreadable.map((entry) => entry.bookPath), [broken]);
    assert.match(unreadable[0].message, /meta\.json/);
    assert.equal(await onShelf(), true);
    rmSync(broken, { recursive: true, force: true });
    const hits = await expectValue("search_book_command", "searchBook", book, "  PRINTS ", "en-US");
    assert.deepEqual(hits.map((hit) => [hit.chapterId, hit.lineNumber]), [["c1", 1]]);

    const note = {
      id: "n1", chapterId: "c1", chapterTitle: "Start", quote: "Prints", comment: "Why print?", color: "yellow",
      createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z",
    };
    assert.equal((await expectValue("save_book_note_command", "saveBookNote", book, note)).comment, "Why print?");
    assert.deepEqual((await expectValue("load_book_notes_command", "loadBookNotes", book)).map((saved) => saved.id), ["n1"]);
    assert.match(await expectValue("export_book_notes_markdown_command", "exportBookNotesMarkdown", book, "Demo"), /Why print\?/);
    const download = await expectValue("save_download_command", "saveDownload", "../Demo_读书笔记.md", "# Notes\n");
    assert.match(download.path, /\/exports\/Demo_读书笔记\.md$/);
    assert.equal(readFileSync(download.path, "utf8"), "# Notes\n");
    assert.equal(await expectValue("delete_book_note_command", "deleteBookNote", book, "n1"), true);
    assert.deepEqual(await expectValue("load_book_notes_command", "loadBookNotes", book), []);

    const reading = { currentSectionId: "c1", scrollOffset: 120, readSectionIds: ["c1"], updatedAt: "2026-01-01T00:00:00Z" };
    assert.equal(await expectValue("save_reading_state_command", "saveReadingState", book, reading), null);
    const readBack = await expectValue("load_reading_state_command", "loadReadingState", book);
    assert.deepEqual([readBack.currentSectionId, readBack.readSectionIds], ["c1", ["c1"]]);

    // Knowledge queries without a wrapper of their own go through invokeCommand.
    const facts = await expectValue("query_facts_by_file_command", "invokeCommand", "query_facts_by_file_command", { bookPath: book, filePath: "src/main.rs", line: 2 });
    assert.deepEqual(facts.map((fact) => [fact.chapterId, fact.filePath, fact.startLine, fact.endLine]), [["c1", "src/main.rs", 1, 3]]);
    const links = await expectValue("query_facts_by_symbol_command", "invokeCommand", "query_facts_by_symbol_command", { bookPath: book, symbolName: "main" });
    assert.deepEqual(links.map((link) => [link.name, link.filePath, link.chapterIds]), [["main", "src/main.rs", ["c1"]]]);
    const chapters = await expectValue("query_chapters_by_file_command", "invokeCommand", "query_chapters_by_file_command", { bookPath: book, filePath: "src/main.rs" });
    assert.deepEqual(chapters.map((chapter) => chapter.chapterId), ["c1"]);
    const knowledge = await expectValue("query_file_knowledge_command", "queryFileKnowledge", book, "src/main.rs");
    assert.deepEqual(knowledge.referencedRanges, [{ startLine: 1, endLine: 3 }]);

    const explanation = {
      id: "e1", projectId: "demo", symbolName: "main", filePath: "src/main.rs", architectureContext: "The entry point.",
      responsibility: "Greets.", codeDeepDive: "One println.", designRationale: "Kept small.", updatedAt: "2026-01-01T00:00:00Z",
    };
    assert.equal(await expectValue("save_four_layer_explain_command", "saveFourLayerExplain", book, explanation), null);
    assert.deepEqual((await expectValue("load_four_layer_explains_command", "loadFourLayerExplains", book)).map((record) => record.id), ["e1"]);
    const found = await expectValue("search_unified_knowledge_command", "searchUnifiedKnowledge", book, "MAIN");
    assert.ok(found.total >= 1 && found.items.length >= 1, JSON.stringify(found));

    const scan = await expectValue("scan_project_command", "scanProject", project, "en-US");
    // The merge above published the book into the project's hidden folder, which the scan counts too.
    assert.equal(scan.sourcePath, project);
    assert.ok(scan.sourceFiles.includes("src/main.rs") && scan.sourceFiles.includes(".lanternfly/books/index.json"), JSON.stringify(scan.sourceFiles));
    const fromScan = await expectValue("build_project_map_from_scan_command", "buildProjectMapFromScan", scan, "en-US");
    assert.equal(fromScan.overview.projectName, scan.projectName);
    assert.equal(await expectValue("save_project_map_command", "saveProjectMap", project, fromScan), null);
    assert.deepEqual(await expectValue("load_project_map_for_source_command", "loadProjectMapForSource", project, undefined, "en-US"), fromScan);
    const generated = await expectValue("generate_project_map_command", "invokeCommand", "generate_project_map_command", { sourcePath: project });
    assert.equal(generated.overview.projectName, scan.projectName);
    const fromBook = await expectValue("rebuild_project_map_command", "invokeCommand", "rebuild_project_map_command", { bookPath: book });
    assert.ok(fromBook.learningPath.length >= 1, JSON.stringify(fromBook.learningPath));
    assert.equal((await expectValue("load_project_map_command", "loadProjectMap", book, "en-US")).version, fromBook.version);

    const changes = await expectValue("detect_incremental_changes_command", "detectIncrementalChanges", book, project);
    assert.deepEqual([changes.totalChapters, changes.changedFiles], [1, []]);
    const impact = await expectValue("query_git_diff_impact_command", "queryGitDiffImpact", project, "main", ["src/main.rs"], book);
    assert.deepEqual([impact.hasGit, impact.totalChangedFiles], [true, 0]);

    const exportFolder = join(app.home, "book-exports");
    const epub = await expectValue("export_book_epub_command", "exportBookEpub", book, undefined, exportFolder);
    assert.equal(epub.format, "epub");
    assert.ok(epub.exportPath.startsWith(`${exportFolder}/`), epub.exportPath);
    // The package opens with its stored "mimetype" entry.
    assert.equal(readFileSync(epub.exportPath).subarray(30, 38).toString(), "mimetype");
    assert.match(await expectError("export_book_pdf_command", "exportBookPdf", book, undefined, exportFolder), /仅支持 Windows/);

    assert.equal(await expectValue("delete_book_command", "deleteBook", book), null);
    assert.equal(await onShelf(), false);
  });

  test("every command the back end binds was called above", () => {
    const missing = [...boundCommands()].filter((name) => !exercised.has(name)).sort();
    assert.deepEqual(missing, []);
    assert.equal(exercised.size, 77, `only ${exercised.size} commands`);
  });

  test("an event raised in the main window reaches a reader window opened with openReaderWindow", async () => {
    const book = { id: "demo-book", bookPath: join(app.home, "book"), title: "Demo" };
    const opened = await inPage(app.session, "(book) => window.__windows.openReaderWindow(book)", book);
    assert.deepEqual(opened, { value: null });
    const label = "reader-demo-book";
    const readerUrl = await app.session.execute("return window.__windows.readerWindowUrl(arguments[0])", { bookId: book.id, bookPath: book.bookPath });

    let readerHandle;
    for (const handle of await app.session.windowHandles()) {
      await app.session.switchTo(handle);
      if ((await app.session.execute("return window.__LANTERNFLY__?.window.currentLabel")) === label) readerHandle = handle;
    }
    assert.ok(readerHandle, "the reader window exists");
    await app.session.switchTo(readerHandle);
    await waitFor(() => app.session.execute("return document.readyState === 'complete'"), { what: "the reader page" });
    assert.equal(new URL(await app.session.url()).search, new URL(readerUrl, APP_PAGE).search);
    await app.session.execute(
      await bundleForPage(
        `import * as windows from ${sourceModule("src/lib/windows/index.ts")};
         window.__windows = windows;`,
      ),
    );
    const listening = await inPage(
      app.session,
      `async (bookId) => {
         window.__navigations = [];
         window.__windows.onReaderNavigate((payload) => window.__navigations.push(payload), bookId);
         // The shell registers listeners in order: once this one is in place, so is the one above.
         await shell.event.listen("test:settled", () => {});
       }`,
      book.id,
    );
    assert.deepEqual(listening, { value: null });

    await app.session.switchTo(mainHandle);
    // Another book's request is ignored by this reader; opening the same book again reuses its
    // window and tells it the section.
    await inPage(app.session, "() => window.__windows.emitReaderNavigate({ bookId: 'other-book', sectionId: 'x' })");
    assert.deepEqual(await inPage(app.session, "(book) => window.__windows.openReaderWindow(book, { sectionId: 'c1' })", book), { value: null });
    const labels = await inPage(app.session, "() => shell.window.list()");
    assert.deepEqual([...labels.value].sort(), ["main", label]);

    await app.session.switchTo(readerHandle);
    const received = await waitFor(
      async () => {
        const list = await app.session.execute("return window.__navigations");
        return list.length > 0 && list;
      },
      { what: "the reader window to receive the event" },
    );
    assert.deepEqual(received, [{ bookId: "demo-book", sectionId: "c1" }]);
    await app.session.switchTo(mainHandle);
  });
});
