import { describe, expect, it, vi } from "vitest";
import {
  cleanFactPath,
  collectChapterCitations,
  countChapterInferences,
  factLabel,
  factOpenUrl,
  formatSnippetLines,
  highlightSearchTerm,
  inferenceLabelFor,
  isConfinedCitationPath,
  liftCodeFenceFacts,
  loadFactSnippet,
  clearFactSnippetCache,
  markInferencePlaceholders,
  parseFactLabel,
  parseFactSpec,
  parseFactUrl,
  parseSourcePathLink,
  prepareChapterMarkdown,
  resolveFactLink,
} from ".";

describe("isConfinedCitationPath", () => {
  it.each([
    ["src/a.ts", true],
    ["a..b/c.ts", true],
    ["", false],
    ["/abs.ts", false],
    ["~user/x", false],
    ["d:/x.ts", false],
    ["//server/share/x.ts", false],
    ["file:///etc/passwd", false],
    ["src/../x.ts", false],
    ["..", false],
  ])("%j → %s", (path, ok) => expect(isConfinedCitationPath(path)).toBe(ok));
});

describe("fact link forms", () => {
  it("writes the label and the open target of a cleaned path", () => {
    const spec = parseFactSpec(".\\src\\a.ts:4")!;
    expect(factLabel(spec)).toBe("📎 src/a.ts:4");
    expect(factOpenUrl(spec)).toBe("fact://open/src%2Fa.ts/4/4");
    expect(factLabel({ path: "x.rs", startLine: 3, endLine: 9 })).toBe("📎 x.rs:3-9");
  });

  it.each([
    ["fact://open/src%2Fa.ts/4/9", { path: "src/a.ts", startLine: 4, endLine: 9, raw: "[FACT:src/a.ts:4-9]" }],
    ["fact://snippet?p=src%2Fb.rs&s=2&e=5", { path: "src/b.rs", startLine: 2, endLine: 5, raw: "[FACT:src/b.rs:2-5]" }],
    ["fact://src%2Fc%3A1.go:3:8", { path: "src/c:1.go", startLine: 3, endLine: 8, raw: "[FACT:src/c:1.go:3-8]" }],
    ["fact://open/src%2Fa.ts/4", null],
    ["fact://open/%2Fetc%2Fpasswd/1/2", null],
    ["fact://open/..%2F..%2Fx/1/2", null],
    ["fact://snippet?p=a.ts&s=x&e=2", null],
    ["https://example.com/a.ts", null],
  ])("parseFactUrl(%j)", (target, expected) => expect(parseFactUrl(target)).toEqual(expected));

  it.each([
    ["src/main.rs:12-30", { path: "src/main.rs", startLine: 12, endLine: 30 }],
    ["src/Main.JAVA#anchor", { path: "src/Main.JAVA", startLine: 1, endLine: 1 }],
    ["lib/a.py:40-2?x=1", { path: "lib/a.py", startLine: 40, endLine: 2 }],
    ["notes.txt:4", null],
    ["http://x.org/a.ts", null],
    ["HTTPS://x.org/a.ts", null],
    ["", null],
    ["/root/a.ts:3", null],
  ])("parseSourcePathLink(%j)", (target, expected) => expect(parseSourcePathLink(target)).toEqual(expected));

  it.each([
    ["📎 src/a.ts:3-9", { path: "src/a.ts", startLine: 3, endLine: 9 }],
    ["  📎src/a.ts:3 ", { path: "src/a.ts", startLine: 3, endLine: 3 }],
    ["src/a.ts:3", null],
    ["📎 ~/a.ts:3", null],
  ])("parseFactLabel(%j)", (text, expected) => expect(parseFactLabel(text)).toEqual(expected));

  it("resolves a link from its target first, then its paperclip text", () => {
    expect(resolveFactLink("src/main.rs:12-30", "see")?.raw).toBe("[FACT:src/main.rs:12-30]");
    expect(resolveFactLink("", "📎 a.go:2-3")).toEqual({ path: "a.go", startLine: 2, endLine: 3, raw: "[FACT:a.go:2-3]" });
    expect(resolveFactLink("readme.txt", "plain")).toBeNull();
  });

  it("numbers snippet lines from the snippet's start", () => {
    expect(formatSnippetLines({ startLine: 9, content: "a\n\nb" })).toBe("9: a\n10: \n11: b");
  });

  it("cleans paths", () => {
    expect(cleanFactPath("  ./a\\b.ts ")).toBe("a/b.ts");
    expect(cleanFactPath("././a")).toBe("a");
  });
});

