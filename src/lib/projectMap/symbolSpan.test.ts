// @vitest-environment node
import { describe, expect, it } from "vitest";
import { locateSymbolSpan } from "./symbolSpan";

const RUST = [
  "use std::io;", // 1
  "", // 2
  "impl Engine {", // 3
  "    pub fn run(&self) -> io::Result<()> {", // 4
  "        let x = 1;", // 5
  "        self.step(x)", // 6
  "    }", // 7
  "}", // 8
].join("\n");

const PY = ["import os", "", "class Loader:", "    path = ''", "", "def load(path):", "    data = read(path)", "", "    return data", "", "", "x = 1"].join("\n");

const C = ["#include <stdio.h>", "static int *parse_args(int argc, char **argv)", "{", "  return 0;", "}"].join("\n");

describe("locateSymbolSpan", () => {
  it.each([
    { name: "exact symbol", symbol: "run", symbols: [{ name: "run", kind: "function", startLine: 4, endLine: 7 }], span: [4, 7] },
    { name: "qualified name against a short symbol", symbol: "Engine::run", symbols: [{ name: "run", kind: "method", startLine: 4, endLine: 7 }], span: [4, 7] },
    { name: "short name against a qualified symbol", symbol: "run", symbols: [{ name: "Engine::run", kind: "method", startLine: 4, endLine: 7 }], span: [4, 7] },
  ])("uses the symbol list: $name", ({ symbol, symbols, span }) => {
    expect(locateSymbolSpan(RUST, symbol, symbols)).toEqual({ startLine: span[0], endLine: span[1] });
  });

  it.each([
    { name: "a call-like declaration, stopped by a closing brace", text: RUST, symbol: "Engine::run", span: [4, 6] },
    { name: "a def, stopped after a blank line once longer than three lines", text: PY, symbol: "load", span: [6, 10] },
    { name: "a class, stopped by the next def", text: PY, symbol: "Loader", span: [3, 5] },
    { name: "a C declaration with pointer return, through its body", text: C, symbol: "parse_args", span: [2, 4] },
    { name: "an assignment", text: PY, symbol: "x", span: [12, 12] },
  ])("searches the text: $name", ({ text, symbol, span }) => {
    expect(locateSymbolSpan(text, symbol, [])).toEqual({ startLine: span[0], endLine: span[1] });
  });

  it("falls back to the text when the symbol list has no such name, and gives nothing for an absent name", () => {
    expect(locateSymbolSpan(PY, "load", [{ name: "other", kind: "function", startLine: 1, endLine: 2 }])).toEqual({ startLine: 6, endLine: 10 });
    expect(locateSymbolSpan(PY, "missing", [])).toBeUndefined();
    expect(locateSymbolSpan("abc(d)\nxabc = 1", "ab", [])).toBeUndefined();
  });

  it("caps a span at eighty lines", () => {
    const text = ["function big() {", ...Array.from({ length: 200 }, (_, i) => `  call${i}();`)].join("\n");
    expect(locateSymbolSpan(text, "big", [])).toEqual({ startLine: 1, endLine: 80 });
  });
});
