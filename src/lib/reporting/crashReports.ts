// Crash reports for errors that escaped the code. A report that cannot be sent is dropped: it must
// never turn into another uncaught error and so into another report.

import type { CrashReport } from "../../types";

function messageOf(value: unknown): string | undefined {
  if (value instanceof Error) return value.message;
  if (value !== null && typeof value === "object" && typeof (value as { message?: unknown }).message === "string") {
    return (value as { message: string }).message;
  }
  return undefined;
}

function stackOf(value: unknown): string | undefined {
  if (value instanceof Error && typeof value.stack === "string" && value.stack !== "") return value.stack;
  return undefined;
}

interface UncaughtErrorInfo {
  error?: unknown;
  message?: string;
  filename?: string;
  lineno?: number;
  colno?: number;
}

export function uncaughtExceptionReport(info: UncaughtErrorInfo, now: number): CrashReport {
  const message = messageOf(info.error) || info.message || "Unknown error";
  const stack =
    stackOf(info.error) ?? `${info.filename || "unknown"}:${info.lineno ?? 0}:${info.colno ?? 0}`;
  return {
    error_type: "uncaught_exception",
    error_message: message,
    stack_trace: stack,
    created_at: new Date(now).toISOString(),
  };
}

export function unhandledRejectionReport(reason: unknown, now: number): CrashReport {
  let message: string;
  if (reason instanceof Error) message = reason.message;
  else if (reason === undefined || reason === null) message = "";
  else {
    try {
      message = String(reason);
    } catch {
      message = "";
    }
  }
  const report: CrashReport = {
    error_type: "unhandled_rejection",
    error_message: message || "Unhandled promise rejection",
    created_at: new Date(now).toISOString(),
  };
  const stack = stackOf(reason);
  if (stack !== undefined) report.stack_trace = stack;
  return report;
}

/** Sends one report; every failure, synchronous or not, is swallowed here. */
export async function sendCrashReport(report: CrashReport, send: (report: CrashReport) => Promise<unknown>): Promise<void> {
  try {
    await send(report);
  } catch {
    // dropped on purpose
  }
}