describe("liftCodeFenceFacts", () => {
  it.each([
    [
      "blank line then a comment marker",
      "```rust\n\n// [FACT:src/x.rs:3-9]\nfn a() {}\n```",
      "[📎 src/x.rs:3-9](fact://open/src%2Fx.rs/3/9)\n\n```rust\n\nfn a() {}\n```",
    ],
    [
      "two citations, hash comment and a fact link, tilde fence",
      "~~~py\n# [FACT:a.py:1-2]\n[📎 b.py:4](fact://open/b.py/4/4)\nx = 1\n~~~",
      "[📎 a.py:1-2](fact://open/a.py/1/2)\n\n[📎 b.py:4](fact://open/b.py/4/4)\n\n~~~py\nx = 1\n~~~",
    ],
    ["marker after code stays", "```ts\nconst a = 1;\n// [FACT:a.ts:1]\n```", "```ts\nconst a = 1;\n// [FACT:a.ts:1]\n```"],
    ["no citation: unchanged", "```\nplain\n```\ntext", "```\nplain\n```\ntext"],
    ["scan stops at a blank after a citation", "```c\n/* [FACT:m.c:5] */\n\n// [FACT:m.c:9]\n```", "[📎 m.c:5](fact://open/m.c/5/5)\n\n```c\n\n// [FACT:m.c:9]\n```"],
    ["unconfined citation is code, not a link", "```\n// [FACT:/etc/passwd:1]\n```", "```\n// [FACT:/etc/passwd:1]\n```"],
  ])("%s", (_, input, expected) => expect(liftCodeFenceFacts(input)).toBe(expected));
});

describe("inference labels", () => {
  it.each([
    ["zh-TW", "**〔推斷〕**"],
    ["zh-Hant-HK", "**〔推斷〕**"],
    ["zh-CN", "**〔推断〕**"],
    ["ja-JP", "**〔推論〕**"],
    ["ko-KR", "**[추론]**"],
    ["es-ES", "**[Inferencia]**"],
    ["pt-BR", "**[Inferência]**"],
    ["fr-FR", "**[Inférence]**"],
    ["de-DE", "**[Inferenz]**"],
    ["ru-RU", "**[Вывод]**"],
    ["en-US", "**[Inference]**"],
    ["xx", "**[Inference]**"],
  ])("%s → %s", (language, label) => expect(inferenceLabelFor(language)).toBe(label));

  it("relabels any language's marker and turns citations into links", () => {
    const prepared = prepareChapterMarkdown("A **[INFERENCE]** b [Inferenz] c __〔推断〕__ [FACT: src/a.ts:2-3] [FACT:src/a.ts]", "ja-JP");
    expect(prepared).toBe("A **〔推論〕** b **〔推論〕** c **〔推論〕** [📎 src/a.ts:2-3](fact://open/src%2Fa.ts/2/3) [FACT:src/a.ts]");
  });

  it("shows Japanese labels as badges and German ones as bold text", () => {
    expect(markInferencePlaceholders(prepareChapterMarkdown("x **[INFERENCE]**", "ja"))).toBe('x <span data-inference="true"></span>');
    expect(markInferencePlaceholders(prepareChapterMarkdown("x **[INFERENCE]**", "de"))).toBe("x **[Inferenz]**");
  });

  it("never turns an inference marker inside code into markup", () => {
    expect(markInferencePlaceholders("`[INFERENCE]` and\n```\n[INFERENCE]\n```")).toBe("`[INFERENCE]` and\n```\n[INFERENCE]\n```");
  });
});

