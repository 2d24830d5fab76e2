import { afterEach, describe, expect, it } from "vitest";
import { BackendError, formatInvokeError, invokeCommand, UNREADABLE_FAILURE_HINT, type BackendErrorKind, type CommandName } from "./invoke";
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
    expect((failure as BackendError).kind).toBe("message");
  });

  it.each<[string, ShellAnswer, string, BackendErrorKind]>([
    ["a message", { ok: false, error: "未登录", kind: "message" }, "未登录", "message"],
    ["an IO failure", { ok: false, error: "IO error: denied", kind: "io" }, "IO error: denied", "io"],
    ["a JSON failure", { ok: false, error: "JSON error: bad", kind: "json" }, "JSON error: bad", "json"],
    ["a store failure", { ok: false, error: "Store error: locked", kind: "store" }, "Store error: locked", "store"],
    ["a failure of the shell itself, without a kind", { ok: false, error: "Command nope not found" }, "Command nope not found", "message"],
  ])("a shell that tells kinds: %s becomes a BackendError of its kind with the text shown", async (_name, answer, message, kind) => {
    const shell = installFakeShell();
    shell.bridge.answer = async () => answer;
    const failure = await invokeCommand("nope" as CommandName).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(BackendError);
    expect((failure as BackendError).kind).toBe(kind);
    expect(String(failure)).toBe(`Error: ${message}`);
  });

  it("a shell that tells kinds resolves with the answer's value, and a send that fails is a message", async () => {
    const shell = installFakeShell();
    shell.bridge.answer = async () => ({ ok: true, value: { configured: true } });
    await expect(invokeCommand("get_api_key_status")).resolves.toEqual({ configured: true });
    shell.bridge.answer = () => Promise.reject("the page lost its bridge");
    const failure = await invokeCommand("get_api_key_status").catch((error: unknown) => error);
    expect(failure).toMatchObject({ message: "the page lost its bridge", kind: "message" });
  });

  it("refuses a wrong-shaped answer of a described command at the bridge, naming the command and the field", async () => {
    const shell = installFakeShell();
    shell.answer = () => ({ version: 1, builtAt: "2026-01-01T00:00:00Z", overview: { projectName: "demo" } });
    await expect(invokeCommand("load_project_map_command", { bookPath: "/books/demo" })).rejects.toThrow(
      "load_project_map_command answered a wrong shape: overview.bookTitle is missing, expected text",
    );
  });

  it("outside the shell answers from the in-page mock and refuses names the command table lacks", async () => {
    await expect(invokeCommand("get_api_key_status")).resolves.toEqual({ configured: true });
    await expect(invokeCommand("no_such_command" as CommandName)).rejects.toThrow("Command no_such_command not found");
  });

  it("outside the shell checks the mock's answer as it checks the back end's", async () => {
    // The mock hands a saved note back as sent, so a wrong-shaped note comes back wrong-shaped.
    await expect(invokeCommand("save_book_note_command", { bookPath: "/b", note: { id: "n1" } as never })).rejects.toThrow(
      "save_book_note_command answered a wrong shape: chapterId is missing, expected text",
    );
  });
});
