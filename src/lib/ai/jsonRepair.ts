// Turning a model's answer into JSON text: fenced blocks and prose around the JSON are dropped,
// and an answer cut off at the token limit is closed at the last complete value.

export const EMPTY_ANSWER_MESSAGE = "模型返回为空。";

const FENCED_BLOCK = /```(?:json)?[ \t]*\r?\n?([\s\S]*?)```/i;
const OPENING_FENCE = /^```(?:json)?/i;

export function extractJsonText(text: string): string {
  let body = (text ?? "").trim();
  if (!body) throw new Error(EMPTY_ANSWER_MESSAGE);
  // An answer that opens with JSON keeps it whole: fences further on lie inside its strings
  // (Markdown fields with code blocks), not around it.
  if (body.startsWith("{") || body.startsWith("[")) return body;
  const fenced = FENCED_BLOCK.exec(body);
  if (fenced) return (fenced[1] ?? "").trim();
  const opening = OPENING_FENCE.exec(body);
  if (opening) body = body.slice(opening[0].length).trim();
  const object = body.indexOf("{");
  const array = body.indexOf("[");
  const starts = [object, array].filter((index) => index >= 0);
  if (starts.length === 0) return body;
  return body.slice(Math.min(...starts));
}

function parses(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

interface CutPoint {
  position: number;
  /** Directly follows a closed object or list. */
  afterValue: boolean;
  /** Closers of the brackets open at this point, innermost last. */
  open: string[];
}

interface Scan {
  cuts: CutPoint[];
  inString: boolean;
  open: string[];
}

function scan(candidate: string): Scan {
  const cuts: CutPoint[] = [];
  const open: string[] = [];
  let inString = false;
  let escaped = false;
  for (let index = 0; index < candidate.length; index++) {
    const char = candidate[index];
    if (inString) {
      if (escaped) escaped = false;
      else if (char === "\\") escaped = true;
      else if (char === '"') inString = false;
      continue;
    }
    if (char === '"') inString = true;
    else if (char === "{") open.push("}");
    else if (char === "[") open.push("]");
    else if (char === "}" || char === "]") {
      if (open[open.length - 1] === char) open.pop();
      cuts.push({ position: index + 1, afterValue: true, open: [...open] });
    } else if (char === ",") {
      const previous = candidate.slice(0, index).trimEnd().slice(-1);
      cuts.push({ position: index, afterValue: previous === "}" || previous === "]", open: [...open] });
    }
  }
  return { cuts, inString, open };
}

function closers(open: string[]): string {
  return [...open].reverse().join("");
}

function closeAt(candidate: string, cut: CutPoint): string {
  let head = candidate.slice(0, cut.position).trim();
  if (head.endsWith(",")) head = head.slice(0, -1);
  return head + closers(cut.open);
}

/** Closes a JSON text cut off by the model; returns the input when nothing parses. */
export function repairTruncatedJson(text: string): string {
  if (typeof text !== "string" || text === "") return text;
  const trimmed = text.trim();
  const starts = [trimmed.indexOf("{"), trimmed.indexOf("[")].filter((index) => index >= 0);
  if (starts.length === 0) return text;
  const candidate = trimmed.slice(Math.min(...starts));
  if (parses(candidate)) return candidate;

  const result = scan(candidate);
  const passes = [result.cuts.filter((cut) => cut.afterValue), result.cuts];
  for (const cuts of passes) {
    for (let index = cuts.length - 1; index >= 0; index--) {
      const repaired = closeAt(candidate, cuts[index]!);
      if (parses(repaired)) return repaired;
    }
  }

  let whole = result.inString ? `${candidate}"` : candidate;
  whole = whole.trim().replace(/[,:\s]+$/, "");
  whole += closers(result.open);
  return parses(whole) ? whole : candidate;
}

/** The repair hook of the AI SDK's object generation: repaired text, or null when it still fails. */
export async function repairModelText({ text }: { text: string }): Promise<string | null> {
  try {
    const repaired = repairTruncatedJson(extractJsonText(text));
    return parses(repaired) ? repaired : null;
  } catch {
    return null;
  }
}
