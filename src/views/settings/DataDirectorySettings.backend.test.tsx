// The data-directory settings against the real back end: moving the directory is announced by the
// back end, so the settings card and every book list read themselves again without being told.

import { useQuery } from "@tanstack/react-query";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { QueryProvider } from "../../components/query";
import { bookListRead } from "../../lib/query";
import { isSampleBook } from "../../lib/backend";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { DataDirectorySettings } from "./DataDirectorySettings";

let backend: RealBackend;

configure({ asyncUtilTimeout: 15000 });
withInterfaceLanguage("zh-CN");

/** What a shelf shows of the book list (the built-in sample left out), read through the same cache. */
function ShelfProbe() {
  const books = useQuery(bookListRead("zh-CN")).data;
  const stored = books?.filter((book) => !isSampleBook(book.id));
  return <output data-testid="shelf">{stored ? stored.map((book) => book.title).join(",") || "empty" : "reading"}</output>;
}

describeWithRealBackend("data-directory settings with the real back end", () => {
  beforeEach(async () => {
    backend = await installRealBackend();
    const source = await backend.makeSourceTree("moved", { "src/a.ts": "export const a = 1;\n" });
    await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "kept-book", title: "留下的书", sourcePath: source },
      outline: { bookTitle: "留下的书", chapters: [{ id: "c1", order: 1, title: "一", keyFiles: [] }] },
      glossary: { terms: [] },
    });
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
  });

  it("switching to an empty directory without moving the books empties the shelf and shows the new place", async () => {
    const elsewhere = join(backend.root, "elsewhere");
    await mkdir(elsewhere);
    backend.shell.dialog.openFolder = async () => elsewhere;
    render(
      <QueryProvider>
        <DataDirectorySettings />
        <ShelfProbe />
      </QueryProvider>,
    );
    await waitFor(() => expect(screen.getByTestId("shelf").textContent).toBe("留下的书"));
    const before = screen.getByTestId("data-dir-path").textContent;
    fireEvent.click(screen.getByText("更改数据目录..."));
    fireEvent.click(await screen.findByText("仅切换，不迁移"));
    await waitFor(() => expect(screen.getByTestId("shelf").textContent).toBe("empty"));
    await waitFor(() => expect(screen.getByTestId("data-dir-path").textContent).not.toBe(before));
    expect(screen.getByTestId("data-dir-path").textContent).toContain(elsewhere);
  });
});
