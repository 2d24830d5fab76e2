import { afterEach, describe, expect, it } from "vitest";
import { BackendError, formatInvokeError, invokeCommand, UNREADABLE_FAILURE_HINT, type BackendErrorKind, type CommandName } from "./invoke";
import { installFakeShell, removeFakeShell } from "../../test/fakeShell";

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
    shell.answer = () => ({ configured: false });
    await expect(invokeCommand("clone_git_repository_command", { url: "u", targetDir: undefined, branch: null })).resolves.toEqual({ configured: false });
    expect(shell.calls).toEqual([{ command: "clone_git_repository_command", args: { url: "u", branch: null } }]);
  });

  it.each<[string, unknown, string, BackendErrorKind]>([
    ["the back end's error text", "Command nope not found", "Command nope not found", "message"],
    ["an Error from the shell", new Error("Load failed"), "Load failed", "message"],
    ["an empty object", {}, UNREADABLE_FAILURE_HINT, "message"],
    ["a command's message failure", { message: "未登录", kind: "message" }, "未登录", "message"],
    ["a command's IO failure", { message: "IO error: denied", kind: "io" }, "IO error: denied", "io"],
    ["a command's JSON failure", { message: "JSON error: bad", kind: "json" }, "JSON error: bad", "json"],
    ["a command's store failure", { message: "Store error: locked", kind: "store" }, "Store error: locked", "store"],
    ["a failure of a kind the page does not know", { message: "odd", kind: "disk" }, "odd", "message"],
  ])("turns %s into a BackendError with a readable message and its kind", async (_name, rejection, message, kind) => {
    const shell = installFakeShell();
    shell.bridge.invoke = () => Promise.reject(rejection);
    const failure = await invokeCommand("nope" as CommandName).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect(failure).toBeInstanceOf(BackendError);
    expect((failure as BackendError).message).toBe(message);
    expect((failure as BackendError).kind).toBe(kind);
    expect(String(failure)).toBe(`Error: ${message}`);
  });

  it("outside the shell answers from the in-page mock and refuses names the command table lacks", async () => {
    await expect(invokeCommand("get_api_key_status")).resolves.toEqual({ configured: true });
    await expect(invokeCommand("no_such_command" as CommandName)).rejects.toThrow("Command no_such_command not found");
  });
});
