// The title the reader calls a book by, in its header, its export and its notes: the outline's
// title, else the one its metadata records, else the caller's wording for an untitled book.

import type { BookOutline, LoadedBook } from "../../types";

export function readerBookTitle(book: Pick<LoadedBook, "meta">, outline: Pick<BookOutline, "bookTitle"> | null | undefined, untitled: string): string {
  const named = (text: unknown) => (typeof text === "string" && text.trim() !== "" ? text.trim() : undefined);
  return named(outline?.bookTitle) ?? named(book.meta?.title) ?? untitled;
}
