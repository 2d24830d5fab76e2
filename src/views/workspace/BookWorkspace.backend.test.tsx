// The workspace over the real back end and the stand-in model: the fact summary of one written
// chapter and the failures of a book or its source folder read in the interface language, and
// follow a later switch of it.

import { rm } from "node:fs/promises";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import i18next from "i18next";
import { expect, it, vi } from "vitest";
import { BookPipelineProvider } from "../../components/pipeline/BookPipelineProvider";
import { QueryProvider } from "../../components/query";
import { saveBookOutline } from "../../lib/backend/wrappers";
import { bookResponder } from "../../testing/bookAnswers.mjs";
import { setUpModelAndBackend } from "../../testing/modelAndBackend";
import { describeWithRealBackend } from "../../testing/realBackend";
import type { BookSummary } from "../../types";
import { BookWorkspace } from "./BookWorkspace";

const env = setUpModelAndBackend({ language: "en-US", beforeTeardown: cleanup });

async function makeBook(): Promise<BookSummary> {
  const source = await env.backend.makeSourceTree("project", { "src/main.rs": Array.from({ length: 10 }, (_, i) => `fn f${i}() {}`).join("\n") });
  const chapters = [1, 2].map((order) => ({ id: `c${order}`, order, title: `Part ${order}`, summary: "S", keyFiles: ["src/main.rs"] }));
  const meta = { id: "book", title: "Book", projectName: "project", sourcePath: source, sourceHash: "h", version: 1, status: "draft", chapterCount: 2, completedChapterCount: 0 };
  const { bookPath } = await saveBookOutline(source, meta, { bookTitle: "Book", summary: "S", chapters }, { terms: [] });
  return { ...meta, updatedAt: "", bookPath };
}

const renderWorkspace = (summary: BookSummary) =>
  render(
    <QueryProvider>
      <BookPipelineProvider>
        <BookWorkspace bookSummary={summary} onBackToHome={() => undefined} />
      </BookPipelineProvider>
    </QueryProvider>,
  );

describeWithRealBackend("the workspace's single chapter", () => {
  vi.setConfig({ testTimeout: 120_000 });

  // The stand-in's chapter cites each range twice; src/main.rs has 10 lines, so 11-12 does not hold.
  it.each([
    { holds: "all hold", citations: ["src/main.rs:1-3", "src/main.rs:4-6"], testId: "workspace-success", english: "FACT check passed: 4 citations are valid.", chinese: "FACT 校验通过：4 处引用有效。" },
    { holds: "some do not hold", citations: ["src/main.rs:1-3", "src/main.rs:11-12"], testId: "workspace-warning", english: "FACT check: 2 valid, 2 to fix.", chinese: "FACT 校验：2 处有效，2 处待修正。" },
  ])("ends with the fact summary in the interface language when its citations $holds", async ({ citations, testId, english, chinese }) => {
    env.server.respond("chat", bookResponder({ citations }));
    renderWorkspace(await makeBook());
    const write = await screen.findByTestId("write-single", {}, { timeout: 30_000 });
    expect(write.textContent).toBe("Generate Chapter 1 Only");
    fireEvent.click(write);
    await waitFor(() => expect(screen.getByTestId(testId).textContent).toBe(english), { timeout: 60_000 });
    // A summary with citations to fix is no success.
    expect(screen.queryByTestId(testId === "workspace-success" ? "workspace-warning" : "workspace-success")).toBeNull();
    await act(() => i18next.changeLanguage("zh-CN"));
    try {
      expect(screen.getByTestId(testId).textContent).toBe(chinese);
    } finally {
      await act(() => i18next.changeLanguage("en-US"));
    }
  });
});

describeWithRealBackend("the workspace on a book it cannot have", () => {
  vi.setConfig({ testTimeout: 120_000 });

  it("names the source folder a changes check cannot find in the interface language, and follows a switch", async () => {
    const summary = await makeBook();
    await rm(summary.sourcePath, { recursive: true, force: true });
    renderWorkspace(summary);
    const check = await screen.findByTestId("incremental-check", {}, { timeout: 30_000 });
    await waitFor(() => expect((check as HTMLButtonElement).disabled).toBe(false), { timeout: 30_000 });
    fireEvent.click(check);
    const banner = await screen.findByTestId("workspace-error", {}, { timeout: 30_000 });
    expect(banner.textContent).toBe(`The source folder is not there: ${summary.sourcePath}`);
    await act(() => i18next.changeLanguage("zh-CN"));
    try {
      expect(screen.getByTestId("workspace-error").textContent).toBe(`源码目录不存在: ${summary.sourcePath}`);
    } finally {
      await act(() => i18next.changeLanguage("en-US"));
    }
  });

  it("says a book whose folder is gone no longer exists instead of the back end's text", async () => {
    const summary = await makeBook();
    await rm(summary.bookPath, { recursive: true, force: true });
    renderWorkspace(summary);
    const banner = await screen.findByTestId("workspace-load-error", {}, { timeout: 30_000 });
    expect(banner.textContent).toBe("This book no longer exists: its folder was deleted or moved.");
  });

  it("says another window is writing the book and starts the run again when asked", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook();
    const answerOf = env.backend.shell.answer!;
    const refusals: string[] = [];
    // The one answer a test process cannot give for real: another process's run holding the book.
    env.backend.shell.answer = async (command, args) => {
      if (command !== "update_generation_state_command") return answerOf(command, args);
      refusals.push(command);
      return { ok: false, error: `Another run is writing this book: ${summary.bookPath}`, code: "busy" };
    };
    renderWorkspace(summary);
    fireEvent.click(await screen.findByTestId("run-full", {}, { timeout: 30_000 }));
    const banner = await screen.findByTestId("workspace-error", {}, { timeout: 30_000 });
    expect(banner.textContent).toContain("Another window is writing this book. Try again once it has finished.");
    expect(banner.textContent).not.toContain("Another run is writing this book");
    const tries = refusals.length;
    expect(tries).toBeGreaterThan(0);

    fireEvent.click(screen.getByTestId("workspace-busy-retry"));
    await waitFor(() => expect(refusals.length).toBeGreaterThan(tries), { timeout: 30_000 });
    await waitFor(() => expect(screen.getByTestId("workspace-error").textContent).toContain("Another window is writing this book."));
  });

  it("offers no retry beside a failure that is not a busy book", async () => {
    env.server.respond("chat", bookResponder());
    const summary = await makeBook();
    const answerOf = env.backend.shell.answer!;
    env.backend.shell.answer = async (command, args) =>
      command === "update_generation_state_command" ? { ok: false, error: "IO error: disk full", code: "io" } : answerOf(command, args);
    renderWorkspace(summary);
    fireEvent.click(await screen.findByTestId("run-full", {}, { timeout: 30_000 }));
    const banner = await screen.findByTestId("workspace-error", {}, { timeout: 30_000 });
    // Worded from its code in the interface language, with the back end's technical words as the cause.
    expect(banner.textContent).toBe("Reading or writing a file failed. (IO error: disk full)");
    expect(screen.queryByTestId("workspace-busy-retry")).toBeNull();
  });
});
