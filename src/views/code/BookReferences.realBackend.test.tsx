// The code workspace's citations of a file: each citation once, as text, and the viewer's header
// counting the same citations the drawer lists. The index is the real back end's.

import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { QueryProvider } from "../../components/query";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { CodeWorkspace } from "./CodeWorkspace";

const SERVER_C = Array.from({ length: 400 }, (_, i) => `int value_${i + 1} = ${i + 1};`).join("\n") + "\n";

// Eleven citations of six ranges, one of them four times; lead-ins in bold and code in backticks.
const CHAPTER_ONE = [
  "**Data and ownership.** The server owns `dict *masters` [FACT:src/server.c:10-12].",
  "",
  "Replicas read `server.masters` [FACT:src/server.c:10-12] while `server.hz` ticks [FACT:src/server.c:20-24].",
  "",
  "The loop `aeMain()` [FACT:src/server.c:100-140] calls back [FACT:src/server.c:20-24] and again [FACT:src/server.c:100-140].",
  "",
  "```c",
  "// [FACT:src/server.c:300-305]",
  "dict *masters;",
  "```",
  "",
  "- Timers [FACT:src/server.c:200-210], the tail [FACT:src/server.c:399-400], and twice more [FACT:src/server.c:10-12] [FACT:src/server.c:10-12].",
].join("\n");
const CHAPTER_TWO = "**Replication.** The same `masters` table [FACT:src/server.c:10-12].";

describeWithRealBackend("the book's citations of an open file", () => {
  let backend: RealBackend;
  let source: string;
  let bookPath: string;

  beforeAll(async () => {
    await initInterfaceLanguage();
    await i18next.changeLanguage("en-US");
    Element.prototype.scrollIntoView ??= function scrollIntoView() {};
  });
  afterAll(async () => {
    await i18next.changeLanguage("zh-CN");
  });
  beforeEach(async () => {
    localStorage.clear();
    backend = await installRealBackend();
    source = await backend.makeSourceTree("server", { "src/server.c": SERVER_C });
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "server-book", title: "Server", sourcePath: source, status: "completed" },
      outline: {
        bookTitle: "Server",
        chapters: [
          { id: "ch-01", order: 1, title: "Data", summary: "S", keyFiles: ["src/server.c"] },
          { id: "ch-02", order: 2, title: "Replication", summary: "S", keyFiles: [] },
        ],
      },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
    await backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-01", order: 1, title: "Data", content: CHAPTER_ONE });
    await backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-02", order: 2, title: "Replication", content: CHAPTER_TWO });
    await backend.invoke("ensure_knowledge_index_command", { bookPath, sourcePath: source });
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("lists each citation once as text, and the viewer counts the same citations", async () => {
    const knowledge = (await backend.invoke("query_file_knowledge_command", { bookPath, filePath: "src/server.c" })) as { facts: unknown[]; referencedRanges: unknown[] };
    // What the index holds: every occurrence, of six ranges.
    expect([knowledge.facts.length, knowledge.referencedRanges.length]).toEqual([12, 6]);

    const view = render(<CodeWorkspace sourcePath={source} bookPath={bookPath} bookId="server-book" projectName="server" initialTarget={{ filePath: "src/server.c" }} />, { wrapper: QueryProvider });
    fireEvent.click(await view.findByTestId("code-drawer-tab-refs", undefined, { timeout: 20_000 }));
    const items = view.getAllByTestId("book-reference");
    // Six ranges of the first chapter and the second chapter's citation of one of them.
    expect(items.map((item) => item.textContent?.match(/L\d+-\d+/)?.[0])).toEqual(["L10-12", "L20-24", "L100-140", "L300-305", "L200-210", "L399-400", "L10-12"]);
    expect(view.getByTestId("book-references-count").textContent).toBe("7 citations");
    await waitFor(() => expect(view.container.querySelector(".source-viewer-stats")?.textContent).toContain("Cited 7 times in the book"));

    const texts = view.getAllByTestId("book-reference-text").map((text) => text.textContent ?? "");
    expect(texts[0]).toBe("Data and ownership. The server owns dict *masters.");
    for (const text of texts) expect(text).not.toMatch(/\*\*|`|\[FACT:/);
  });
});
