// Where a key function named by the model lies in its file: the back end's symbol list first,
// else the first line that looks like its declaration, extended to the end of its body.

import type { SourceSymbol } from "../../types";

export interface LineSpan {
  startLine: number;
  endLine: number;
}

const MAX_SPAN_LINES = 80;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function lastQualifiedPart(name: string): string {
  const index = name.lastIndexOf("::");
  return index >= 0 ? name.slice(index + 2) : name;
}

function fromSymbols(name: string, symbols: readonly SourceSymbol[]): LineSpan | undefined {
  const exact = symbols.find((symbol) => symbol.name === name);
  const short = lastQualifiedPart(name);
  const hit =
    exact ??
    symbols.find((symbol) => symbol.name === short || symbol.name.endsWith(`::${short}`) || symbol.name.endsWith(`::${name}`));
  return hit ? { startLine: hit.startLine, endLine: hit.endLine } : undefined;
}

function declarationPatterns(name: string): RegExp[] {
  const r = escapeRegExp(lastQualifiedPart(name));
  return [
    new RegExp(`\\b${r}\\b\\s*\\(`),
    new RegExp(`\\b(?:fn|func|def|class|struct|enum|interface|type)\\s+${r}\\b`),
    new RegExp(
      `\\b(?:void|int|auto|static|inline|extern|template|public|private|protected)\\s+[\\w:<>,\\s*&]*\\b${r}\\b\\s*\\(`,
    ),
    new RegExp(`\\b${r}\\b\\s*(?:=|:|\\{)`),
  ];
}

const STOP_WORDS = /^(?:public|private|protected|class|struct|fn|func|def)\b/;

function stopsSpan(trimmed: string): boolean {
  return /^[}\];)]/.test(trimmed) || STOP_WORDS.test(trimmed);
}

export function locateSymbolSpan(text: string, name: string, symbols: readonly SourceSymbol[] = []): LineSpan | undefined {
  if (symbols.length > 0) {
    const found = fromSymbols(name, symbols);
    if (found) return found;
  }
  const lines = text.split("\n");
  const patterns = declarationPatterns(name);
  const index = lines.findIndex((line) => patterns.some((pattern) => pattern.test(line)));
  if (index < 0) return undefined;
  const startLine = index + 1;
  let endLine = startLine;
  for (let i = index + 1; i < lines.length && endLine - startLine + 1 < MAX_SPAN_LINES; i++) {
    const trimmed = lines[i]!.trim();
    if (stopsSpan(trimmed)) break;
    endLine = i + 1;
    if (trimmed === "" && endLine - startLine + 1 > 3) break;
  }
  return { startLine, endLine };
}
