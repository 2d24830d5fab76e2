// Usage events leave the machine, so absolute local paths inside them are cut down to their last
// component (the project or file name) before they are queued.

const WINDOWS_ABSOLUTE = /^[A-Za-z]:[\\/]/;
// A path inside free text: starts at "/", "~/" or a drive letter and runs to the next blank or quote.
const EMBEDDED_PATH = /(?:~\/|[A-Za-z]:[\\/]|\/)[^\s"'`<>()[\]{},;]*[\\/][^\s"'`<>()[\]{},;]*/g;

function lastComponent(path: string): string {
  const parts = path.split(/[\\/]+/).filter((part) => part !== "" && part !== "~");
  return parts[parts.length - 1] ?? "";
}

function isAbsoluteLocalPath(text: string): boolean {
  return text.startsWith("/") || text.startsWith("~/") || WINDOWS_ABSOLUTE.test(text);
}

/** A text with every absolute path in it replaced by the path's last component. */
export function redactLocalPaths(text: string): string {
  if (isAbsoluteLocalPath(text.trim()) && !/\s/.test(text.trim())) return lastComponent(text.trim());
  return text.replace(EMBEDDED_PATH, (match, offset: number, whole: string) => {
    // "a/b" inside a word (for example a URL's path or "owner/repo") is not a local path.
    const before = offset > 0 ? whole[offset - 1] : "";
    if (before !== "" && before !== undefined && !/[\s"'`(=:]/.test(before)) return match;
    if (before === ":" && match.startsWith("//")) return match; // a URL scheme's "//"
    if (!isAbsoluteLocalPath(match)) return match;
    return lastComponent(match);
  });
}

/** Properties with local paths redacted, recursively through arrays and plain objects. */
export function redactProperties(value: unknown): unknown {
  if (typeof value === "string") return redactLocalPaths(value);
  if (Array.isArray(value)) return value.map(redactProperties);
  if (value !== null && typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [key, member] of Object.entries(value as Record<string, unknown>)) out[key] = redactProperties(member);
    return out;
  }
  return value;
}
