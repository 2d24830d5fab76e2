// Repository addresses the clone accepts, and how they are shown as chips.

const SSH_ADDRESS = /^git@[^:\s]+:[\w./-]+?(\.git)?$/i;

/** An SSH address (git@host:path) or an http(s) URL; anything else is refused before cloning. */
export function isCloneableUrl(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed === "") return false;
  if (SSH_ADDRESS.test(trimmed)) return true;
  try {
    const url = new URL(trimmed);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

/** The address without its scheme, or without the SSH user-and-host prefix. */
export function shortCloneAddress(address: string): string {
  return address.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/^git@[^:]+:/i, "");
}
