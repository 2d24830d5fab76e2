// The first fact marker of a text, in the chapter's stored form "[FACT:path:start-end]".

import type { FactMarker } from "../../types";

const FACT = /\[FACT:\s*([^\]]*?)\s*\]/i;

export function firstFactMarker(text: string): FactMarker | undefined {
  const match = FACT.exec(text);
  if (!match) return undefined;
  const inner = match[1] ?? "";
  const split = inner.lastIndexOf(":") > 0 ? inner.lastIndexOf(":") : inner.indexOf("#");
  if (split <= 0) return undefined;
  const path = inner.slice(0, split).replace(/^\.\//, "").replace(/\\/g, "/");
  const range = /^#?L?(\d+)(?:\s*-\s*L?(\d+))?$/i.exec(inner.slice(split + 1).trim());
  if (!range || path === "") return undefined;
  const a = Number(range[1]);
  const b = Number(range[2] ?? range[1]);
  return { path, startLine: Math.min(a, b), endLine: Math.max(a, b), raw: `[FACT:${inner}]` };
}
