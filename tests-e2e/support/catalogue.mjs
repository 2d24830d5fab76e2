// The interface's message tables as a road reads them: the text a key has in a language, with its
// values put in, so a road written once can look for the same button or sentence in any language.
// Keys missing from a table fall back to Simplified Chinese, as the page's own loader does.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "./app.mjs";

const ENTRY = /^\s*("(?:[^"\\]|\\.)*"):\s*("(?:[^"\\]|\\.)*"),?\s*$/;
const tables = new Map();

function tableOf(language) {
  if (!tables.has(language)) {
    const entries = new Map();
    for (const line of readFileSync(join(repoRoot, "src", "i18n", "locales", `${language}.ts`), "utf8").split("\n")) {
      const found = ENTRY.exec(line);
      if (found) entries.set(JSON.parse(found[1]), JSON.parse(found[2]));
    }
    if (entries.size === 0) throw new Error(`no entries read from the ${language} table`);
    tables.set(language, entries);
  }
  return tables.get(language);
}

/**
 * `text(key, values)` in `language`: a count picks the `_one` form for 1 where the table has one,
 * and each `{{name}}` takes its value.
 *   catalogue("en-US")("bookWorkspace.discard") → "Discard"
 */
export function catalogue(language) {
  const own = tableOf(language);
  const fallback = tableOf("zh-CN");
  const lookUp = (key) => own.get(key) ?? fallback.get(key);
  return (key, values = {}) => {
    const plural = values.count === 1 ? lookUp(`${key}_one`) : values.count !== undefined ? lookUp(`${key}_other`) : undefined;
    const template = plural ?? lookUp(key);
    if (template === undefined) throw new Error(`no catalogue entry ${key}`);
    return template.replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
  };
}
