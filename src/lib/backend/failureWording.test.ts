import { beforeAll, describe, expect, it } from "vitest";
import { i18next, initInterfaceLanguage } from "../../i18n";
import { showText } from "../text/liveText";
import { BackendError, type BackendErrorCode, type FailureFacts } from "./backendError";
import { FAILURE_REASONS, failureText } from "./failureWording";

const LANGUAGES = ["zh-CN", "en-US", "ja-JP", "ko-KR", "zh-TW", "es-ES", "de-DE", "fr-FR", "pt-BR", "ru-RU"];
const HAN = /\p{Script=Han}/u;

beforeAll(async () => {
  await initInterfaceLanguage();
  await i18next.loadLanguages(LANGUAGES);
});

const shown = (cause: unknown, language: string) => showText(i18next.getFixedT(language), failureText(cause, language));

// Failures as the back end sends them: its text, its code and what it named.
const REASONED: readonly [string, BackendErrorCode, FailureFacts][] = [
  [
    "连不上账号服务 https://account.example.invalid/v1/meta。请检查网络连接或稍后重试。详情：Could not resolve host: account.example.invalid",
    "other",
    { reason: "accountUnreachable", address: "https://account.example.invalid/v1/meta", cause: "Could not resolve host: account.example.invalid" },
  ],
  [
    "连不上账号服务 https://localhost:9/v1/meta。请确认本地开发账号服务仍在运行。详情：Failed to connect to localhost port 9",
    "other",
    { reason: "accountUnreachableLoopback", address: "https://localhost:9/v1/meta", cause: "Failed to connect to localhost port 9" },
  ],
  [
    "连不上本地账号服务 http://127.0.0.1:8787/v1/me。请确认本地账号服务仍在运行。详情：Connection refused (os error 111)",
    "other",
    { reason: "localAccountUnreachable", address: "http://127.0.0.1:8787/v1/me", cause: "Connection refused (os error 111)" },
  ],
  ["HTTP 500 http://127.0.0.1:8787/v1/me：database down", "other", { reason: "accountHttpStatus", address: "http://127.0.0.1:8787/v1/me", status: 500, cause: "database down" }],
  ["HTTP 403 http://127.0.0.1:8787/v1/me：forbidden", "unauthorised", { reason: "accountHttpStatus", address: "http://127.0.0.1:8787/v1/me", status: 403, cause: "forbidden" }],
  ["HTTP 401 http://127.0.0.1:8787/v1/me：空响应", "unauthorised", { reason: "accountHttpEmpty", address: "http://127.0.0.1:8787/v1/me", status: 401 }],
  [
    "账号服务地址不安全：http://account.example.invalid/v1/meta。密码和令牌不能以明文 http:// 发往其他机器，请改用 https:// 地址（http:// 只用于本机 127.0.0.1、localhost 或 [::1]）。",
    "other",
    { reason: "insecureAccountAddress", address: "http://account.example.invalid/v1/meta" },
  ],
  ["PDF 导出失败：PDF 导出（HTML 打印）当前仅支持 Windows。", "other", { reason: "pdfPrintUnavailable" }],
  ["PDF 导出失败：No space left on device (os error 28)", "other", { reason: "pdfExportFailed", cause: "No space left on device (os error 28)" }],
  ["Not a directory: /home/me/gone", "not_found", { reason: "sourceFolderMissing", path: "/home/me/gone" }],
  ["源码目录不存在: /home/me/gone", "not_found", { reason: "changeRadarSourceMissing", path: "/home/me/gone" }],
];

