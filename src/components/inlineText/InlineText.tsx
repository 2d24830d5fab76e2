// A short text shown as written: a name or path exactly, a title with its inline code as code, and
// the first match of a search query marked without changing a character or a space of the text.

import { Fragment } from "react";
import { inlinePieces, markFirstMatch, type InlineTextKind, type MarkedPiece } from "../../lib/plainText";
import styles from "./InlineText.module.css";

interface InlineTextProps {
  text: string;
  /** "name" for names and paths, "title" for titles, "prose" for a line of Markdown prose. */
  kind: InlineTextKind;
  /** Marks the first case-insensitive match of this query (trimmed) with the class "search-highlight". */
  query?: string;
  className?: string;
}

/** One inline element, so a flex row around it never spaces the pieces of the text apart. */
export function InlineText({ text, kind, query = "", className }: InlineTextProps) {
  // A code span that a match cuts stays one code element, so the cut adds no padding or border.
  const runs: MarkedPiece[][] = [];
  for (const piece of markFirstMatch(inlinePieces(text, kind), query)) {
    const last = runs[runs.length - 1];
    if (last && last[0]!.code === piece.code) last.push(piece);
    else runs.push([piece]);
  }
  const parts = (run: MarkedPiece[]) =>
    run.map((piece, index) => (piece.mark ? <mark key={index} className="search-highlight">{piece.text}</mark> : <Fragment key={index}>{piece.text}</Fragment>));
  return (
    <span className={className}>
      {runs.map((run, index) =>
        run[0]!.code ? (
          <code key={index} className={styles.code}>
            {parts(run)}
          </code>
        ) : (
          <Fragment key={index}>{parts(run)}</Fragment>
        ),
      )}
    </span>
  );
}
