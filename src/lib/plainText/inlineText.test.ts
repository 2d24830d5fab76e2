import { describe, expect, it } from "vitest";
import { inlineCodePieces, inlinePieces, markdownLineText, markFirstMatch, shownText, withoutUnpairedBackticks, type InlineTextKind } from "./index";

// What a reader sees: code pieces in [brackets], the marked match in <angles>.
function picture(text: string, kind: InlineTextKind, query = ""): string {
  let out = "";
  let inCode = false;
  for (const piece of markFirstMatch(inlinePieces(text, kind), query)) {
    if (piece.code !== inCode) out += piece.code ? "[" : "]";
    inCode = piece.code;
    out += piece.mark ? `<${piece.text}>` : piece.text;
  }
  return inCode ? `${out}]` : out;
}

describe("names and titles as written", () => {
  it.each([
    ["a dunder name", "__init__", "name", "init", "__<init>__"],
    ["a dollar name, matched in its middle", "$ZodArrayInternals", "name", "array", "$Zod<Array>Internals"],
    ["a product is no emphasis", "a*b", "name", "*", "a<*>b"],
    ["underscores round a name", "_private_", "name", "PRIV", "_<priv>ate_"],
    ["a name keeps its backticks", "`raw`", "name", "", "`raw`"],
    ["a path", "pkg/__init__.py:3", "name", "init", "pkg/__<init>__.py:3"],
    ["a title's inline code is code", "Read `dictSdsKeyCompare` in redis-cli", "title", "", "Read [dictSdsKeyCompare] in redis-cli"],
    ["a title's dunder stays", "The __init__ method", "title", "", "The __init__ method"],
    ["a match across code and text", "Read `dictSdsKeyCompare` in redis-cli", "title", "compare in", "Read [dictSdsKey<Compare>]< in> redis-cli"],
    ["double backticks hold a backtick", "Use ``a`b`` here", "title", "", "Use [a`b] here"],
    ["a lone backtick is text", "the ` mark", "title", "", "the ` mark"],
    ["a span of blanks round code loses one blank each side", "`` `x` ``", "title", "", "[`x`]"],
    ["prose loses emphasis, keeps code", "**快** 路径走 `__fast__`", "prose", "fast", "快 路径走 [__<fast>__]"],
  ] as const)("%s", (_name, text, kind, query, expected) => {
    expect(picture(text, kind, query)).toBe(expected);
  });

  it("a highlight never changes the text: the pieces join to the shown text for every query", () => {
    const text = "Read `$ZodArrayInternals` then __init__ İstanbul";
    const shown = shownText(inlinePieces(text, "title"));
    for (const query of ["", "zod", "internals then", "__init", "istanbul", "i̇stanbul", "nothing", " İ "]) {
      const pieces = markFirstMatch(inlinePieces(text, "title"), query);
      expect(shownText(pieces)).toBe(shown);
      expect(pieces.filter((piece) => piece.mark).length).toBeLessThanOrEqual(2);
    }
  });

  it("splits code spans only where a run of the same length closes", () => {
    expect(inlineCodePieces("a ``b` c`` d")).toEqual([
      { text: "a ", code: false },
      { text: "b` c", code: true },
      { text: " d", code: false },
    ]);
    expect(inlineCodePieces("``")).toEqual([{ text: "``", code: false }]);
  });
});

describe("Markdown lines keep code spans whole", () => {
  it.each([
    ["a dunder in code", "调用 `__init__` 与 `_private_`", "调用 __init__ 与 _private_"],
    ["a star in code", "`a*b*c` 与 *强调*", "a*b*c 与 强调"],
    ["a bar in code is no table cell", "用 `a | b` 连接", "用 a | b 连接"],
  ])("%s", (_name, input, expected) => {
    expect(markdownLineText(input)).toBe(expected);
  });
});

describe("a cut passage loses the backticks of a span the cut broke", () => {
  it.each([
    ["a span opened and cut off", "先调用 `dictFind 再比较", "先调用 dictFind 再比较"],
    ["a span whose opening was cut away", "Find` 返回条目，然后 `next` 前进", "Find 返回条目，然后 `next` 前进"],
    ["whole spans stay as written", "`a` 和 ``b`c`` 都完整", "`a` 和 ``b`c`` 都完整"],
    ["a double run left open after a whole span", "`x` 然后 ``y", "`x` 然后 y"],
    ["a lone run of three", "结尾是 ```", "结尾是 "],
    ["a run after a word inside a whole span is no closing run", "x`y` 之后", "x`y` 之后"],
    ["cut at both ends", "Find` 之后又调 `next", "Find 之后又调 next"],
    ["no backticks at all", "纯文本", "纯文本"],
    ["nothing", "", ""],
  ])("%s", (_name, text, expected) => {
    expect(withoutUnpairedBackticks(text)).toBe(expected);
  });
});