describe("failures with a reason", () => {
  it.each(REASONED)("in Simplified Chinese read exactly as the back end wrote: %s", (text, code, facts) => {
    expect(shown(new BackendError(text, code, facts), "zh-CN")).toBe(text);
  });

  it.each(REASONED)("in every other language hold no Chinese, and keep what they named: %s", (text, code, facts) => {
    const error = new BackendError(text, code, facts);
    const languages = LANGUAGES.filter((language) => language !== "zh-CN");
    const texts = languages.map((language) => shown(error, language));
    texts.forEach((worded, index) => {
      // Japanese and Traditional Chinese write with Han characters of their own.
      if (!["ja-JP", "zh-TW"].includes(languages[index]!)) expect(worded).not.toMatch(HAN);
      expect(worded).not.toBe(text);
      for (const fact of [facts.address, facts.path, facts.cause, facts.status]) if (fact !== undefined) expect(worded).toContain(String(fact));
    });
    // Each language has its own words.
    expect(new Set(texts).size).toBe(texts.length);
  });

  it("every reason the page knows has a case here", () => {
    const covered = new Set(REASONED.map(([, , facts]) => facts.reason));
    expect(Object.keys(FAILURE_REASONS).filter((reason) => !covered.has(reason) && !["bookMissing", "bookBusy"].includes(reason))).toEqual([]);
  });
});

describe("failures without a reason the page knows", () => {
  it.each([
    ["a busy book, its text technical", new BackendError("Another run is writing this book: /d/books/b1", "busy", { reason: "bookBusy", path: "/d/books/b1" }), "Another run is writing this book (/d/books/b1). Try again once it has finished."],
    ["a gone book", new BackendError("Book path not found: /d/books/b1", "not_found", { reason: "bookMissing", path: "/d/books/b1" }), "This book no longer exists: /d/books/b1"],
    ["a missing file with its path only", new BackendError("源码目录不存在: /src/x", "not_found", { path: "/src/x" }), "Not found: /src/x"],
    ["an IO failure with the system's cause", new BackendError("IO error: Permission denied (os error 13)", "io", { cause: "Permission denied (os error 13)" }), "Reading or writing a file failed. (Permission denied (os error 13))"],
    ["a technical text without facts", new BackendError("Command nope not found", "other"), "The operation failed. (Command nope not found)"],
    ["a Chinese text without facts", new BackendError("书籍 meta.json 或 outline.json 不存在", "not_found"), "What this needs is not there."],
    ["a reason the page does not know", new BackendError("新的失败", "other", { reason: "somethingNew", cause: "EIO" }), "The operation failed. (EIO)"],
    ["a reason without the facts it needs", new BackendError("连不上账号服务", "other", { reason: "accountUnreachable" }), "The operation failed."],
    ["a page error", new Error("Load failed"), "Load failed"],
  ] as const)("%s", (_name, error, english) => {
    expect(shown(error, "en-US")).toBe(english);
    // Simplified Chinese shows the back end's own text unless a reason words it.
    if (error instanceof BackendError && !error.detail?.reason?.startsWith("book")) expect(shown(error, "zh-CN")).toBe(error.message);
  });

  it("a reason worded in Chinese by the back end follows a later language switch both ways", () => {
    const missing = new BackendError("源码目录不存在: /src/gone", "not_found", { reason: "changeRadarSourceMissing", path: "/src/gone" });
    const raisedInChinese = failureText(missing, "zh-CN");
    expect(showText(i18next.getFixedT("zh-CN"), raisedInChinese)).toBe("源码目录不存在: /src/gone");
    expect(showText(i18next.getFixedT("en-US"), raisedInChinese)).toBe("The source folder is not there: /src/gone");
    expect(showText(i18next.getFixedT("zh-CN"), failureText(missing, "en-US"))).toBe("源码目录不存在: /src/gone");
  });

  it("a kept failure follows a later language switch", () => {
    const kept = failureText(new BackendError("IO error: Permission denied (os error 13)", "io", { cause: "Permission denied (os error 13)" }), "en-US");
    expect(showText(i18next.getFixedT("de-DE"), kept)).toBe("Eine Datei konnte nicht gelesen oder geschrieben werden. (Permission denied (os error 13))");
  });
});
