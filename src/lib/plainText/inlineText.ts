// Short texts shown as written: names and paths exactly, titles with their inline code as code.
// A model writes titles such as "Read `dictSdsKeyCompare` in redis-cli"; the backticks mark code and
// are never shown, while the rest of a title (underscores, stars, dollar signs) is the author's text.
//   inlineCodePieces("Read `dictSdsKeyCompare` first") → [{text:"Read ",code:false}, {text:"dictSdsKeyCompare",code:true}, {text:" first",code:false}]
//   markFirstMatch([{text:"$ZodArrayInternals",code:false}], "array") → "$Zod" | mark "Array" | "Internals"

import { markdownLineText } from "./markdownText";

interface InlinePiece {
  text: string;
  code: boolean;
}

export interface MarkedPiece extends InlinePiece {
  mark: boolean;
}

/** How a text is read: a name or path exactly as written; a title with inline code; prose as Markdown. */
export type InlineTextKind = "name" | "title" | "prose";

/** Where the run of backticks `fence` that closes a span opened before `from` starts; -1 when none does. */
function closingRun(text: string, from: number, fence: string): number {
  for (let search = from; search < text.length; ) {
    const found = text.indexOf(fence, search);
    if (found < 0) return -1;
    let after = found + fence.length;
    if (text[after] !== "`" && (found === 0 || text[found - 1] !== "`")) return found;
    while (text[after] === "`") after += 1;
    search = after;
  }
  return -1;
}

/**
 * A passage cut out of Markdown without the backticks of a code span the cut left open or closed:
 * a run of backticks that no run of the same length closes is dropped, whole spans stay as written.
 *   withoutUnpairedBackticks("calls `dict_find` then `dict_ne") → "calls `dict_find` then dict_ne"
 */
export function withoutUnpairedBackticks(text: string): string {
  let out = "";
  let at = 0;
  // A cut that took a span's opening leaves its closing run first: right after a word and before
  // a blank or the end, where no span opens.
  const first = /`+/.exec(text);
  if (first && first.index > 0 && /\S/.test(text[first.index - 1]!) && !/\S/.test(text[first.index + first[0].length] ?? " ")) {
    out = text.slice(0, first.index);
    at = first.index + first[0].length;
  }
  while (at < text.length) {
    const tick = text.indexOf("`", at);
    if (tick < 0) break;
    let runEnd = tick;
    while (text[runEnd] === "`") runEnd += 1;
    const close = closingRun(text, runEnd, text.slice(tick, runEnd));
    if (close < 0) {
      out += text.slice(at, tick);
      at = runEnd;
    } else {
      const spanEnd = close + (runEnd - tick);
      out += text.slice(at, spanEnd);
      at = spanEnd;
    }
  }
  return out + text.slice(at);
}

/**
 * The text split at its code spans: a run of backticks opens one and the next run of the same
 * length closes it; a run without its closing run is text. One blank at each end of a span's
 * content goes when both are there and the content is not only blanks.
 */
export function inlineCodePieces(text: string): InlinePiece[] {
  const pieces: InlinePiece[] = [];
  const push = (piece: InlinePiece) => {
    if (piece.text === "" && !piece.code) return;
    const last = pieces[pieces.length - 1];
    if (last && !last.code && !piece.code) last.text += piece.text;
    else pieces.push(piece);
  };
  let at = 0;
  let textFrom = 0;
  while (at < text.length) {
    if (text[at] !== "`") {
      at += 1;
      continue;
    }
    let runEnd = at;
    while (text[runEnd] === "`") runEnd += 1;
    const fence = text.slice(at, runEnd);
    const close = closingRun(text, runEnd, fence);
    if (close < 0) {
      at = runEnd;
      continue;
    }
    let content = text.slice(runEnd, close);
    if (content.length >= 2 && content.startsWith(" ") && content.endsWith(" ") && content.trim() !== "") content = content.slice(1, -1);
    push({ text: text.slice(textFrom, at), code: false });
    if (content !== "") push({ text: content, code: true });
    at = close + fence.length;
    textFrom = at;
  }
  push({ text: text.slice(textFrom), code: false });
  return pieces;
}

/** The pieces a text of this kind shows: a name whole; a title's code spans apart; prose also without emphasis marks. */
export function inlinePieces(text: string, kind: InlineTextKind): InlinePiece[] {
  if (kind === "name") return text === "" ? [] : [{ text, code: false }];
  const pieces = inlineCodePieces(text);
  if (kind === "title") return pieces;
  return pieces.map((piece) => (piece.code ? piece : { text: markdownLineText(piece.text), code: false })).filter((piece) => piece.text !== "");
}

/** The text the pieces show, code without its backticks. */
export function shownText(pieces: readonly InlinePiece[]): string {
  return pieces.map((piece) => piece.text).join("");
}

/** Where the first case-insensitive occurrence of `needle` stands in `text`, as [start, end) of `text`. */
function findIgnoringCase(text: string, needle: string): [number, number] | null {
  // Lower-casing may change a character's length ("İ"), so positions are mapped back character by character.
  let lowered = "";
  const origin: number[] = [];
  for (let index = 0; index < text.length; ) {
    const point = text.codePointAt(index)!;
    const width = point > 0xffff ? 2 : 1;
    const low = String.fromCodePoint(point).toLowerCase();
    for (let k = 0; k < low.length; k += 1) origin.push(index);
    lowered += low;
    index += width;
  }
  origin.push(text.length);
  const at = lowered.indexOf(needle.toLowerCase());
  if (at < 0) return null;
  const endIndex = at + needle.toLowerCase().length;
  let end = origin[endIndex]!;
  // A match that ends inside a character's lower-case form takes the whole character.
  if (endIndex > 0 && origin[endIndex - 1] === end) end += (text.codePointAt(end) ?? 0) > 0xffff ? 2 : 1;
  return [origin[at]!, end];
}

/**
 * The pieces with the first case-insensitive occurrence of the trimmed query marked; the text, its
 * characters and its spacing stay exactly as they were. A match may run across pieces.
 */
export function markFirstMatch(pieces: readonly InlinePiece[], query: string): MarkedPiece[] {
  const needle = query.trim();
  const plain = pieces.map((piece) => ({ ...piece, mark: false }));
  if (needle === "") return plain;
  const found = findIgnoringCase(shownText(pieces), needle);
  if (!found) return plain;
  const [start, end] = found;
  const out: MarkedPiece[] = [];
  let offset = 0;
  for (const piece of pieces) {
    const from = offset;
    const to = offset + piece.text.length;
    offset = to;
    const cuts = [from, Math.min(Math.max(start, from), to), Math.min(Math.max(end, from), to), to];
    for (let k = 0; k < 3; k += 1) {
      const part = piece.text.slice(cuts[k]! - from, cuts[k + 1]! - from);
      if (part !== "") out.push({ text: part, code: piece.code, mark: k === 1 });
    }
  }
  return out;
}
