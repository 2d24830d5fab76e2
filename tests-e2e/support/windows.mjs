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

  /** Switches the driver to the window with this label, once its page has loaded. */
  const switchToLabel = (label, { timeoutMs = 20_000 } = {}) => switchToWindow(session(), label, timeoutMs);

  /** A screenshot under test-results/, once transitions and fonts have settled. */
  async function shoot(name) {
    await savePicture(session(), join(artifacts, `${name}.png`), 400);
  }

  /** Picks the theme with the window's own toggle and waits for it to apply. */
  const useTheme = (theme) => chooseTheme(session(), theme);

  return { call, exists, clickText, switchToLabel, shoot, useTheme };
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
