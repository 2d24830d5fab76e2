// Writes the front end's command list and argument types from the back end's command table
// (backend/src/app/command_table.cpp), so the page's typed client and the dispatcher can never
// disagree on a name or an argument key. Runs before every front-end build; `--check` only reports
// whether the checked-in file is current.
//
//   node tools/command-table/generate.mjs [--check]

import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const tablePath = join(root, "backend/src/app/command_table.cpp");
const outputPath = join(root, "src/lib/backend/commandTable.generated.ts");

const TS_TYPES = {
  Text: "string",
  Boolean: "boolean",
  U32: "number",
  Unsigned: "number",
  I64: "number",
  Number: "number",
  TextList: "string[]",
  Value: "unknown",
  Record: "unknown",
};

function fail(message) {
  console.error(`command table: ${message}`);
  process.exit(1);
}

function stripComments(text) {
  return text.replace(/\/\/[^\n]*/g, "");
}

/** The argument helpers (`constexpr ArgSpec text(std::string_view key) { ... }`) by name. */
export function readArgHelpers(source) {
  const helpers = new Map();
  const pattern = /constexpr ArgSpec (\w+)\(std::string_view key\) \{ return \{key, ArgType::(\w+), (true|false)\}; \}/g;
  for (const match of source.matchAll(pattern)) {
    const [, name, type, optional] = match;
    if (!(type in TS_TYPES)) fail(`argument type ${type} of helper ${name} has no front-end type`);
    helpers.set(name, { type, optional: optional === "true" });
  }
  if (helpers.size === 0) fail("no argument helpers found");
  return helpers;
}

/** Every entry of the table in order: name, mode and arguments. Anything not understood is an error. */
export function readTable(source) {
  const helpers = readArgHelpers(source);
  const start = source.indexOf("std::vector<CommandSpec> build_table()");
  if (start < 0) fail("build_table() not found");
  const open = source.indexOf("return {", start);
  const close = source.indexOf("\n  };\n}", open);
  if (open < 0 || close < 0) fail("the table's initialiser was not found");
  const body = stripComments(source.slice(open + "return {".length, close));

  // {"name", kMode, {arguments...}, further fields (constants, strings, {})}
  const entryPattern = /\{\s*"([a-z0-9_]+)",\s*k(\w+),\s*\{([^{}]*)\}((?:\s*,\s*(?:\{\}|"(?:[^"\\]|\\.)*"|k\w+))*)\s*\}/g;
  const commands = [];
  let rest = body;
  for (const match of body.matchAll(entryPattern)) {
    const [whole, name, mode, argText] = match;
    const args = [];
    const argPattern = /(\w+)\("([A-Za-z0-9_]+)"\)/g;
    const leftover = argText.replace(argPattern, "").replace(/[\s,]/g, "");
    if (leftover !== "") fail(`arguments of ${name} not understood: ${argText.trim()}`);
    for (const [, helper, key] of argText.matchAll(argPattern)) {
      const spec = helpers.get(helper);
      if (!spec) fail(`unknown argument helper ${helper} in ${name}`);
      args.push({ key, ...spec });
    }
    commands.push({ name, mode, args });
    rest = rest.replace(whole, "");
  }
  if (rest.replace(/[\s,]/g, "") !== "") fail(`table text not understood: ${rest.replace(/\s+/g, " ").trim().slice(0, 200)}`);
  const names = new Set(commands.map((command) => command.name));
  if (names.size !== commands.length) fail("a command name appears twice");
  return commands;
}

/** One line of the argument map; the back end's table test renders the same line. */
export function argLine(command) {
  if (command.args.length === 0) return `  ${command.name}: NoArgs;`;
  const members = command.args.map((arg) =>
    arg.optional ? `${arg.key}?: ${TS_TYPES[arg.type]} | null` : `${arg.key}: ${TS_TYPES[arg.type]}`,
  );
  return `  ${command.name}: { ${members.join("; ")} };`;
}

export function render(commands) {
  return [
    "// Generated from backend/src/app/command_table.cpp by tools/command-table/generate.mjs (run by",
    "// `npm run build`). Do not edit: change the back end's table and regenerate.",
    "",
    "/** A command without arguments takes an empty object or nothing. */",
    "export type NoArgs = Record<string, never>;",
    "",
    "/** Every command the back end answers, in table order. */",
    "export const COMMAND_NAMES = [",
    ...commands.map((command) => `  "${command.name}",`),
    "] as const;",
    "",
    "/** The arguments each command accepts; optional arguments may be absent, undefined or null. */",
    "export interface CommandArgMap {",
    ...commands.map(argLine),
    "}",
    "",
  ].join("\n");
}

const text = render(readTable(readFileSync(tablePath, "utf8")));
if (process.argv.includes("--check")) {
  let current = "";
  try {
    current = readFileSync(outputPath, "utf8");
  } catch {
    current = "";
  }
  if (current !== text) fail(`${outputPath} is out of date: run node tools/command-table/generate.mjs`);
} else {
  let current = null;
  try {
    current = readFileSync(outputPath, "utf8");
  } catch {
    current = null;
  }
  if (current !== text) writeFileSync(outputPath, text);
}
