// The page's shell facilities in the real application: HTTP with streamed bodies and abort,
// windows by label, events between windows, permission sets and the key-value store.

import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp } from "./support/app.mjs";
import { startLoopbackServer } from "./support/servers.mjs";
import { inPage } from "./support/page.mjs";
import { waitFor } from "./support/webdriver.mjs";
import { bundleAiSdk } from "./support/page-bundle.mjs";
import { windowHelpers } from "./support/windows.mjs";
import { startModelServer } from "../src/testing/modelServer.mjs";

const APP_PAGE = "lanternfly://app/index.html";


const windowOptions = (view) => ({
  url: `${APP_PAGE}?view=${view}`,
  title: `${view} — Lanternfly`,
  width: 900,
  height: 700,
  minWidth: 600,
  minHeight: 400,
  center: true,
});

describe("shell facilities", { timeout: 150_000 }, () => {
  let app;
  let server;
  let mainHandle;

  before(async () => {
    server = await startLoopbackServer();
    app = await launchApp();
    [mainHandle] = await app.session.windowHandles();
  });

  after(async () => {
    await app?.stop();
    await server?.stop();
  });

  const { switchToLabel } = windowHelpers(() => app.session);

  test("streams a response body chunk by chunk while the response is still open", async () => {
    const result = await inPage(
      app.session,
      `async (origin) => {
         const response = await shell.http.fetch(origin + "/stream?name=s1");
         const reader = response.body.getReader();
         const decoder = new TextDecoder();
         const first = await Promise.race([
           reader.read(),
           new Promise((_, reject) => setTimeout(() => reject(new Error("no chunk before the end")), 5000)),
         ]);
         // Only now may the stand-in send the rest.
         await shell.http.fetch(origin + "/release?name=s1").then((r) => r.text());
         let rest = "";
         for (;;) {
           const { done, value } = await reader.read();
           if (done) break;
           rest += decoder.decode(value, { stream: true });
         }
         return { status: response.status, type: response.headers.get("content-type"),
                  marker: response.headers.get("x-stand-in"), first: decoder.decode(first.value), rest };
       }`,
      server.origin,
    );
    assert.deepEqual(result.value, {
      status: 200,
      type: "text/plain",
      marker: "stream",
      first: "first chunk;",
      rest: "second chunk",
    });
  });

  test("sends method, headers and body and reads status and text", async () => {
    const result = await inPage(
      app.session,
      `async (origin) => {
         const response = await shell.http.fetch(origin + "/echo", {
           method: "POST", headers: { "X-Test": "yes", "Content-Type": "application/json" },
           body: JSON.stringify({ text: "héllo" }) });
         return { status: response.status, statusText: response.statusText, ok: response.ok, json: await response.json() };
       }`,
      server.origin,
    );
    assert.deepEqual(result.value, {
      status: 201,
      statusText: "Made",
      ok: true,
      json: { method: "POST", body: '{"text":"héllo"}', header: "yes" },
    });
    const bytes = await inPage(
      app.session,
      `async (origin) => {
         const sent = new Uint8Array(256 * 4).map((_, i) => i % 256);
         const response = await shell.http.fetch(origin + "/echo-bytes", { method: "POST", body: sent });
         const received = new Uint8Array(await response.arrayBuffer());
         return received.length === sent.length && received.every((value, i) => value === sent[i]);
       }`,
      server.origin,
    );
    assert.deepEqual(bytes, { value: true });
    const refused = await inPage(app.session, "() => shell.http.fetch('file:///etc/passwd')");
    assert.match(refused.error, /only reaches http and https/);
    const unreachable = await inPage(app.session, "() => shell.http.fetch('http://127.0.0.1:9/')");
    assert.match(unreachable.error, /^TypeError: /);
  });

  test("aborting mid-body rejects the read and closes the connection", async () => {
    const result = await inPage(
      app.session,
      `async (origin) => {
         const controller = new AbortController();
         const response = await shell.http.fetch(origin + "/hang", { signal: controller.signal });
         const reader = response.body.getReader();
         const first = new TextDecoder().decode((await reader.read()).value);
         controller.abort();
         const after = await reader.read().then(() => "read on", (error) => error.name);
         const early = await shell.http.fetch(origin + "/echo", { signal: AbortSignal.abort() }).then(() => "sent", (e) => e.name);
         return { first, after, early };
       }`,
      server.origin,
    );
    assert.deepEqual(result.value, { first: "started;", after: "AbortError", early: "AbortError" });
    await waitFor(() => server.events.some((event) => event.path === "/hang" && event.kind === "closed-early"), {
      what: "the stand-in to see its connection closed",
    });
  });

  test("the AI SDK reads a stand-in model's server-sent events chunk by chunk", async () => {
    const model = await startModelServer();
    try {
      model.script("chat", { kind: "text", text: "Lanternfly reads code", chunks: ["Lantern", "fly ", "reads ", "code"],
                             chunkDelayMs: 400 });
      await app.session.execute(await bundleAiSdk());
      const result = await inPage(
        app.session,
        `async (origin) => {
           const provider = window.__testAi.createOpenAI({ baseURL: origin + "/v1", apiKey: "test-key", fetch: shell.http.fetch });
           const run = window.__testAi.streamText({ model: provider.chat("stand-in-chat"), prompt: "Say hello" });
           const parts = [];
           for await (const text of run.textStream) parts.push({ text, at: performance.now() });
           return parts;
         }`,
        model.origin,
      );
      const parts = result.value;
      assert.deepEqual(parts.map((part) => part.text), ["Lantern", "fly ", "reads ", "code"]);
      // The stand-in pauses 400 ms between chunks: a body delivered only at its end would bring
      // every part at the same moment.
      assert.ok(parts[3].at - parts[0].at > 800, JSON.stringify(parts));
      assert.equal(model.requests[0].headers.authorization, "Bearer test-key");
      assert.equal(model.requests[0].body.stream, true);
    } finally {
      await model.close();
    }
  });

  test("creates windows by label and refuses a label that exists", async () => {
    for (const label of ["rep-x", "other"]) {
      const created = await inPage(app.session, "(label, options) => shell.window.create(label, options)", label,
        windowOptions(label === "rep-x" ? "representation" : "other"));
      assert.deepEqual(created, { value: null }, label);
    }
    await app.session.switchTo(mainHandle);
    const again = await inPage(app.session, "(options) => shell.window.create('rep-x', options)", windowOptions("x"));
    assert.equal(again.error, "a window with label `rep-x` already exists");
    const foreign = await inPage(app.session, "(options) => shell.window.create('rep-y', options)",
      { ...windowOptions("x"), url: `${server.origin}/foreign` });
    assert.match(foreign.error, /only show the application's own pages/);
    const listed = await inPage(app.session, "() => shell.window.list()");
    assert.deepEqual([...listed.value].sort(), ["main", "other", "rep-x"]);
    for (const action of ["show", "focus", "unminimize"]) {
      assert.deepEqual(await inPage(app.session, `() => shell.window.${action}("rep-x")`), { value: null }, action);
    }
    assert.equal((await app.session.windowHandles()).length, 3);
  });

  test("a rep- window may use HTTP and events; a window of another label may not", async () => {
    await switchToLabel("rep-x");
    assert.equal(await app.session.url(), `${APP_PAGE}?view=representation`);
    const allowed = await inPage(
      app.session,
      `async (origin) => {
         const response = await shell.http.fetch(origin + "/echo", { method: "PUT", body: "x" });
         const stop = await shell.event.listen("test:noop", () => {});
         await stop();
         return (await response.json()).method;
       }`,
      server.origin,
    );
    assert.deepEqual(allowed, { value: "PUT" });

    await switchToLabel("other");
    const refused = await inPage(
      app.session,
      `async (origin) => {
         const outcome = async (call) => call().then(() => "allowed", (error) => String(error));
         return {
           http: await outcome(() => shell.http.fetch(origin + "/echo")),
           emit: await outcome(() => shell.event.emit("test:ping", {})),
           listen: await outcome(() => shell.event.listen("test:ping", () => {})),
           create: await outcome(() => shell.window.create("rep-z", { url: location.href, title: "z", width: 1, height: 1,
                                                                     minWidth: 1, minHeight: 1, center: false })),
           command: await shell.invoke("get_app_paths").then(() => "allowed", String),
         };
       }`,
      server.origin,
    );
    assert.deepEqual(refused.value, {
      http: 'TypeError: http.fetch not allowed on window "other": no permission set grants it',
      emit: 'Error: event.emit not allowed on window "other": no permission set grants it',
      listen: 'Error: event.listen not allowed on window "other": no permission set grants it',
      create: 'Error: webview.create_webview_window not allowed on window "other": no permission set grants it',
      command: "allowed",
    });
    assert.equal(server.hits("/echo") > 0, true);
  });

  test("an event raised to all windows reaches every listening window; emitTo reaches one", async () => {
    const listen = `async () => {
        window.__received = [];
        await shell.event.listen("test:ping", (payload) => window.__received.push(payload));
      }`;
    await switchToLabel("rep-x");
    await inPage(app.session, listen);
    await app.session.switchTo(mainHandle);
    await inPage(app.session, listen);
    await inPage(app.session, "() => shell.event.emit('test:ping', { n: 1, text: 'to all' })");
    await inPage(app.session, "() => shell.event.emitTo('rep-x', 'test:ping', { n: 2 })");
    await inPage(app.session, "() => shell.event.emit('test:other', { n: 3 })");

    const received = () => app.session.execute("return JSON.stringify(window.__received)");
    assert.equal(await waitFor(received, { what: "main's event" }), JSON.stringify([{ n: 1, text: "to all" }]));
    await switchToLabel("rep-x");
    await waitFor(async () => JSON.parse(await received()).length === 2, { what: "rep-x's events" });
    assert.deepEqual(JSON.parse(await received()), [{ n: 1, text: "to all" }, { n: 2 }]);
    await app.session.switchTo(mainHandle);
  });

  test("an event raised while the listener's registration is still settling reaches the listener", async () => {
    await app.session.switchTo(mainHandle);
    // The registration's answer and the first delivery travel separately to the page; a listener
    // the shell already knows must not miss an event because its answer arrives second.
    const raisedEarly = await inPage(
      app.session,
      `async () => {
         window.__early = [];
         const listening = shell.event.listen("test:early", (payload) => window.__early.push(payload));
         const raised = shell.event.emit("test:early", { n: 1 });
         await listening;
         await raised;
       }`,
    );
    assert.ok(!raisedEarly.error, JSON.stringify(raisedEarly));
    await waitFor(() => app.session.execute("return window.__early.length === 1"), { timeoutMs: 5000, what: "the early event" });
    assert.deepEqual(await app.session.execute("return window.__early"), [{ n: 1 }]);
  });

  test("the page cannot close, hide, move or resize a window", async () => {
    await app.session.switchTo(mainHandle);
    const attempts = await inPage(
      app.session,
      `async () => {
         const outcome = (command) => shell.invoke(command, { label: "rep-x" }).then(() => "allowed", String);
         return [await outcome("plugin:window|close"), await outcome("plugin:window|hide"),
                 await outcome("plugin:window|set_position"), await outcome("plugin:window|set_size"),
                 await outcome("plugin:webview-context-menu|popup"), await outcome("plugin:updater|check")];
       }`,
    );
    assert.deepEqual(attempts.value, [
      'window.close not allowed on window "main": no permission set grants it',
      'window.hide not allowed on window "main": no permission set grants it',
      'window.set_position not allowed on window "main": no permission set grants it',
      'window.set_size not allowed on window "main": no permission set grants it',
      'webview-context-menu.popup not allowed on window "main": no permission set grants it',
      'updater.check not allowed on window "main": no permission set grants it',
    ]);
    const listed = await inPage(app.session, "() => shell.window.list()");
    assert.deepEqual([...listed.value].sort(), ["main", "other", "rep-x"]);
  });

  test("the key-value store keeps JSON files in the configuration folder; settings.json is the back end's", async () => {
    const exports = join(app.home, "exports");
    const result = await inPage(
      app.session,
      `async (exports) => {
         await shell.store.set("ui.json", "layout", { panels: ["tree", "reader"], width: 440 });
         await shell.store.set("ui.json", "gone", true);
         const removed = await shell.store.delete("ui.json", "gone");
         const removedAbsent = await shell.store.delete("ui.json", "never-set");
         await shell.store.save("ui.json");
         const badName = await shell.store.get("../escape.json", "x").then(() => "allowed", String);

         // The page and the back end's commands see one settings store.
         await shell.store.set("settings.json", "export_directory", "/tmp/set-by-page");
         const seenByCommand = (await shell.invoke("get_export_settings")).exportDirectory;
         await shell.invoke("set_export_directory", { directory: exports });
         const seenByPage = await shell.store.get("settings.json", "export_directory");
         return { layout: await shell.store.get("ui.json", "layout"),
                  absent: (await shell.store.get("ui.json", "gone")) === undefined,
                  removed, removedAbsent, badName, seenByCommand, seenByPage };
       }`,
      exports,
    );
    assert.deepEqual(result.value, {
      layout: { panels: ["tree", "reader"], width: 440 },
      absent: true,
      removed: true,
      removedAbsent: false,
      badName: "invalid store file name: ../escape.json",
      seenByCommand: "/tmp/set-by-page",
      seenByPage: exports,
    });
    const folder = join(app.env.XDG_CONFIG_HOME, "com.lanternfly.app");
    assert.deepEqual(JSON.parse(readFileSync(join(folder, "ui.json"), "utf8")), {
      layout: { panels: ["tree", "reader"], width: 440 },
    });
    assert.equal(JSON.parse(readFileSync(join(folder, "settings.json"), "utf8")).export_directory, exports);
  });
});
