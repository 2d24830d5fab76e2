// The smallest answer each command's description allows, built from the same shapes the bridge
// checks answers against (records.generated.ts): the in-page mock answers with it where it has no
// fixture, and tests stand it in for the back end, so neither keeps its own table of answer shapes.

import { COMMAND_ANSWERS, RECORD_SHAPES, type FieldShape } from "./records.generated";

function minimalValue(type: string): unknown {
  if (type.endsWith("[]")) return [];
  if (type.endsWith("{}")) return {};
  switch (type) {
    case "text":
      return "";
    case "bool":
      return false;
    case "u32":
    case "u64":
    case "number":
      return 0;
    case "json":
    case "null":
      return null;
    default:
      return minimalRecord(type);
  }
}

/** The record `record` with only its required fields, each at its least value (optional fields left out). */
export function minimalRecord(record: string): Record<string, unknown> {
  const fields = RECORD_SHAPES[record];
  if (fields === undefined) throw new Error(`${record} is not a described record`);
  const out: Record<string, unknown> = {};
  for (const [key, shape] of Object.entries(fields)) {
    const type = shape.startsWith("!") ? shape.slice(1) : shape;
    if (!type.endsWith("?")) out[key] = minimalValue(type);
  }
  return out;
}

/** The smallest answer `command` is described to give: null where it may answer null, else the least value of its type. */
export function minimalAnswer(command: string): unknown {
  const described: FieldShape | undefined = (COMMAND_ANSWERS as Record<string, string | undefined>)[command];
  if (described === undefined) throw new Error(`${command} has no described answer`);
  const type = described.startsWith("!") ? described.slice(1) : described;
  return type.endsWith("?") ? null : minimalValue(type);
}
