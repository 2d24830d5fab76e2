// The words a failure gets follow its code or kind, never its text.

import { describe, expect, it } from "vitest";
import { BackendError, type BackendErrorCode } from "../lib/backend";
import { liveText, type LiveText } from "../i18n/liveText";
import { WindowOpenError } from "../lib/windows/openers";
import { bookFailureText, bookRunFailureText, windowOpenFailureText } from "./failureTexts";

const failure = (code: BackendErrorCode, text = "Book path not found: /data/books/p/b") => new BackendError(text, code);

describe("a book's failure", () => {
  it.each<[string, unknown, LiveText, LiveText]>([
    ["a missing book", failure("not_found"), liveText("bookFailure.missing"), "Book path not found: /data/books/p/b"],
    ["a busy book", failure("busy", "Another run is writing this book: /b"), liveText("bookFailure.busy"), liveText("bookFailure.busy")],
    ["an unreadable file", failure("io", "IO error: denied"), "IO error: denied", "IO error: denied"],
    ["a text that merely mentions a missing book", new Error("Book path not found: /b"), "Book path not found: /b", "Book path not found: /b"],
  ])("%s reads as it should when opened and when a run stops on it", (_name, cause, opened, run) => {
    // In Simplified Chinese any other failure keeps the back end's words.
    expect(bookFailureText(cause, "zh-CN")).toEqual(opened);
    expect(bookRunFailureText(cause, "zh-CN")).toEqual(run);
  });

  it.each<[string, unknown, LiveText]>([
    ["a missing book", failure("not_found"), liveText("bookFailure.missing")],
    ["a busy book", failure("busy", "Another run is writing this book: /b"), liveText("bookFailure.busy")],
    ["an unreadable file", failure("io", "IO error: denied"), liveText("failure.withCause", { failure: liveText("failure.code.io"), cause: "IO error: denied" })],
    ["a failure in Chinese words", failure("other", "书籍 meta.json 或 outline.json 不存在"), liveText("failure.code.other")],
  ])("in another language, %s is worded from its code", (_name, cause, opened) => {
    expect(bookFailureText(cause, "en-US")).toEqual(opened);
  });
});

describe("a window that did not open", () => {
  it.each<[string, unknown, LiveText]>([
    ["a refused permission", new WindowOpenError("notPermitted", "webview.create_webview_window not allowed"), liveText("windowOpen.notPermitted")],
    ["a failure with the shell's text", new WindowOpenError("failed", "no display"), "no display"],
    ["a failure without words", new WindowOpenError("failed", ""), liveText("windowOpen.failed")],
    ["a plain error", new Error("boom"), "boom"],
  ])("%s", (_name, cause, text) => {
    expect(windowOpenFailureText(cause)).toEqual(text);
  });
});
