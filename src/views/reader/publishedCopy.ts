// Whether the source tree holds a published copy of this book: its entry in the published
// books' index and the file that entry names. Any failure counts as no copy.

import { readSourceFile } from "../../lib/backend";
import type { PublishedBookEntry } from "../../types";

const PUBLISHED_FOLDER = ".lanternfly/books";

// The index keeps entries of any shape whole, so each member is checked before it is trusted.
function entryOf(entries: unknown[], bookId: string): Partial<PublishedBookEntry> | undefined {
  return entries.find(
    (candidate): candidate is Partial<PublishedBookEntry> =>
      !!candidate && typeof candidate === "object" && (candidate as Partial<PublishedBookEntry>).id === bookId,
  );
}

export async function hasPublishedCopy(sourcePath: string, bookId: string, language: string): Promise<boolean> {
  try {
    const index = await readSourceFile(sourcePath, `${PUBLISHED_FOLDER}/index.json`, language);
    const entries: unknown = JSON.parse(index.content);
    if (!Array.isArray(entries)) return false;
    const fileName: unknown = entryOf(entries, bookId)?.fileName;
    if (typeof fileName !== "string" || fileName === "" || /[\\/]/.test(fileName)) return false;
    await readSourceFile(sourcePath, `${PUBLISHED_FOLDER}/${fileName}`, language);
    return true;
  } catch {
    return false;
  }
}
