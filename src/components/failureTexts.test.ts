// The words a failure gets follow its code or kind, never its text.

import { beforeAll, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../i18n";
import { BackendError, type BackendErrorCode } from "../lib/backend";
import { ModelKeyMissingError } from "../lib/ai/modelKey";
import { liveText, showText, type LiveText } from "../i18n/liveText";
import { WindowOpenError } from "../lib/windows/openers";
import { actionFailureText, bookFailureText, bookRunFailureText, windowOpenFailureText } from "./failureTexts";

beforeAll(async () => {
  await initInterfaceLanguage();
  await i18next.loadLanguages(["zh-CN", "en-US"]);
});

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

describe("an action that fails in the model client or in a command", () => {
  const shown = (cause: unknown, language: string) => showText(i18next.getFixedT(language), actionFailureText(cause, language));
  const gone = new BackendError("源码目录不存在: /src/gone", "not_found", { reason: "changeRadarSourceMissing", path: "/src/gone" });
  const denied = new BackendError("读取源码失败", "io", { cause: "Permission denied (os error 13)" });

  it.each<[string, unknown, english: string, chinese: string]>([
    ["a command naming a missing folder", gone, "The source folder is not there: /src/gone", "源码目录不存在: /src/gone"],
    ["a command's Chinese text with the system's cause", denied, "Reading or writing a file failed. (Permission denied (os error 13))", "读取源码失败"],
    ["a command's technical text", new BackendError("Command nope not found", "other"), "The operation failed. (Command nope not found)", "Command nope not found"],
    [
      "the model client's fixed failure",
      new Error("网络连接失败：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。"),
      "Network connection failed: the DeepSeek API cannot be reached. Check the network connection, the system proxy or your VPN settings.",
      "网络连接失败：无法连接到 DeepSeek API，请检查网络连接、系统代理或科学上网工具设置。",
    ],
    ["a missing model key", new ModelKeyMissingError("projectMap"), "Configure an AI model API key in Settings before generating a project map with AI.", "请先在设置页配置 AI 模型 API Key，才能 AI 生成项目地图。"],
    ["a model's own words", new Error("rate limited"), "rate limited", "rate limited"],
  ])("%s reads in the interface language", (_name, cause, english, chinese) => {
    expect(shown(cause, "en-US")).toBe(english);
    expect(shown(cause, "zh-CN")).toBe(chinese);
  });

  it("a failure that says nothing reads as the fallback", () => {
    expect(actionFailureText(new Error(""), "en-US", liveText("representation.aiRunFailed"))).toEqual(liveText("representation.aiRunFailed"));
  });
});
