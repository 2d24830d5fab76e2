// Helpers for roads that drive the application's windows through one WebDriver session. `session`
// is a function returning the session, so a road can make its helpers before its app launches:
//   const { call, exists, clickText, switchToLabel, shoot, useTheme } = windowHelpers(() => app.session);

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot } from "./app.mjs";
import { inPage } from "./page.mjs";
import { switchToLabel as switchToWindow, useTheme as chooseTheme } from "./driving.mjs";
import { savePicture } from "./screens.mjs";

export const artifacts = join(repoRoot, "test-results");

export function windowHelpers(session) {
  /** Runs `body` (an async function's text) in the page and answers its value; a page error fails the test. */
  const call = async (body, ...args) => {
    const answer = await inPage(session(), body, ...args);
    assert.ok(!("error" in answer), answer.error);
    return answer.value;
  };

  const exists = (css) => session().execute("return document.querySelector(arguments[0]) !== null", css);

  /** Clicks, in the page's own script, the first element matching `css` whose whole text is `text`. */
  const clickText = (css, text) =>
    session().execute(
      `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
       if (!el) return false; el.click(); return true;`,
      css,
      text,
    );

  /**
   * Saves the two-chapter book over the engine project (see makeEngineProject), after choosing
   * Chinese and the dark theme in the page's storage, which every window of the page shares.
   * Answers the book's folder.
   */
  const saveEngineBook = async (project, bookId, { engineSummary = "" } = {}) => {
    await session().execute("localStorage.setItem('lnf_ui_language', 'zh-CN'); localStorage.setItem('lanternfly-theme', 'dark');");
    const saved = await call(
      `(project, bookId, engineSummary) => shell.invoke("save_book_outline_command", {
         sourcePath: project,
         meta: { id: bookId, title: "引擎之书", sourcePath: project },
         outline: { bookTitle: "引擎之书", summary: "", chapters: [
           { id: "ch-01", order: 1, title: "入口与启动", summary: "", keyFiles: ["src/main.rs"] },
           { id: "ch-02", order: 2, title: "引擎循环", summary: engineSummary, keyFiles: ["src/engine.rs"] } ] },
         glossary: { terms: [] } })`,
      project,
      bookId,
      engineSummary,
    );
    return saved.bookPath;
  };

  /** Switches the driver to the window with this label, once its page has loaded. */
  const switchToLabel = (label, { timeoutMs = 20_000 } = {}) => switchToWindow(session(), label, timeoutMs);

  /** A screenshot under test-results/, once transitions and fonts have settled. */
  async function shoot(name) {
    await savePicture(session(), join(artifacts, `${name}.png`));
  }

  /** Picks the theme with the window's own toggle and waits for it to apply. */
  const useTheme = (theme) => chooseTheme(session(), theme);

  return { call, exists, clickText, switchToLabel, shoot, useTheme, saveEngineBook };
}

/**
 * A small Rust tree the window roads open: src/main.rs calls engine::run, src/engine.rs holds the
 * tick loop run (lines 1-6) and an empty stop (line 8), src/store.rs a lookup (lines 1-4).
 */
export function makeEngineProject(prefix) {
  const project = mkdtempSync(join(tmpdir(), prefix));
  mkdirSync(join(project, "src"));
  writeFileSync(join(project, "src/main.rs"), "mod engine;\n\nfn main() {\n    engine::run();\n}\n");
  writeFileSync(
    join(project, "src/engine.rs"),
    "pub fn run() {\n    let mut ticks = 0;\n    while ticks < 3 {\n        ticks += 1;\n    }\n}\n\npub fn stop() {}\n",
  );
  writeFileSync(join(project, "src/store.rs"), "pub fn lookup(key: &str) -> Option<String> {\n    let _ = key;\n    None\n}\n");
  return project;
}
