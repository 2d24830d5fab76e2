// The reader's change notice over a real git project and the real back end: a book written from a
// committed tree, then a committed edit of a line that its first chapter cites. A reader opened
// after the edit warns on the chapters the change reaches, and only there.

import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { createAppQueryClient, incrementalChangesRead } from "../../lib/query";
import { ThemeProvider } from "../../styles/theme";
import type { IncrementalChangeReport } from "../../types";
import { ReaderWindow } from "./ReaderWindow";

let backend: RealBackend;
let source: string;
let bookPath: string;

configure({ asyncUtilTimeout: 20000 });
withInterfaceLanguage("zh-CN");

const SERVER = ["#include <stdio.h>", "", "int serve(int port) {", "  return port + 1;", "}", ""].join("\n");
const DICT = ["int dictSdsKeyCompare(const char *a, const char *b) {", "  return a == b;", "}", ""].join("\n");
const LOG = ["void log_line(const char *text) {", "  (void)text;", "}", ""].join("\n");

function git(...args: string[]) {
  execFileSync("git", ["-c", "user.name=Reader Test", "-c", "user.email=reader@test.invalid", "-c", "commit.gpgsign=false", ...args], { cwd: source, env: backend.env, stdio: "pipe" });
}

describeWithRealBackend("reader change notice over a real git tree", () => {
  beforeEach(async () => {
    backend = await installRealBackend();
    source = await backend.makeSourceTree("git-project", { "src/server.c": SERVER, "src/dict.c": DICT, "src/log.c": LOG, "README.md": "# project\n" });
    git("init", "-q");
    git("add", "-A");
    git("commit", "-q", "-m", "first");
    // The book as a run makes it: the scan's hash in the metadata, chapters citing lines, the index built.
    const scan = (await backend.invoke("scan_project_command", { sourcePath: source })) as { sourceHash: string };
    const chapters = [
      { id: "ch-01", order: 1, title: "服务入口", summary: "serve", keyFiles: ["src/server.c"] },
      // Cites the server's lines without naming the file among its key files.
      { id: "ch-02", order: 2, title: "Read `dictSdsKeyCompare`", summary: "dict", keyFiles: ["src/dict.c"] },
      { id: "ch-03", order: 3, title: "日志", summary: "log", keyFiles: ["src/log.c"] },
    ];
    const saved = (await backend.invoke("save_book_outline_command", {
      sourcePath: source,
      meta: { id: "git-book", title: "Git 项目", projectName: "git-project", sourcePath: source, sourceHash: scan.sourceHash, status: "completed", chapterCount: 3 },
      outline: { bookTitle: "Git 项目", summary: "S", chapters },
      glossary: { terms: [] },
    })) as { bookPath: string };
    bookPath = saved.bookPath;
    const contents = {
      "ch-01": "入口函数把端口加一。[FACT:src/server.c:3-4]\n\n" + "服务从这里开始。".repeat(10),
      "ch-02": "键比较只看指针。[FACT:src/dict.c:1-2] 调用方见服务入口。[FACT:src/server.c:4]\n\n" + "比较很简单。".repeat(10),
      "ch-03": "日志什么也不做。[FACT:src/log.c:1-2]\n\n" + "日志很安静。".repeat(10),
    };
    for (const chapter of chapters) {
      await backend.invoke("save_chapter_command", { bookPath, chapterId: chapter.id, order: chapter.order, title: chapter.title, content: contents[chapter.id as keyof typeof contents] });
    }
    await backend.invoke("rebuild_knowledge_index_command", { bookPath, sourcePath: source });
  });
  afterEach(async () => {
    cleanup();
    localStorage.clear();
    await backend.cleanup();
  });

  const check = () => backend.invoke("detect_incremental_changes_command", { bookPath, sourcePath: source }) as Promise<IncrementalChangeReport>;
  let client = createAppQueryClient();
  const openReader = (sectionId: string) =>
    render(
      <ThemeProvider>
        <QueryProvider client={(client = createAppQueryClient())}>
          <ReaderWindow bookId="git-book" bookPath={bookPath} initialSectionId={sectionId} />
        </QueryProvider>
      </ThemeProvider>,
    );
  const banner = () => document.querySelector(".reader-change-impact-banner");
  const showSection = (title: RegExp) => fireEvent.click(screen.getAllByRole("button").find((button) => title.test(button.textContent ?? "") && button.closest("nav, [class*=toc]"))!);

  it("warns on the chapters whose cited lines a committed edit changed, in a reader opened after the edit", async () => {
    // Before the edit the book matches its tree: no notice anywhere.
    expect((await check()).affectedChapterIds).toEqual([]);

    writeFileSync(join(source, "src/server.c"), SERVER.replace("return port + 1;", "return port + 2;"));
    git("commit", "-q", "-am", "serve on the next port");
    const report = await check();
    expect(report.changedFiles).toEqual(["src/server.c"]);

    openReader("ch-01");
    await waitFor(() => expect(banner()?.textContent).toContain("src/server.c"));
    expect(banner()!.textContent).toContain("代码变更影响提示");

    // The chapter that cites the edited file shows it too; the one that does not, never.
    // Its title's inline code shows as code, in the contents and above the chapter.
    showSection(/dictSdsKeyCompare/);
    expect(document.querySelector("[data-section-id='ch-02'] code")?.textContent).toBe("dictSdsKeyCompare");
    await waitFor(() => expect(screen.getByRole("heading", { level: 1, name: /dictSdsKeyCompare/ })).toBeTruthy());
    expect(banner()?.textContent).toContain("src/server.c");
    expect(document.querySelector("article h1")?.textContent).toBe("Read dictSdsKeyCompare");
    showSection(/日志/);
    await waitFor(() => expect(screen.getByRole("heading", { level: 1, name: /日志/ })).toBeTruthy());
    expect(banner()).toBeNull();
  });

  it("warns a reader that was open before the edit once it reloads, naming only the chapter's own files", async () => {
    openReader("ch-01");
    await waitFor(() => expect(screen.getByRole("heading", { level: 1, name: /服务入口/ })).toBeTruthy());
    // The opening check has answered (nothing changed yet) before the edit is made.
    const opening = () => client.getQueryState<IncrementalChangeReport>(incrementalChangesRead(bookPath, source).queryKey);
    await waitFor(() => expect(opening()?.status).toBe("success"));
    expect(opening()?.data?.changedFiles).toEqual([]);
    expect(banner()).toBeNull();

    writeFileSync(join(source, "src/server.c"), SERVER.replace("return port + 1;", "return port + 2;"));
    writeFileSync(join(source, "src/log.c"), LOG.replace("(void)text;", "(void)text; /* quiet */"));
    git("commit", "-q", "-am", "serve on the next port, note the log");
    expect((await check()).changedFiles).toEqual(["src/log.c", "src/server.c"]);

    fireEvent.click(screen.getByTitle("重新加载书籍"));
    await waitFor(() => expect(banner()?.textContent).toContain("src/server.c"));
    expect(banner()!.textContent).not.toContain("src/log.c");

    // The logging chapter lists only the log; the dictionary chapter cites only the server.
    showSection(/日志/);
    await waitFor(() => expect(banner()?.textContent).toContain("src/log.c"));
    expect(banner()!.textContent).not.toContain("src/server.c");
    showSection(/dictSdsKeyCompare/);
    await waitFor(() => expect(banner()?.textContent).toContain("src/server.c"));
    expect(banner()!.textContent).not.toContain("src/log.c");
  });

  const checksAsked = () => backend.calls.filter((call) => call.command === "detect_incremental_changes_command").length;
  it.each([
    ["↻", () => fireEvent.click(screen.getByTitle("重新加载书籍"))],
    ["F5", () => fireEvent.keyDown(window, { key: "F5" })],
    ["Ctrl+R", () => fireEvent.keyDown(window, { key: "r", ctrlKey: true })],
    ["the window coming to the front", () => fireEvent.focus(window)],
    ["an announced write of the book", () => backend.invoke("save_chapter_command", { bookPath, chapterId: "ch-03", order: 3, title: "日志", content: "日志仍然很安静。[FACT:src/log.c:1-2]\n\n" + "日志很安静。".repeat(10) })],
  ] as const)("a reload by %s asks the change check again", async (_name, reload) => {
    openReader("ch-01");
    await waitFor(() => expect(client.getQueryState(incrementalChangesRead(bookPath, source).queryKey)?.status).toBe("success"));
    const asked = checksAsked();
    await reload();
    await waitFor(() => expect(checksAsked()).toBeGreaterThan(asked));
  });
});
