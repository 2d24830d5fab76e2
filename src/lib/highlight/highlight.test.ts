// @vitest-environment node
import { describe, expect, it } from "vitest";
import { CODE_STATE, escapeHtml, escapedLines, highlightSourceLines, prismHighlightLine, prismHighlightWindow, prismLanguageFor, shikiLanguageFor, windowStateReader, type LexState } from ".";

describe("language ids", () => {
  it.each([
    ["TypeScript", "", "typescript", "typescript"],
    ["", "src/App.TSX", "typescript", "typescript"],
    ["", "x.cjs", "javascript", "clike"],
    ["code", "a.rs", "rust", "rust"],
    ["c#", "", "csharp", "csharp"],
    ["cuda", "", "cpp", "cpp"],
    ["", "a.hh", "cpp", "clike"],
    ["", "a.h", "c", "c"],
    ["", "a.vue", "vue", "clike"],
    ["", "run.sh", "shellscript", "clike"],
    ["", "Makefile", "text", "clike"],
    ["javascript", "a.py", "javascript", "javascript"],
  ])("%j %j → shiki %s, prism %s", (language, path, shiki, prism) => {
    expect(shikiLanguageFor(language, path)).toBe(shiki);
    expect(prismLanguageFor(language, path)).toBe(prism);
  });
});

