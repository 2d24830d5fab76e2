import type { BookSummary } from "../../types";

/** Paths compare with forward slashes, no trailing slash, in lower case. */
function normalizeProjectPath(path: string): string {
  return path.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();
}

/** The open project's books, newest update first. */
export function booksOfProject(books: readonly BookSummary[], sourcePath: string): BookSummary[] {
  const key = normalizeProjectPath(sourcePath);
  return books
    .filter((book) => normalizeProjectPath(book.sourcePath ?? "") === key)
    .sort((a, b) => (Date.parse(b.updatedAt) || 0) - (Date.parse(a.updatedAt) || 0));
}
