// Checks a command's answer against the record the back end describes for it
// (records.generated.ts), so a wrong-shaped answer fails at the bridge, naming the command and the
// field, instead of deep inside a view.

import { BackendError } from "./backendError";
import { COMMAND_ANSWERS, RECORD_SHAPES, type FieldShape } from "./records.generated";

const U32_MAX = 4_294_967_295;

// A secret (a key, a token) is named by its type only, so that a refusal never carries it.
function describe(value: unknown, secret = false): string {
  if (value === undefined) return "missing";
  if (Array.isArray(value)) return "a list";
  if (value !== null && typeof value === "object") return "an object";
  if (secret && value !== null) return `a ${typeof value}`;
  const text = JSON.stringify(value);
  return text.length > 40 ? `${text.slice(0, 40)}…` : text;
}

function valueMismatch(type: string, value: unknown, path: string, secret = false): string | null {
  const wrong = () => `${path || "the answer"} is ${describe(value, secret)}, expected ${type}`;
  switch (type) {
    case "text":
      return typeof value === "string" ? null : wrong();
    case "bool":
      return typeof value === "boolean" ? null : wrong();
    case "u32":
      return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= U32_MAX ? null : wrong();
    case "u64":
      return Number.isInteger(value) && (value as number) >= 0 ? null : wrong();
    case "number":
      return typeof value === "number" ? null : wrong();
    case "json":
      return null;
    case "null":
      // A bridge without an answer gives undefined for null.
      return value === null || value === undefined ? null : wrong();
    default:
      return recordMismatch(type, value, path);
  }
}

function fieldMismatch(shape: FieldShape, value: unknown, path: string): string | null {
  const secret = shape.startsWith("!");
  let type = secret ? shape.slice(1) : shape;
  if (type.endsWith("?")) {
    if (value === undefined || value === null) return null;
    type = type.slice(0, -1);
  }
  if (type.endsWith("{}")) {
    const item = type.slice(0, -2);
    if (value === null || typeof value !== "object" || Array.isArray(value)) {
      return `${path || "the answer"} is ${describe(value)}, expected an object of ${item}`;
    }
    for (const [key, member] of Object.entries(value as Record<string, unknown>)) {
      const mismatch = valueMismatch(item, member, `${path || "the answer"}[${JSON.stringify(key)}]`);
      if (mismatch !== null) return mismatch;
    }
    return null;
  }
  if (!type.endsWith("[]")) return valueMismatch(type, value, path, secret);
  const item = type.slice(0, -2);
  if (!Array.isArray(value)) return `${path || "the answer"} is ${describe(value)}, expected a list of ${item}`;
  for (let index = 0; index < value.length; index += 1) {
    const mismatch = valueMismatch(item, value[index], `${path || "the answer"}[${index}]`);
    if (mismatch !== null) return mismatch;
  }
  return null;
}

/** Where `value` departs from the described record `record` ("languages[0].fileCount is \"3\", expected u32"), or null. */
export function recordMismatch(record: string, value: unknown, path = ""): string | null {
  const fields = RECORD_SHAPES[record];
  if (fields === undefined) return `${path || "the answer"}: ${record} is not a described record`;
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    return `${path || "the answer"} is ${describe(value)}, expected ${record}`;
  }
  const object = value as Record<string, unknown>;
  for (const [key, shape] of Object.entries(fields)) {
    const mismatch = fieldMismatch(shape, object[key], path ? `${path}.${key}` : key);
    if (mismatch !== null) return mismatch;
  }
  return null;
}

/**
 * The answer itself when it fits what the command is described to answer (or nothing is
 * described); otherwise throws a BackendError of code `invalid_answer`.
 */
export function checkedAnswer(command: string, answer: unknown): unknown {
  const described = (COMMAND_ANSWERS as Record<string, string | undefined>)[command];
  if (described === undefined) return answer;
  const mismatch = fieldMismatch(described, answer, "");
  if (mismatch !== null) throw new BackendError(`${command} answered a wrong shape: ${mismatch}`, "invalid_answer");
  return answer;
}
