// @vitest-environment node
import { describe, expect, it } from "vitest";
import { escapeHtml, escapedLines, highlightSourceLines, prismHighlightLine, prismLanguageFor, shikiLanguageFor } from ".";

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
