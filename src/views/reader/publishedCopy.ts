// Whether the source tree holds a published copy of this book: its entry in the published
// books' index and the file that entry names. Any failure counts as no copy.

import { readSourceFile } from "../../lib/backend";

const PUBLISHED_FOLDER = ".lanternfly/books";

export async function hasPublishedCopy(sourcePath: string, bookId: string): Promise<boolean> {
  try {
    const index = await readSourceFile(sourcePath, `${PUBLISHED_FOLDER}/index.json`);
    const entries: unknown = JSON.parse(index.content);
    if (!Array.isArray(entries)) return false;
    const entry = entries.find((candidate) => candidate && typeof candidate === "object" && (candidate as { id?: unknown }).id === bookId) as { fileName?: unknown } | undefined;
    if (!entry || typeof entry.fileName !== "string" || entry.fileName === "" || /[\\/]/.test(entry.fileName)) return false;
    await readSourceFile(sourcePath, `${PUBLISHED_FOLDER}/${entry.fileName}`);
    return true;
  } catch {
    return false;
  }
}
