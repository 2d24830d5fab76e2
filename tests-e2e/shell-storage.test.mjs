// The web view's own storage lives in the shell's data folder and survives a restart.

import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, rmSync } from "node:fs";
import { join } from "node:path";
import { launchApp } from "./support/app.mjs";
import { waitFor } from "./support/webdriver.mjs";

test("local storage persists across runs in the shell's data folder", { timeout: 90_000 }, async () => {
  let first = await launchApp({ keepHome: true });
  const home = first.home;
  try {
    await first.session.execute("localStorage.setItem('lanternfly-theme', 'light')");
    await first.stop();
    first = undefined;
    const folder = join(home, "data", "com.lanternfly.app");
    assert.ok(existsSync(folder), `${folder} exists`);

    const second = await launchApp({ home });
    try {
      const theme = await waitFor(() => second.session.execute("return localStorage.getItem('lanternfly-theme')"), {
        what: "the stored value",
      });
      assert.equal(theme, "light");
    } finally {
      await second.stop();
    }
  } finally {
    await first?.stop();
    rmSync(home, { recursive: true, force: true });
  }
});
