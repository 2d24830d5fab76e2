// The run store's notices when a run ends early: a cancellation and a book another window's run
// holds leave one; any other failure is left to whoever started the run.

import { describe, expect, it } from "vitest";
import { BackendError } from "../backend/backendError";
import { liveText } from "../text/liveText";
import type { BookSummary } from "../../types";
import { createPipelineStore } from "./pipelineStore";

const BOOK: BookSummary = {
  id: "b",
  title: "B",
  projectName: "p",
  sourcePath: "/s",
  sourceHash: "h",
  version: 1,
  bookPath: "/data/books/p/b",
  status: "draft",
  chapterCount: 1,
  completedChapterCount: 0,
  updatedAt: "",
};

function abortError(): Error {
  const error = new Error("aborted");
  error.name = "AbortError";
  return error;
}

describe("a run that ends early", () => {
  it.each([
    { name: "a book another window's run holds", failure: new BackendError("Another run is writing this book: /data/books/p/b", "busy"), notice: liveText("bookFailure.busy"), ended: "fail" },
    { name: "a cancellation", failure: abortError(), notice: liveText("pipeline.fullCancelledNotice"), ended: "cancel" },
    { name: "a missing source file", failure: new BackendError("File not found: src/a.rs", "not_found"), notice: null, ended: "fail" },
    { name: "a model failure", failure: new Error("HTTP 500"), notice: null, ended: "fail" },
  ])("$name leaves the notice it should", async ({ failure, notice, ended }) => {
    const events: string[] = [];
    const store = createPipelineStore({
      runFullBook: async () => {
        throw failure;
      },
      trackEvent: (name) => void events.push(name),
      language: () => "en-US",
    });
    await expect(store.runFullBook(BOOK)).rejects.toBe(failure);
    expect(store.getSnapshot()).toEqual({ activeRun: null, lastNotice: notice });
    expect(events).toEqual(["book_generation_start", `book_generation_${ended}`]);
  });
});
