import type { SourceSymbol } from "../../types";

export type { SourceSymbol };

export interface LineRange {
  startLine: number;
  endLine: number;
}

/** A citation of this file by the book, for the referenced-block pill. */
export interface BookFactRef extends LineRange {
  chapterTitle: string;
}
