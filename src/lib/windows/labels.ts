// Window labels. A label names one window for the shell; opening the same book's window again
// finds it by its label.

export type RepresentationTier = "paragraphs" | "topics";

export const MAIN_WINDOW_LABEL = "main";

/** The id with everything but ASCII letters, digits, "_", "-", ":" and "/" removed. */
export function windowLabelId(id: string): string {
  return id.replace(/[^A-Za-z0-9_\-:/]/g, "");
}

/** The project name's ASCII letters, digits, "_" and "-", at most 16 of them; "view" when none are left. */
export function representationShortName(projectName: string): string {
  const kept = projectName.replace(/[^A-Za-z0-9_-]/g, "").slice(0, 16);
  return kept === "" ? "view" : kept;
}

/** Eight hex digits of the 32-bit FNV-1a hash of the text's UTF-16 code units. */
function shortHash(text: string): string {
  let hash = 0x811c9dc5;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

export function readerWindowLabel(bookId: string): string {
  return `reader-${windowLabelId(bookId)}`;
}

export function codeWindowLabel(bookId: string): string {
  return `code-${windowLabelId(bookId)}`;
}

/**
 * The id a project-map window of a project without a book goes by (its label and the `bookId`
 * parameter): one window per source tree.
 */
export function projectMapWindowIdForSource(sourcePath: string): string {
  return `project-${shortHash(sourcePath)}`;
}

export function projectMapWindowLabel(bookId: string): string {
  return `project-map-${windowLabelId(bookId)}`;
}

/**
 * The source path's hash is part of the label: projects whose names reduce to the same short name
 * (all-Chinese names become "view") still get a window each.
 */
export function representationWindowLabel(tier: RepresentationTier, sourcePath: string, projectName: string): string {
  return `rep-${tier}-${representationShortName(projectName)}-${shortHash(sourcePath)}`;
}
