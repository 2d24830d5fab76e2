// The default export folder the dialog shows, read from the back end's hint.

/** The text inside the first pair of parentheses (full-width or ASCII), else the hint when it names a path. */
export function defaultFolderFromHint(hint: string | null | undefined): string | undefined {
  if (!hint) return undefined;
  const match = /[（(]([^）)]*)[）)]/.exec(hint);
  if (match) return match[1]!.trim() || undefined;
  return hint.includes("/") ? hint : undefined;
}

/** The folder of an exported file: the path up to its last "/", backslashes read as "/". */
export function parentFolder(path: string): string {
  const normalized = path.replace(/\\/g, "/");
  const cut = normalized.lastIndexOf("/");
  return cut <= 0 ? normalized.slice(0, cut + 1) || normalized : normalized.slice(0, cut);
}
