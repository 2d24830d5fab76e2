// A source tree shaped like a real C project, for the window roads: a 10,000-line server.c whose
// prototypes sit above a struct, a networking.c of multi-line functions, vendored sources under
// deps/, and a README whose prose holds a word a textual extractor could take for a declaration.
// The line numbers the roads cite are exported beside it, so a test states what it expects.

import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export const BIG_FILE = "src/server.c";
export const BIG_FILE_LINES = 10_000;
// Lines 8120-8123 are four prototypes, the struct client runs over 8124-8133.
export const PROTOTYPES_AND_STRUCT_HEAD = { path: BIG_FILE, startLine: 8120, endLine: 8126 };
export const STRUCT_CLIENT = { path: BIG_FILE, startLine: 8124, endLine: 8133 };

function serverSource() {
  const lines = ["#include <stdio.h>", '#include "deps/lua/src/lua.h"', ""];
  for (let n = 1; lines.length < 8119; n += 1) lines.push(`static int handler_${n}(int fd, const char *arg);`);
  lines.push("static void freeClient(struct client *c);", "static void readQuery(struct client *c);", "static void writeReply(struct client *c);", "static int acceptTcp(int fd);");
  lines.push("struct client {", "    int fd;", "    char *querybuf;", "    size_t qblen;", "    struct client *next;", "    long long ctime;", "    int flags;", "    int argc;", "    char **argv;", "};");
  while (lines.length < BIG_FILE_LINES) lines.push(`int tick_${lines.length}(void) { return ${lines.length}; }`);
  return `${lines.join("\n")}\n`;
}

// Twenty functions of twenty lines each, the first at line 5: function n runs over
// 5 + 20n … 5 + 20n + 19.
const NETWORKING_FIRST = 5;
const NETWORKING_SPAN = 20;
export const networkingFunction = (n) => ({ path: "src/networking.c", startLine: NETWORKING_FIRST + NETWORKING_SPAN * n, endLine: NETWORKING_FIRST + NETWORKING_SPAN * n + NETWORKING_SPAN - 1 });

function networkingSource() {
  const lines = ['#include "server.h"', "#include <string.h>", "", "/* Reading requests and writing replies. */"];
  for (let n = 0; n < 20; n += 1) {
    lines.push(`int processInput_${n}(struct client *c, const char *buf, size_t len) {`);
    lines.push("    size_t used = 0;");
    for (let step = 0; step < NETWORKING_SPAN - 5; step += 1) lines.push(`    if (len > used + ${step}) used += buf[used] == '\\n' ? 1 : ${step + 1};`);
    lines.push("    c->qblen += used;");
    lines.push("    return (int)used;");
    lines.push("}");
  }
  return `${lines.join("\n")}\n`;
}

// A vendored library: small functions of five lines each, the first at line 3.
export const vendoredFunction = (n) => ({ path: "deps/lua/src/lapi.c", startLine: 3 + 5 * n, endLine: 3 + 5 * n + 4 });

function vendoredSource() {
  const lines = ['#include "lua.h"', ""];
  for (let n = 0; n < 40; n += 1) lines.push(`int lua_api_${n}(lua_State *L) {`, "    int top = lua_gettop(L);", `    lua_pushinteger(L, top + ${n});`, "    return 1;", "}");
  return `${lines.join("\n")}\n`;
}

// Line 6 of the README reads like a class declaration to a textual extractor.
export const README_HEAD = { path: "README.md", startLine: 1, endLine: 3 };
const README = [
  "# tinyserver",
  "",
  "A small in-memory data server with a Lua scripting engine.",
  "",
  "## Design",
  "class Server holds every client and runs one event loop;",
  "replies are written when the socket becomes writable.",
  "",
].join("\n");

export const C_PROJECT_FILES = {
  [BIG_FILE]: serverSource,
  "src/networking.c": networkingSource,
  "src/server.h": () => "struct client;\nint processInput_0(struct client *c, const char *buf, unsigned long len);\n",
  "deps/lua/src/lapi.c": vendoredSource,
  "deps/lua/src/lua.h": () => "typedef struct lua_State lua_State;\nint lua_gettop(lua_State *L);\nvoid lua_pushinteger(lua_State *L, long long n);\n",
  "deps/hiredis/hiredis.c": () => Array.from({ length: 60 }, (_, n) => `int redis_reply_${n}(void) { return ${n}; }`).join("\n") + "\n",
  "README.md": () => README,
};

/** Writes the tree into a new folder under the system's temporary folder and answers the folder. */
export function makeCProject(prefix) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  for (const [path, text] of Object.entries(C_PROJECT_FILES)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text());
  }
  return root;
}

/** "path:start-end" of a cited range. */
export const rangeText = ({ path, startLine, endLine }) => `${path}:${startLine}-${endLine}`;
