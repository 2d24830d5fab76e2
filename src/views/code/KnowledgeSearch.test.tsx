// The palette's items as a reader sees them: names from code exactly as written, a highlight that
// leaves the text's spacing alone, and the back end's fixed badges and chapter titles in the
// interface language (the answer itself is not changed).

import { fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it } from "vitest";
import { i18next } from "../../i18n";
import { QueryProvider } from "../../components/query";
import { createAppQueryClient } from "../../lib/query";
import { installFakeShell, removeFakeShell } from "../../test/fakeShell";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import type { UnifiedSearchItem } from "../../types";
import { KnowledgeSearch } from "./KnowledgeSearch";

// Items shaped as the back end writes them.
const ITEMS: UnifiedSearchItem[] = [
  { id: "sym-pkg/__init__.py-__init__", category: "symbol", title: "__init__", subtitle: "pkg/__init__.py:3", badge: "function (1章)", filePath: "pkg/__init__.py", startLine: 3, endLine: 9, chapterId: "c1" },
  { id: "sym-zod-$ZodArrayInternals", category: "symbol", title: "$ZodArrayInternals", subtitle: "zod/array.ts:12", badge: "struct (2章)", filePath: "zod/array.ts", startLine: 12, endLine: 30 },
  { id: "sym-a", category: "symbol", title: "_private_", subtitle: "a.py:1", badge: "variable", filePath: "a.py", startLine: 1, endLine: 1 },
  { id: "chapter-c1", category: "chapter", title: "第1章 Read `dictSdsKeyCompare` in redis-cli", badge: "章节", chapterId: "c1", filePath: "src/dict.c", startLine: 1, endLine: 1 },
  { id: "fact-1", category: "fact", title: "Read `dictSdsKeyCompare` in redis-cli", subtitle: "src/dict.c:L3-L9", badge: "书中引用", filePath: "src/dict.c", startLine: 3, endLine: 9, chapterId: "c1", snippet: "比较 `a*b` 的 **键** [FACT:src/dict.c:3-9]" },
  { id: "step-s1", category: "learningStep", title: "Start at `main`", badge: "学习路径 · module", stepId: "s1" },
  { id: "concept-hash", category: "concept", title: "哈希表", subtitle: "键到值", badge: "核心概念" },
];

let searched: string[] = [];
beforeEach(() => {
  searched = [];
  const shell = installFakeShell();
  shell.answer = (command, args) => {
    if (command !== "search_unified_knowledge_command") return undefined;
    const query = String(args?.query ?? "");
    searched.push(query);
    return { query, total: ITEMS.length, items: ITEMS };
  };
});
afterAll(removeFakeShell);

async function searchFor(query: string) {
  const client = createAppQueryClient();
  const view = render(
    <QueryProvider client={client}>
      <KnowledgeSearch isOpen bookPath="/data/books/demo/b" projectName="demo" onClose={() => undefined} onNavigateToCode={() => undefined} onNavigateToChapter={() => undefined} onNavigateToLearningStep={() => undefined} />
    </QueryProvider>,
  );
  fireEvent.change(view.getByTestId("knowledge-search-input"), { target: { value: query } });
  await waitFor(() => expect(view.queryAllByTestId("knowledge-search-item")).toHaveLength(ITEMS.length));
  const items = view.getAllByTestId("knowledge-search-item");
  const title = (index: number) => items[index]!.querySelector("[class*=itemTitle] > span")!;
  const badge = (index: number) => items[index]!.querySelector("[class*=badge]")?.textContent ?? "";
  return { view, items, title, badge };
}

describe("palette items in Chinese", () => {
  withInterfaceLanguage("zh-CN");

  it("shows names exactly as written and marks a match without spacing the name apart", async () => {
    const shown = await searchFor("array");
    expect(searched).toEqual(["array"]);
    expect([0, 1, 2].map((index) => shown.title(index).textContent)).toEqual(["__init__", "$ZodArrayInternals", "_private_"]);
    const mark = shown.title(1).querySelector("mark.search-highlight")!;
    expect(mark.textContent).toBe("Array");
    // One inline run: the match sits between its neighbours in the same element, no flex gap between them.
    expect(mark.parentElement).toBe(shown.title(1));
    expect(shown.items[0]!.textContent).toContain("pkg/__init__.py:3");
  });

  it("shows a title's inline code as code, never as backticks, and the back end's texts as they are", async () => {
    const shown = await searchFor("dictSds");
    expect(shown.title(3).textContent).toBe("第1章 Read dictSdsKeyCompare in redis-cli");
    // The match cuts the code span but it stays one code element.
    expect([...shown.title(4).querySelectorAll("code")].map((code) => code.textContent)).toEqual(["dictSdsKeyCompare"]);
    expect(shown.title(4).querySelector("code mark")?.textContent).toBe("dictSds");
    expect(shown.items.map((item) => item.textContent).join()).not.toContain("`");
    expect(shown.items[4]!.textContent).toContain("“比较 a*b 的 键”");
    expect([0, 1, 2, 3, 4, 5, 6].map(shown.badge)).toEqual(["function (1章)", "struct (2章)", "variable", "章节", "书中引用", "学习路径 · module", "核心概念"]);
  });
});

describe("palette items in English", () => {
  withInterfaceLanguage("en-US");
  afterAll(() => i18next.changeLanguage("zh-CN"));

  it("shows the back end's fixed badges and chapter titles from the catalogue, names and kinds unchanged", async () => {
    const shown = await searchFor("redis");
    expect([0, 1, 2, 3, 4, 5, 6].map(shown.badge)).toEqual([
      "function (1 chapter)",
      "struct (2 chapters)",
      "variable",
      "Chapter",
      "Cited in the book",
      "Learning path · module",
      "Core concept",
    ]);
    expect(shown.title(3).textContent).toBe("Chapter 1: Read dictSdsKeyCompare in redis-cli");
    expect(shown.title(3).querySelector("mark")?.textContent).toBe("redis");
    expect(shown.view.container.ownerDocument.body.textContent).not.toMatch(/[章书核学]/);
  });
});
