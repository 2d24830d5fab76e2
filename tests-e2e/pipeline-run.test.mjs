// A full-book run requested from a second window runs in the main window, once: the reader window
// raises the request event, the main window's pipeline provider writes the book against the real
// back end and the stand-in model, and repeated requests during the run are refused as busy.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "./support/app.mjs";
import { recordConsole, withWindowConsoles } from "./support/console.mjs";
import { inPage } from "./support/page.mjs";
import { bundleForPage, sourceModule } from "./support/page-bundle.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";
import { bookResponder, bookStepOf, userPromptOf } from "../src/testing/bookAnswers.mjs";

describe("a run requested from another window", { timeout: 180_000 }, () => {
  let app;
  let server;
  let mainHandle;

  before(async () => {
    server = await startModelServer();
    // A keyless local provider in the settings file: no keyring is involved in this road.
    const home = mkdtempSync(join(tmpdir(), "lanternfly-e2e-"));
    mkdirSync(join(home, "config", "com.lanternfly.app"), { recursive: true });
    const provider = { apiKey: "", baseUrl: `${server.origin}/v1`, customModels: [], model: "stand-in-chat", providerId: "custom" };
    writeFileSync(
      join(home, "config", "com.lanternfly.app", "settings.json"),
      JSON.stringify({ llm_config: { activeProviderId: "custom", providers: { custom: provider } } }),
    );
    app = await launchApp({ home });
    mainHandle = (await app.session.windowHandles())[0];
    await recordConsole(app.session);
  });

  after(async () => {
    await app?.stop();
    await server?.close();
  });

  test("the reader window's request starts exactly one run in the main window", async () => {
    const source = join(app.home, "project");
    mkdirSync(join(source, "src"), { recursive: true });
    writeFileSync(join(source, "src", "main.rs"), Array.from({ length: 20 }, (_, i) => `fn step_${i}() {}`).join("\n") + "\n");

    const pageModules = await bundleForPage(
      `import { saveBookOutline } from ${sourceModule("src/lib/backendClient.ts")};
       import { openReaderWindow, requestRunFullBook } from ${sourceModule("src/lib/windows/index.ts")};
       window.__road = { saveBookOutline, openReaderWindow, requestRunFullBook };`,
    );
    await app.session.execute(pageModules);
    const chapters = [1, 2].map((order) => ({ id: `c${order}`, order, title: `Part ${order}`, summary: "S", keyFiles: ["src/main.rs"] }));
    const meta = { id: "road-book", title: "Road", projectName: "project", sourcePath: source, sourceHash: "h", version: 1, status: "draft", chapterCount: 2, completedChapterCount: 0 };
    const saved = await inPage(
      app.session,
      "(source, meta, outline) => window.__road.saveBookOutline(source, meta, outline, { terms: [] })",
      source,
      meta,
      { bookTitle: "Road", summary: "S", chapters },
    );
    assert.ok(saved.value?.bookPath, JSON.stringify(saved));
    const summary = { ...meta, updatedAt: "", bookPath: saved.value.bookPath };

    // The first chapter's answer waits, so requests raised during the run meet a busy provider.
    const answer = bookResponder();
    server.respond("chat", (request) => {
      const reply = answer(request);
      return bookStepOf(request) === "chapter" && userPromptOf(request).includes("【当前章节】第 1 章") ? { ...reply, delayMs: 4000 } : reply;
    });

    assert.deepEqual(await inPage(app.session, "(book) => window.__road.openReaderWindow(book)", summary), { value: null });
    let readerHandle;
    await waitFor(async () => {
      for (const handle of await app.session.windowHandles()) {
        if (handle === mainHandle) continue;
        await app.session.switchTo(handle);
        if ((await app.session.execute("return window.__LANTERNFLY__?.window.currentLabel")) === "reader-road-book") readerHandle = handle;
      }
      return readerHandle !== undefined;
    }, { what: "the reader window" });
    await app.session.switchTo(readerHandle);
    await waitFor(() => app.session.execute("return document.readyState === 'complete'"), { what: "the reader page" });
    await app.session.execute(pageModules);
    await recordConsole(app.session);

    assert.deepEqual(await inPage(app.session, "(book) => window.__road.requestRunFullBook(book)", summary), { value: null });
    await server.requestsReceived(1, 30_000).catch(async (error) => {
      throw await withWindowConsoles(app.session, error, { main: mainHandle, reader: readerHandle });
    });
    // The main window's banner shows the run it received.
    await app.session.switchTo(mainHandle);
    const banner = await waitFor(
      () => app.session.execute("return document.querySelector('.global-pipeline-banner')?.textContent ?? ''"),
      { timeoutMs: 10_000, what: "the run banner in the main window" },
    );
    assert.match(banner, /Road/);
    await app.session.switchTo(readerHandle);
    for (let i = 0; i < 2; i++) {
      assert.deepEqual(await inPage(app.session, "(book) => window.__road.requestRunFullBook(book)", summary), { value: null });
    }

    // The run records its phase, then the book's status: wait for both before reading them.
    const statePath = join(summary.bookPath, "state.json");
    const metaPath = join(summary.bookPath, "meta.json");
    const recorded = (path) => (existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : {});
    await waitFor(() => recorded(statePath).phase === "done" && recorded(metaPath).status !== "generating", {
      timeoutMs: 90_000,
      what: "the run to finish",
    });
    const steps = server.requests.map(bookStepOf).filter((step) => step !== "projectMap");
    assert.deepEqual(steps, ["chapter", "polish", "chapter", "polish", "frontmatter"]);
    assert.equal(recorded(metaPath).status, "completed");
    assert.ok(existsSync(join(summary.bookPath, "full-book.md")));
    await app.session.switchTo(mainHandle);
  });
});
