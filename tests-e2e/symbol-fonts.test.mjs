// Every character the interface's texts and views use has a glyph in a font the application's Debian
// packages install. The page names only generic font families, so WebKit falls back through
// fontconfig; a character no installed font holds is drawn as a missing-glyph box. Fonts that only
// happen to be on this machine do not count: the packages named in scripts/setup.sh are what a
// user's machine is sure to have.

import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/** The font packages scripts/setup.sh installs. */
function fontPackages() {
  const setup = readFileSync(join(repoRoot, "scripts/setup.sh"), "utf8");
  return new Set([...setup.matchAll(/(?<![\w-])(fonts-[\w.+-]+)/g)].map((match) => match[1]));
}

/** Code-point ranges covered by the fonts that `packages` install, read through fontconfig. */
function packagedCoverage(packages) {
  const listing = execFileSync("fc-list", ["--format", "%{file}\t%{charset}\n"], { encoding: "utf8" });
  const fonts = listing.split("\n").filter(Boolean).map((line) => line.split("\t"));
  const files = [...new Set(fonts.map(([file]) => file))];
  // dpkg answers "package: path" for each file it knows; files of no package are left out.
  const owners = new Map();
  const answer = execFileSync("dpkg-query", ["-S", ...files], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).toString();
  for (const line of answer.split("\n")) {
    const at = line.indexOf(": ");
    if (at > 0) owners.set(line.slice(at + 2), line.slice(0, at).split(":")[0]);
  }
  const ranges = [];
  for (const [file, charset = ""] of fonts) {
    if (!packages.has(owners.get(file))) continue;
    for (const range of charset.split(" ").filter(Boolean)) {
      const [first, last = first] = range.split("-").map((hex) => parseInt(hex, 16));
      ranges.push([first, last]);
    }
  }
  return ranges;
}

// Format characters (joiners) and combining marks such as emoji variation selectors are drawn with
// the character before them, not from a glyph of their own.
const DRAWN_ALONE = /^[^\p{Cf}\p{Mn}\p{Me}]$/u;

/** The characters of `sources` ({ path, text }) outside ASCII that no range covers, with where they occur. */
export function uncoveredCharacters(sources, ranges) {
  const covered = (code) => ranges.some(([first, last]) => code >= first && code <= last);
  const missing = new Map();
  for (const { path, text } of sources) {
    for (const character of text) {
      const code = character.codePointAt(0);
      if (code < 0x80 || !DRAWN_ALONE.test(character) || covered(code)) continue;
      const key = `U+${code.toString(16).toUpperCase().padStart(4, "0")} ${character}`;
      if (!missing.has(key)) missing.set(key, new Set());
      missing.get(key).add(path);
    }
  }
  return [...missing].map(([character, paths]) => `${character} in ${[...paths].join(", ")}`);
}

// The catalogue and every view, component and stylesheet of the page; tests and the stand-ins are
// not shown to users.
function interfaceSources(folder = join(repoRoot, "src")) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === "testing" ? [] : interfaceSources(path);
    if (!/\.(ts|tsx|css)$/.test(entry.name) || /\.test\.tsx?$/.test(entry.name)) return [];
    return [{ path: relative(repoRoot, path), text: readFileSync(path, "utf8") }];
  });
}

describe("symbols and their fonts", () => {
  const packages = fontPackages();
  const ranges = packagedCoverage(packages);

  test("the fonts of the application's packages are installed", () => {
    assert.ok(packages.size > 0, "scripts/setup.sh names font packages");
    // Latin, Han and emoji, one each: the three families the interface leans on.
    assert.deepEqual(uncoveredCharacters([{ path: "probe", text: "é 书 📖" }], ranges), []);
  });

  test("a character no packaged font holds is found and named with its file", () => {
    const found = uncoveredCharacters([{ path: "src/views/x.tsx", text: "ok ✓ \u{E000}\u{E000}" }], ranges);
    assert.deepEqual(found, ["U+E000 \u{E000} in src/views/x.tsx"]);
  });

  test("every character of the catalogue and the views has a glyph in a packaged font", () => {
    const sources = interfaceSources();
    assert.ok(sources.some((source) => source.path.endsWith("locales/en-US.ts")), "the catalogue is read");
    assert.deepEqual(uncoveredCharacters(sources, ranges), []);
  });
});
