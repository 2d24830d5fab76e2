// The real application window under WebKitWebDriver: start-up, the embedded page, the command
// bridge, page safety, the opener and the native dialogs.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, PAGE_RENDERED, repoRoot } from "./support/app.mjs";
import { startLoopbackServer } from "./support/servers.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";

const APP_PAGE = "lanternfly://app/index.html";
const CTRL = "\uE009";


describe("application window", { timeout: 120_000 }, () => {
  let app;
  let server;

  before(async () => {
    server = await startLoopbackServer();
    app = await launchApp();
  });

  after(async () => {
    // A screenshot of the main window on every run, also when a test failed.
    if (app) {
      try {
        const handles = await app.session.windowHandles();
        await app.session.switchTo(handles[0]);
        await app.session.navigate(APP_PAGE);
        // Let the front end render before the picture is taken.
        await waitFor(async () => (await app.session.execute('return document.getElementById("root")?.childElementCount ?? 0')) > 0, {
          what: "the front end to render",
        }).catch(() => undefined);
        mkdirSync(join(repoRoot, "test-results"), { recursive: true });
        writeFileSync(join(repoRoot, "test-results", "main-window.png"), await app.session.screenshot());
      } catch (error) {
        console.error("screenshot failed:", error.message);
      }
      await app.stop();
    }
    await server?.stop();
  });

  test("opens the main window titled Lanternfly showing the embedded page", async () => {
    assert.equal(await app.session.url(), APP_PAGE);
    const heading = await waitFor(() => app.session.execute("return document.querySelector('.brand-name')?.firstChild?.textContent?.trim()"), {
      what: "the page to render",
    });
    assert.equal(heading, "Lanternfly");
    // The GTK window's own title, as the X server knows it.
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8", timeout: 5000 });
    const line = tree.split("\n").find((entry) => /"Lanternfly": \("lanternfly" "Lanternfly"\)\s+1280x800\+/.test(entry));
    assert.ok(line, tree);
    const hints = execFileSync("xprop", ["-id", line.trim().split(/\s+/)[0], "WM_NORMAL_HINTS"], {
      encoding: "utf8",
      timeout: 5000,
    });
    assert.match(hints, /minimum size: 960 by 640/);
  });

  test("answers commands through the bridge", async () => {
    const paths = await inPage(app.session, "() => shell.invoke('get_app_paths')");
    assert.deepEqual(paths, { value: { appDataDir: join(app.env.XDG_DATA_HOME, "Lanternfly") } });

    const unknown = await inPage(app.session, "() => shell.invoke('nope', { any: 1 })");
    assert.deepEqual(unknown, { error: "Command nope not found", type: "string" });

    const invalid = await inPage(app.session, "() => shell.invoke('set_data_directory_command', {})");
    assert.equal(invalid.type, "string");
    assert.match(invalid.error, /^invalid args `directory` for command `set_data_directory_command`/);
  });

  test("keeps answering while a long chapter save runs", async () => {
    // A tree whose chapter cites hundreds of files: saving reads and parses each cited file, work
    // that takes long enough on any machine to still be running when the quick command is sent.
    const project = join(app.home, "long-save-project");
    const fileCount = 600;
    const body = Array.from({ length: 400 }, (_, i) => `fn f${i}(x: u32) -> u32 {\n    x + ${i}\n}\n`).join("");
    for (let i = 0; i < fileCount; i += 1) {
      mkdirSync(join(project, "src", `m${i % 20}`), { recursive: true });
      writeFileSync(join(project, "src", `m${i % 20}`, `f${i}.rs`), body);
    }
    const citations = Array.from({ length: fileCount }, (_, i) => `Claim ${i} [FACT:src/m${i % 20}/f${i}.rs:2-2].`).join("\n\n");
    const outcome = await inPage(
      app.session,
      `async (project, content) => {
         const outline = { chapters: [{ id: "c1", order: 1, title: "Long", keyFiles: [] }] };
         const saved = await shell.invoke("save_book_outline_command",
           { sourcePath: project, meta: { id: "long-save", title: "Long", sourcePath: project }, outline, glossary: { terms: [] } });
         let saveAnswered = false;
         const save = shell.invoke("save_chapter_command",
           { bookPath: saved.bookPath, chapterId: "c1", order: 1, title: "Long", content })
           .then((value) => { saveAnswered = true; return value; });
         const started = performance.now();
         const paths = await shell.invoke("get_app_paths");
         const pathsMs = performance.now() - started;
         const answeredBeforeSave = !saveAnswered;
         const chapter = await save;
         const saveMs = performance.now() - started;
         return { paths, pathsMs, answeredBeforeSave, saveMs, chapterId: chapter.chapterId };
       }`,
      project,
      citations,
    );
    assert.ok(outcome.value, JSON.stringify(outcome));
    const { paths, pathsMs, answeredBeforeSave, saveMs, chapterId } = outcome.value;
    console.log(`get_app_paths answered in ${pathsMs.toFixed(1)} ms while the save took ${saveMs.toFixed(0)} ms`);
    assert.deepEqual(paths, { appDataDir: join(app.env.XDG_DATA_HOME, "Lanternfly") });
    assert.equal(chapterId, "c1");
    // The quick command did not wait for the save that was sent before it.
    assert.equal(answeredBeforeSave, true, `the save (${saveMs} ms) answered before get_app_paths (${pathsMs} ms)`);
  });

  test("serves the embedded assets by the lookup order with their types", async () => {
    const script = readdirSync(join(repoRoot, "dist/assets")).find((name) => name.endsWith(".js"));
    const expected = readFileSync(join(repoRoot, "dist/assets", script), "utf8");
    const answers = await inPage(
      app.session,
      `async (script) => {
         const read = async (path) => {
           const response = await fetch(path);
           return { status: response.status, type: response.headers.get("content-type"),
                    csp: response.headers.get("content-security-policy"), text: await response.text() };
         };
         return { root: await read("/"), index: await read("/index"), missing: await read("/assets/missing-chunk.js"),
                  script: await read("/assets/" + script) };
       }`,
      script,
    );
    const page = readFileSync(join(repoRoot, "dist/index.html"), "utf8");
    for (const key of ["root", "index", "missing"]) {
      assert.equal(answers.value[key].text, page, key);
      assert.equal(answers.value[key].type, "text/html; charset=utf-8", key);
      assert.match(answers.value[key].csp, /script-src 'self' 'wasm-unsafe-eval'; .*frame-src 'none'/, key);
    }
    assert.equal(answers.value.script.type, "text/javascript; charset=utf-8");
    assert.equal(answers.value.script.text, expected);
  });

  test("refuses bridge messages without this run's key", async () => {
    const forged = await inPage(
      app.session,
      `async () => window.webkit.messageHandlers.lanternfly
          .postMessage(JSON.stringify({ key: "guessed", command: "get_app_paths", args: {} }))
          .then((answer) => JSON.parse(answer))`,
    );
    assert.deepEqual(forged.value, {
      ok: false,
      error: "bridge message refused: the sender is not the application's page",
    });
  });

  test("the page policy forbids inline scripts and frames", async () => {
    const inline = await app.session.execute(
      `const script = document.createElement("script");
       script.textContent = "window.__inlineRan = true";
       document.head.appendChild(script);
       return window.__inlineRan === true;`,
    );
    assert.equal(inline, false);
    // The page's policy reports the refused frame; by then the request would have gone out.
    await app.session.execute(
      `window.__refused = [];
       document.addEventListener("securitypolicyviolation", (event) => window.__refused.push(event.effectiveDirective));
       const frame = document.createElement("iframe");
       frame.src = arguments[0] + "/framed";
       document.body.appendChild(frame);`,
      server.origin,
    );
    await waitFor(async () => {
      const directives = await app.session.execute("return window.__refused");
      return directives.some((directive) => /^(frame|child)-src$/.test(directive));
    }, { what: "the refused frame" });
    assert.equal(server.hits("/framed"), 0);
  });

  test("outside links go to the opener and the window stays on its page", async () => {
    // The first-start guide would lie over the links; it is marked as seen and the page reloaded.
    await app.session.execute(`localStorage.setItem("lnf_onboarding_completed_v1", "true"); location.reload();`);
    await waitFor(async () => (await app.session.execute(`return ${PAGE_RENDERED}`)) &&
      (await app.session.execute("return document.querySelector('.app-shell') !== null && document.querySelector('.onboarding-modal') === null")), {
      what: "the page without the guide",
    });
    await app.session.execute(
      // At the top of the page, so the links are inside the window whatever the page's length.
      `document.body.insertAdjacentHTML("afterbegin",
         '<p id="links"><a id="ctrl" href="https://example.invalid/ctrl">ctrl</a> ' +
         '<a id="blank" target="_blank" href="https://example.invalid/blank">blank</a> ' +
         '<a id="plain" href="https://example.invalid/plain">plain</a> ' +
         '<a id="file" target="_blank" href="file:///etc/hostname">file</a> ' +
         '<a id="handled" target="_blank" href="https://example.invalid/handled">handled</a> ' +
         '<a id="witness" target="_blank" href="https://example.invalid/witness">witness</a></p>');
       document.getElementById("handled").addEventListener("click", (event) => event.preventDefault());`,
    );
    await app.session.clickWith(await app.session.find("#ctrl"), CTRL);
    await waitFor(() => app.openedUrls().includes("https://example.invalid/ctrl"), { what: "the ctrl-click" });
    await app.session.click(await app.session.find("#blank"));
    await waitFor(() => app.openedUrls().includes("https://example.invalid/blank"), { what: "the _blank click" });
    await app.session.click(await app.session.find("#plain"));
    await waitFor(() => app.openedUrls().includes("https://example.invalid/plain"), { what: "the plain click" });
    await app.session.click(await app.session.find("#file"));
    await app.session.click(await app.session.find("#handled"));
    // A link clicked after them is the witness: whatever those two opened would be in before it.
    await app.session.click(await app.session.find("#witness"));
    await waitFor(() => app.openedUrls().includes("https://example.invalid/witness"), { what: "the witness click" });
    assert.deepEqual(app.openedUrls(), [
      "https://example.invalid/ctrl",
      "https://example.invalid/blank",
      "https://example.invalid/plain",
      "https://example.invalid/witness",
    ]);
    assert.equal(await app.session.url(), APP_PAGE);
    assert.deepEqual(await app.session.windowHandles().then((handles) => handles.length), 1);

    const refused = await inPage(app.session, "() => shell.opener.openUrl('file:///etc/passwd')");
    assert.match(refused.error, /only opens http, https, mailto and tel/);
    const mail = await inPage(app.session, "() => shell.opener.openUrl('mailto:someone@example.invalid')");
    assert.deepEqual(mail, { value: null });
    await waitFor(() => app.openedUrls().includes("mailto:someone@example.invalid"), { what: "the mailto address" });
  });

  test("alert shows its text in a native message", async () => {
    // Raised after the driver's script has returned, so the message cannot interrupt that script.
    await app.session.execute(
      `window.__afterAlert = false;
       setTimeout(() => { alert("Book saved"); window.__afterAlert = true; }, 100);`,
    );
    assert.equal(await waitFor(() => app.session.alertText(), { what: "the message" }), "Book saved");
    await app.session.acceptAlert();
    assert.equal(await app.session.execute("return window.__afterAlert"), true);
  });

  test("confirm answers the user's choice; cancelling leaves the action undone", async () => {
    for (const [answer, expected] of [
      ["dismiss", "undone"],
      ["accept", "done"],
    ]) {
      await app.session.execute(
        `window.__action = "pending";
         setTimeout(() => confirm("Delete the book?").then((ok) => { window.__action = ok ? "done" : "undone"; }), 100);`,
      );
      assert.equal(await waitFor(() => app.session.alertText(), { what: "the confirmation" }), "Delete the book?");
      await (answer === "dismiss" ? app.session.dismissAlert() : app.session.acceptAlert());
      const state = await waitFor(
        async () => {
          const value = await app.session.execute("return window.__action");
          return value !== "pending" && value;
        },
        { what: "the confirmation's answer" },
      );
      assert.equal(state, expected);
    }
  });

  test("a page of another origin cannot reach any command", async () => {
    await app.session.navigate(`${server.origin}/foreign`);
    assert.equal(await app.session.title(), "Foreign");
    const probe = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const handler = window.webkit?.messageHandlers?.lanternfly;
       if (!handler) { done({ bridge: typeof window.__LANTERNFLY__, handler: false }); return; }
       handler.postMessage(JSON.stringify({ key: "", command: "get_app_paths", args: {} }))
         .then((answer) => done({ bridge: typeof window.__LANTERNFLY__, answer: JSON.parse(answer) }),
               (error) => done({ bridge: typeof window.__LANTERNFLY__, error: String(error) }));`,
    );
    assert.equal(probe.bridge, "undefined");
    if (probe.answer) assert.equal(probe.answer.ok, false);
    assert.ok(!JSON.stringify(probe).includes("appDataDir"));
    await app.session.navigate(APP_PAGE);
    assert.equal(await app.session.url(), APP_PAGE);
  });
});
