// The provider over real runs: the real back end through the dispatcher tool and the stand-in model.

import { act, cleanup, render } from "@testing-library/react";
import i18next from "i18next";
import { useEffect } from "react";
import { expect, it, vi } from "vitest";
import { showText } from "../../i18n/liveText";
import { listBooks, saveBookOutline } from "../../lib/backend/wrappers";
import { onBooksChanged, requestRunFullBook, type CommandWrite } from "../../lib/windows/events";
import { bookResponder, bookStepOf, userPromptOf } from "../../testing/bookAnswers.mjs";
import { setUpModelAndBackend } from "../../testing/modelAndBackend";
import { describeWithRealBackend } from "../../testing/realBackend";
import type { BookSummary } from "../../types";
import { BookPipelineProvider, useBookPipeline, type BookPipelineValue } from "./BookPipelineProvider";

// Unmounting comes first: a provider left mounted would still answer run requests.
const env = setUpModelAndBackend({ beforeTeardown: cleanup });

async function makeBook(chapterCount: number): Promise<BookSummary> {
  const source = await env.backend.makeSourceTree("project", { "src/main.rs": Array.from({ length: 10 }, (_, i) => `fn f${i}() {}`).join("\n") });
  const chapters = Array.from({ length: chapterCount }, (_, i) => ({ id: `c${i + 1}`, order: i + 1, title: `Part ${i + 1}`, summary: "S", keyFiles: ["src/main.rs"] }));
  const meta = { id: "book", title: "Book", projectName: "project", sourcePath: source, sourceHash: "h", version: 1, status: "draft", chapterCount, completedChapterCount: 0 };
  const { bookPath } = await saveBookOutline(source, meta, { bookTitle: "Book", summary: "S", chapters }, { terms: [] });
  return { ...meta, updatedAt: "", bookPath };
}

/** Mounts the provider and hands its latest value to the test. */
function mount(track: (name: string, properties: Record<string, unknown>) => void) {
  const latest: { value?: BookPipelineValue } = {};
  function Probe() {
    const value = useBookPipeline();
    useEffect(() => {
      latest.value = value;
    });
    return <output data-testid="phase">{value.activeRun?.progress?.phase ?? "idle"}</output>;
  }
  const view = render(
    <BookPipelineProvider deps={{ trackEvent: (name, properties = {}) => track(name, properties) }}>
      <Probe />
    </BookPipelineProvider>,
  );
  return { view, pipeline: () => latest.value! };
}

describeWithRealBackend("BookPipelineProvider", () => {
  vi.setConfig({ testTimeout: 240_000 });

  it("refuses a second run while one is active, cancels it with a notice, and reports the run's events", async () => {
    const responder = bookResponder();
    env.server.respond("chat", (request) =>
      bookStepOf(request) === "chapter" && userPromptOf(request).includes("【当前章节】第 2 章") ? { kind: "text", text: "slow", delayMs: 30_000 } : responder(request),
    );
    const events: [string, Record<string, unknown>][] = [];
    const { view, pipeline } = mount((name, properties) => events.push([name, properties]));
    const summary = await makeBook(2);

    let run!: Promise<unknown>;
    act(() => {
      run = pipeline().runFullBook(summary);
    });
    const outcome = run.then(
      () => "done",
      (error: Error) => error.name,
    );
    await env.server.requestsReceived(3, 200_000);
    await vi.waitFor(() => expect(view.getByTestId("phase").textContent).toBe("writing"));
    expect(pipeline().isRunning).toBe(true);
    expect(pipeline().isRunningForBook("book")).toBe(true);
    expect(pipeline().isRunningForBook("other")).toBe(false);
    await expect(pipeline().runFullBook({ ...summary, id: "other" })).rejects.toThrow("已有书籍正在后台生成，请等待完成或点击全局进度条中的「取消」。");
    await expect(pipeline().runIncremental(summary, ["c1"])).rejects.toThrow("已有书籍正在后台生成，请等待完成或先取消。");

    act(() => pipeline().cancel());
    expect(await outcome).toBe("AbortError");
    await vi.waitFor(() => expect(pipeline().activeRun).toBeNull());
    expect(showText(i18next.t, pipeline().lastNotice)).toBe("已取消全书生成，已完成章节已保留。");
    expect(events.map(([name]) => name)).toEqual(["book_generation_start", "book_generation_cancel"]);
    expect(events[0]![1]).toMatchObject({ bookId: "book", totalChapters: 2, bookType: "standard" });
    act(() => pipeline().clearLastNotice());
    expect(pipeline().lastNotice).toBeNull();
  });

  it("a failed run leaves no notice, reports the failure, and has the book lists reload to read status failed", async () => {
    const responder = bookResponder();
    env.server.respond("chat", (request) =>
      bookStepOf(request) === "chapter" ? { kind: "status", status: 400, body: '{"error":{"message":"model refused"}}' } : responder(request),
    );
    const events: string[] = [];
    const { pipeline } = mount((name) => events.push(name));
    const summary = await makeBook(1);
    let listedStatus: string | undefined;
    const writes: CommandWrite[] = [];
    // What a book list does on the back end's announcement: read the list again.
    const stop = onBooksChanged((write) => {
      writes.push(write);
      void listBooks("zh-CN").then((books) => (listedStatus = books.find((book) => book.id === summary.id)?.status));
    });
    try {
      let run!: Promise<unknown>;
      act(() => {
        run = pipeline().runFullBook(summary);
      });
      await expect(run).rejects.toThrow(/^第 1 章（Part 1）撰写失败：/);
      // The list is read again by the back end's tool, a process start away.
      await vi.waitFor(() => expect(listedStatus).toBe("failed"), { timeout: 60_000 });
      // The run recorded its phases itself; the back end announced each write of the book.
      expect(writes).toContainEqual({ command: "update_generation_state_command", bookPath: summary.bookPath });
      expect(events).toEqual(["book_generation_start", "book_generation_fail"]);
      expect(pipeline().lastNotice).toBeNull();
      expect(pipeline().activeRun).toBeNull();
    } finally {
      stop();
    }
  });

  it("a run request arriving as both a window and a shell event starts exactly one run", async () => {
    env.server.respond("chat", bookResponder());
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const events: string[] = [];
    const { pipeline } = mount((name) => events.push(name));
    const summary = await makeBook(1);

    await act(() => requestRunFullBook(summary));
    await vi.waitFor(() => expect(events).toContain("book_generation_success"), { timeout: 200_000 });
    await vi.waitFor(() => expect(pipeline().activeRun).toBeNull());
    expect(env.server.requests.filter((request) => bookStepOf(request) === "chapter")).toHaveLength(1);
    expect(events.filter((name) => name === "book_generation_start")).toHaveLength(1);
    expect(showText(i18next.t, pipeline().lastNotice)).toBe(`全书已生成：${summary.bookPath}/full-book.md`);
    expect(warn.mock.calls.some(([text]) => text === "Failed to run pipeline from external event:")).toBe(true);
    warn.mockRestore();
  });

  it("useBookPipeline outside the provider says where it must be used", () => {
    function Orphan() {
      useBookPipeline();
      return null;
    }
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => render(<Orphan />)).toThrow("useBookPipeline must be used within BookPipelineProvider");
  });
});
