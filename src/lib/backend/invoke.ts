// The one road from the page to the back end. Inside the desktop shell a command goes over the
// shell's bridge; in an ordinary browser the in-page mock answers, so the interface runs without a
// back end during development and in browser tests.

import { getShell, type ShellAnswer } from "../shell/shellBridge";
import { checkedAnswer } from "./answerCheck";
import { BackendError, failureCode, readFailureFacts } from "./backendError";
import type { CommandArgMap } from "./commandTable.generated";
import type { CommandAnswerMap } from "./records.generated";

type CommandArgs = Record<string, unknown>;

/** A name of the back end's command table. */
export type CommandName = keyof CommandArgMap;

/** The argument object of one command; commands without arguments may be sent without one. */
type ArgsOf<C extends CommandName> = CommandArgMap[C];
/**
 * The checked answer type of a described command; `T`, unchecked, for the others, and for a call
 * that names `T` itself (the command is then not inferred and stands for every command).
 */
type AnswerOf<C extends CommandName, T> = [CommandName] extends [C]
  ? T
  : [C] extends [keyof CommandAnswerMap]
    ? CommandAnswerMap[C]
    : T;
export { BackendError, backendErrorCode, backendErrorSubject, readFailureFacts, type BackendErrorCode, type FailureFacts } from "./backendError";

type ArgsParameter<C extends CommandName> = Record<string, never> extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];

/** Shown when a failure carries no readable text at all, which in practice means the page lost its bridge. */
export const UNREADABLE_FAILURE_HINT =
  "桌面未能调用账号命令。请完全退出 Lanternfly 后，用开发启动命令重新启动应用，而不是只刷新页面。";

function nonBlankString(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

/** The text to show for a failed command, whatever shape the failure arrived in. */
export function formatInvokeError(cause: unknown): string {
  const text = nonBlankString(cause);
  if (text !== undefined) return text;
  if (cause instanceof Error) {
    const message = nonBlankString(cause.message);
    if (message !== undefined) return message;
  }
  if (cause !== null && typeof cause === "object") {
    const record = cause as Record<string, unknown>;
    for (const field of ["message", "error", "msg"]) {
      const value = nonBlankString(record[field]);
      if (value !== undefined) return value;
    }
    let json: string | undefined;
    try {
      json = JSON.stringify(cause);
    } catch {
      json = undefined;
    }
    if (json !== undefined && json !== "{}" && json !== "null") return json;
  }
  return UNREADABLE_FAILURE_HINT;
}

/** Drops undefined members so the back end sees those arguments as absent. */
function compactArgs(args: CommandArgs | undefined): CommandArgs {
  const out: CommandArgs = {};
  if (!args) return out;
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/**
 * Sends one command and resolves with its answer; every failure becomes a BackendError with a
 * readable message and its code. Every answer, the back end's or the in-page mock's, is checked
 * against its description first and refused when its shape is wrong.
 */
export async function invokeCommand<T = unknown, C extends CommandName = CommandName>(
  command: C,
  ...rest: ArgsParameter<C>
): Promise<AnswerOf<C, T>> {
  const shell = getShell();
  const sent = compactArgs(rest[0] as CommandArgs | undefined);
  // The mock (with its fixtures) loads only in a page without the shell; its answers pass the same check.
  if (!shell) return checkedAnswer(command, await (await import("./browserMock")).browserMock(command, sent)) as AnswerOf<C, T>;
  let answer: ShellAnswer;
  try {
    // A shell without `answer` cannot tell a failure's code.
    answer = shell.answer ? await shell.answer(command, sent) : { ok: true, value: await shell.invoke(command, sent) };
  } catch (cause) {
    throw new BackendError(formatInvokeError(cause), "other");
  }
  if (!answer.ok) throw new BackendError(formatInvokeError(answer.error), failureCode(answer.code), readFailureFacts(answer.detail));
  return checkedAnswer(command, answer.value) as AnswerOf<C, T>;
}
