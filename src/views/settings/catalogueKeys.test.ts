// Every literal catalogue key the settings and account views use exists in the reference language,
// so no page shows a bare key.

import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";
import { MESSAGE_TABLES } from "../../i18n/catalogue";

const VIEWS = join(dirname(fileURLToPath(import.meta.url)), "..");

function literalKeys(folder: string): string[] {
  const keys = new Set<string>();
  for (const file of readdirSync(join(VIEWS, folder))) {
    if (!/\.tsx?$/.test(file) || file.includes(".test.")) continue;
    const source = readFileSync(join(VIEWS, folder, file), "utf8");
    for (const match of source.matchAll(/\bt\(\s*"([A-Za-z]+\.[A-Za-z.]+)"/g)) keys.add(match[1]!);
    for (const match of source.matchAll(/"((?:settingsPage|accountPanel|feedbackForm|captchaSlider|forceUpdateDialog)\.[A-Za-z]+)"/g)) keys.add(match[1]!);
  }
  return [...keys].sort();
}

it.each(["settings", "account"])("the %s views use only keys the catalogue has", (folder) => {
  const keys = literalKeys(folder);
  expect(keys.length).toBeGreaterThan(20);
  expect(keys.filter((key) => !(key in MESSAGE_TABLES["zh-CN"]))).toEqual([]);
});
