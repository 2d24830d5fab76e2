import { afterEach, describe, expect, it } from "vitest";
import { BackendError, backendErrorCode, formatInvokeError, invokeCommand, UNREADABLE_FAILURE_HINT, type BackendErrorCode, type CommandName } from "./invoke";
import { installFakeShell, removeFakeShell } from "../../testing/testShell";
import type { ShellAnswer } from "../shell/shellBridge";

describe("formatInvokeError", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each<[string, unknown, string]>([
    ["a plain string", "Book path not found: /x", "Book path not found: /x"],
    ["a blank string", "   ", UNREADABLE_FAILURE_HINT],
    ["an Error", new Error("IO error: denied"), "IO error: denied"],
    ["an Error without message", new Error(""), UNREADABLE_FAILURE_HINT],
    ["an object with message", { message: "m", error: "e" }, "m"],
    ["an object with error", { error: "x" }, "x"],
    ["an object with msg after blank fields", { message: " ", error: "", msg: "z" }, "z"],
    ["an object without text fields", { code: 7 }, '{"code":7}'],
    ["an empty object", {}, UNREADABLE_FAILURE_HINT],
    ["null", null, UNREADABLE_FAILURE_HINT],
    ["undefined", undefined, UNREADABLE_FAILURE_HINT],
    ["a number", 42, UNREADABLE_FAILURE_HINT],
    ["an object that cannot be serialised", circular, UNREADABLE_FAILURE_HINT],
  ])("%s", (_name, cause, expected) => {
    expect(formatInvokeError(cause)).toBe(expected);
  });

  it("the fixed hint asks for a full restart", () => {
    expect(UNREADABLE_FAILURE_HINT.startsWith("桌面未能调用账号命令。")).toBe(true);
  });
});

describe("invokeCommand", () => {
  afterEach(removeFakeShell);

  it("sends the command over the bridge without undefined arguments and resolves with the answer", async () => {
    const shell = installFakeShell();
    shell.answer = () => ({ sourcePath: "/t", projectName: "r" });
    await expect(invokeCommand("clone_git_repository_command", { url: "u", targetDir: undefined, branch: null })).resolves.toEqual({ sourcePath: "/t", projectName: "r" });
    expect(shell.calls).toEqual([{ command: "clone_git_repository_command", args: { url: "u", branch: null } }]);
  });

  it.each<[string, unknown, string]>([
    ["the back end's error text", "Command nope not found", "Command nope not found"],
    ["an Error from the shell", new Error("Load failed"), "Load failed"],
    ["an empty object", {}, UNREADABLE_FAILURE_HINT],
  ])("turns %s into an Error with a readable message", async (_name, rejection, message) => {
    const shell = installFakeShell();
    shell.bridge.invoke = () => Promise.reject(rejection);
    const failure = await invokeCommand("nope" as CommandName).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
    expect((failure as BackendError).code).toBe("other");
  });

  it.each<[string, ShellAnswer, string, BackendErrorCode]>([
    ["a plain failure", { ok: false, error: "plain words", code: "other" }, "plain words", "other"],
    ["a busy book", { ok: false, error: "Another run is writing this book: /b", code: "busy" }, "Another run is writing this book: /b", "busy"],
    ["a missing book", { ok: false, error: "Book path not found: /b", code: "not_found" }, "Book path not found: /b", "not_found"],
    ["a signed-out account", { ok: false, error: "未登录", code: "unauthorised" }, "未登录", "unauthorised"],
    ["refused arguments", { ok: false, error: "invalid args `x`", code: "invalid_argument" }, "invalid args `x`", "invalid_argument"],
    ["a cancelled call", { ok: false, error: "stopped", code: "cancelled" }, "stopped", "cancelled"],
    ["an IO failure", { ok: false, error: "IO error: denied", code: "io" }, "IO error: denied", "io"],
    ["a JSON failure", { ok: false, error: "JSON error: bad", code: "json" }, "JSON error: bad", "json"],
    ["a store failure", { ok: false, error: "Store error: locked", code: "store" }, "Store error: locked", "store"],
    ["a code the page does not know", { ok: false, error: "later", code: "teapot" }, "later", "other"],
    ["a failure of the shell itself, without a code", { ok: false, error: "Command nope not found" }, "Command nope not found", "other"],
  ])("a shell that tells codes: %s becomes a BackendError of its code with the text shown", async (_name, answer, message, code) => {
    const shell = installFakeShell();
    shell.bridge.answer = async () => answer;
    const failure = await invokeCommand("nope" as CommandName).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect((failure as BackendError).code).toBe(code);
    expect(backendErrorCode(failure)).toBe(code);
    expect(String(failure)).toBe(`Error: ${message}`);
  });

  it("a shell that tells codes resolves with the answer's value, and a send that fails has no code", async () => {
    const shell = installFakeShell();
    shell.bridge.answer = async () => ({ ok: true, value: { configured: true } });
    await expect(invokeCommand("get_api_key_status")).resolves.toEqual({ configured: true });
    shell.bridge.answer = () => Promise.reject("the page lost its bridge");
    const failure = await invokeCommand("get_api_key_status").catch((error: unknown) => error);
    expect(failure).toMatchObject({ message: "the page lost its bridge", code: "other" });
  });

  it("refuses a wrong-shaped answer of a described command at the bridge, naming the command and the field", async () => {
    const shell = installFakeShell();
    shell.answer = () => ({ version: 1, builtAt: "2026-01-01T00:00:00Z", overview: { projectName: "demo" } });
    const failure = await invokeCommand("load_project_map_command", { bookPath: "/books/demo" }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect(failure).toMatchObject({
      message: "load_project_map_command answered a wrong shape: overview.bookTitle is missing, expected text",
      code: "invalid_answer",
    });
  });

  it("outside the shell answers from the in-page mock and refuses names the command table lacks", async () => {
    await expect(invokeCommand("get_api_key_status")).resolves.toEqual({ configured: true });
    await expect(invokeCommand("no_such_command" as CommandName)).rejects.toThrow("Command no_such_command not found");
  });

  it("outside the shell checks the mock's answer as it checks the back end's", async () => {
    // The mock hands a saved note back as sent, so a wrong-shaped note comes back wrong-shaped.
    await expect(invokeCommand("save_book_note_command", { bookPath: "/b", note: { id: "n1" } as never })).rejects.toMatchObject({
      message: "save_book_note_command answered a wrong shape: chapterId is missing, expected text",
      code: "invalid_answer",
    });
  });
});