describe("highlightSearchTerm", () => {
  it.each([
    ["blank query", "a.b a.b", "  ", "a.b a.b"],
    ["literal dot", "a.b axb A.B", "a.b", "**a.b** axb **A.B**"],
    ["not inside fact links", "see [📎 src/a.ts:1](fact://open/src%2Fa.ts/1/1) src", "src", "see [📎 src/a.ts:1](fact://open/src%2Fa.ts/1/1) **src**"],
    ["not inside inline code", "call `render()` to render", "render", "call `render()` to **render**"],
    ["not inside fenced code", "render\n```ts\nrender();\n```\n", "render", "**render**\n```ts\nrender();\n```\n"],
    ["not inside a tag's attributes", '<span title="x">x</span>', "x", '<span title="x">**x**</span>'],
    ["regex characters taken literally", "(a+b) a", "(a+b)", "**(a+b)** a"],
    ["digits never hit placeholders", "`c0de` 0", "0", "`c0de` **0**"],
  ])("%s", (_, markdown, query, expected) => expect(highlightSearchTerm(markdown, query)).toBe(expected));
});

describe("chapter citations", () => {
  it("counts a range once whether cited as marker or link, and ignores lower-case markers", () => {
    const text = "[FACT:a.ts:1-3] [FACT:a.ts:1-3] [📎 a.ts:1-3](fact://open/a.ts/1/3) [fact:b.ts:4] [FACT:c.ts:2]";
    expect(collectChapterCitations(text).map((m) => m.raw)).toEqual(["[FACT:a.ts:1-3]", "[FACT:c.ts:2]"]);
  });

  it("counts inferences in exact capitals and the Chinese form", () => {
    expect(countChapterInferences("[INFERENCE] [inference] 〔推断·v2〕 〔推断〕")).toBe(3);
  });
});

describe("loadFactSnippet", () => {
  it("reads once for two overlapping requests and serves later ones from the cache", async () => {
    clearFactSnippetCache();
    const read = vi.fn(async (_s: string, path: string, startLine: number, endLine: number) => ({ path, startLine, endLine, content: "x", language: "ts" }));
    const spec = { path: "a.ts", startLine: 1, endLine: 2 };
    const [first, second] = await Promise.all([loadFactSnippet("/tree", spec, "zh-CN", read), loadFactSnippet("/tree", spec, "zh-CN", read)]);
    await loadFactSnippet("/tree", spec, "zh-CN", read);
    expect(first).toBe(second);
    expect(read).toHaveBeenCalledTimes(1);
    await loadFactSnippet("/other", spec, "zh-CN", read);
    expect(read).toHaveBeenCalledTimes(2);
  });

  it("never reads a path outside the tree and retries after a failure", async () => {
    clearFactSnippetCache();
    const read = vi.fn().mockRejectedValueOnce(new Error("gone")).mockResolvedValue({ path: "b.ts", startLine: 1, endLine: 1, content: "y", language: "ts" });
    await expect(loadFactSnippet("/tree", { path: "../b.ts", startLine: 1, endLine: 1 }, "zh-CN", read)).rejects.toThrow(/not readable/);
    expect(read).not.toHaveBeenCalled();
    await expect(loadFactSnippet("/tree", { path: "b.ts", startLine: 1, endLine: 1 }, "zh-CN", read)).rejects.toThrow("gone");
    await expect(loadFactSnippet("/tree", { path: "b.ts", startLine: 1, endLine: 1 }, "zh-CN", read)).resolves.toMatchObject({ content: "y" });
  });
});