describe("escaping", () => {
  it("escapes the five characters and keeps empty lines one blank high", () => {
    expect(escapeHtml(`<a href="x" onclick='y'>&</a>`)).toBe("&lt;a href=&quot;x&quot; onclick=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    expect(escapedLines("<b>\n\nx")).toEqual(["&lt;b&gt;", " ", "x"]);
  });

  it("Prism escapes markup inside code and marks tokens", () => {
    const html = prismHighlightLine('const s = "<img src=x onerror=alert(1)>";', "typescript");
    expect(html).not.toContain("<img");
    expect(html).toContain("&lt;img");
    expect(html).toContain('class="token keyword"');
    expect(prismHighlightLine("", "rust")).toBe(" ");
  });
});

describe("highlightSourceLines (Shiki)", () => {
  it("answers one coloured line per source line, text escaped", async () => {
    const lines = await highlightSourceLines('const tag = "<script>";\n\nexport {};', "typescript", "a.ts", "dark");
    expect(lines).toHaveLength(3);
    expect(lines![0]).toMatch(/<span style="color:#[0-9A-Fa-f]{6}">const<\/span>/);
    expect(lines![0]).toContain("&lt;script&gt;");
    expect(lines![0]).not.toContain("<script>");
    expect(lines![1]).toBe(" ");
  });

  it("uses the light theme's colours for light", async () => {
    const [dark] = (await highlightSourceLines("let x = 1", "", "a.rs", "dark"))!;
    const [light] = (await highlightSourceLines("let x = 1", "", "a.rs", "light"))!;
    expect(dark).not.toBe(light);
  });

  it.each([
    ["plain text", "<b>\n", "notes", "x.txt", ["&lt;b&gt;", " "]],
    ["empty", "", "typescript", "a.ts", []],
  ])("%s comes back escaped", async (_, code, language, path, expected) => {
    expect(await highlightSourceLines(code, language, path, "light")).toEqual(expected);
  });
});

describe("highlightSourceLines in steps", () => {
  it("carries the grammar state across steps and reports the first lines early", async () => {
    // A block comment opened on line 399 and closed on line 402 straddles the first step's end.
    const lines = Array.from({ length: 900 }, (_, i) => `const v${i} = ${i};`);
    lines[398] = "/* a comment";
    lines[399] = "still the comment";
    lines[400] = "const stillComment = 1;";
    lines[401] = "end */";
    const first: string[][] = [];
    const all = (await highlightSourceLines(lines.join("\n"), "typescript", "a.ts", "dark", { onFirstLines: (early) => first.push(early) }))!;
    expect(all).toHaveLength(900);
    expect(first).toHaveLength(1);
    expect(first[0]!.length).toBeLessThan(900);
    expect(first[0]).toEqual(all.slice(0, first[0]!.length));
    const colourOf = (html: string) => /color:(#[0-9A-Fa-f]{6})/.exec(html)?.[1];
    expect(colourOf(all[400]!)).toBe(colourOf(all[398]!));
    expect(colourOf(all[403]!)).toBe(colourOf(all[0]!));
  });

  it("stops when its caller no longer wants the answer", async () => {
    const stop = new AbortController();
    stop.abort();
    expect(await highlightSourceLines("let a = 1;\nlet b = 2;", "rust", "a.rs", "dark", { signal: stop.signal })).toBeNull();
  });
});

describe("the state a window starts in", () => {
  // The state at the start of every `size`-line window, then the state after the last line.
  const windowEntryStates = (lines: readonly string[], prismId: string, size: number): LexState[] => {
    const stateAt = windowStateReader(lines, prismId, size);
    return Array.from({ length: Math.ceil(lines.length / size) + 1 }, (_, window) => stateAt(window));
  };
  // The state at the start of each line, then after the last: code "-", comment "c", string "s".
  const states = (prismId: string, lines: string[]) => windowEntryStates(lines, prismId, 1).map((state) => ({ code: "-", comment: "c", string: "s" })[state.kind]).join("");

  it.each([
    ["c: a block comment with an apostrophe", "c", ["int a; /* starts", " * doesn't end here", " */ int b = 'x';", "int c;"], "-cc--"],
    ["c: comment openers inside strings, chars and line comments", "c", ['char *s = "/*";', "char c = '\"'; // /* not a comment", "int d;"], "----"],
    ["c: a string continued by a final backslash", "c", ['const char *s = "one \\', 'two";', "int e;"], "-s--"],
    ["cpp: a raw string over lines", "cpp", ['auto s = R"sql(select', "*/ 'x' from t)sql\";", "int f;"], "-s--"],
    ["python: a docstring with apostrophes", "python", ["def f():", '    """It\'s the handler.', "    Don't call it twice.", '    """', "    return '#'  # done"], "--ss--"],
    ["python: a '#' inside a string is no comment", "python", ["x = '#' + \"\"\"", 'y"""', "z = 1"], "-s--"],
    ["rust: nested comments and lifetimes", "rust", ["fn f<'a>(s: &'a str) { /* a /* b */", "still */ s }", "let q = '\"';", "let r = 1;"], "-c---"],
    ["typescript: a template literal over lines", "typescript", ["const t = `one", "it's /* two */", "`; // end", "let u;"], "-ss--"],
    ["go: a raw string over lines", "go", ["s := `a", "b /* c", "`", "x := 1"], "-ss--"],
    ["lua: a long comment", "lua", ["--[[ start", "it's here ]] x = 1", "y = 2"], "-c--"],
    ["ruby: =begin to =end", "ruby", ["=begin", "it's here", "=end", "x = 1"], "-cc--"],
    ["kotlin: nested block comments", "kotlin", ["/* a /* b */", "c */", "val d = 1"], "-c--"],
  ])("%s", (_name, prismId, lines, expected) => {
    expect(states(prismId, lines)).toBe(expected);
  });

  it("reads a file only as far as the windows asked for, once", () => {
    const text = Array.from({ length: 1000 }, (_, i) => (i === 450 ? "/* open" : `int v${i};`));
    const read: number[] = [];
    const lines = new Proxy(text, {
      get(target, key, receiver) {
        if (typeof key === "string" && /^\d+$/.test(key)) read.push(Number(key));
        return Reflect.get(target, key, receiver);
      },
    });
    const stateAt = windowStateReader(lines, "c", 200);
    expect(stateAt(0).kind).toBe("code");
    expect(read).toEqual([]);
    expect(stateAt(3).kind).toBe("comment");
    expect(Math.max(...read)).toBe(599);
    expect(stateAt(2).kind).toBe("code");
    expect(stateAt(9).kind).toBe("comment");
    expect(read).toHaveLength(1000);
  });

  it("colours a window that opens inside a comment as the comment, and the code after it as code", () => {
    const lines = ["/* opening", " * doesn't stop here", " */", "static int ready = 0;", "return ready;"];
    const window = windowEntryStates(lines, "c", 1);
    const html = prismHighlightWindow(lines.slice(1), "c", window[1]!, window[5]!);
    expect(html).toHaveLength(4);
    expect(html[0]).toBe('<span class="token comment"> * doesn&#39;t stop here</span>');
    expect(html[1]).toBe('<span class="token comment"> */</span>');
    expect(html[2]).toContain('<span class="token keyword">static</span>');
    expect(html[2]).not.toMatch(/token (string|char|comment)/);
    expect(html[3]).toContain('<span class="token keyword">return</span>');
  });

  it("closes a comment still open at a window's end and keeps markup escaped", () => {
    const lines = ["int a = 1 < 2;", "/* <b>open", "", "still <i>"];
    const html = prismHighlightWindow(lines, "c", CODE_STATE, windowEntryStates(lines, "c", 4)[1]!);
    expect(html).toHaveLength(4);
    expect(html[1]).toBe('<span class="token comment">/* &lt;b&gt;open</span>');
    expect(html[2]).toBe(" ");
    expect(html[3]).toBe('<span class="token comment">still &lt;i&gt;</span>');
  });
});
