// The one link policy of every Markdown view: http(s) links open in the system browser through the
// shell's opener (never inside the application window); anything else is inert text.

import type { MouseEvent, ReactNode } from "react";
import { getShell } from "../../lib/shell/shellBridge";

function isOutsideLink(href: string | null | undefined): href is string {
  return typeof href === "string" && /^https?:\/\//i.test(href.trim());
}

/** Opens an outside address with the system's handler; in a plain browser, a new tab without referrer. */
export async function openOutsideLink(href: string): Promise<void> {
  if (!isOutsideLink(href)) return;
  const shell = getShell();
  if (shell) {
    await shell.opener.openUrl(href.trim());
    return;
  }
  window.open(href.trim(), "_blank", "noopener,noreferrer");
}

/** An outside link as the reader sees it, or a plain span for any other target. */
export function PolicyLink({ href, children }: { href: string | null | undefined; children: ReactNode }) {
  if (!isOutsideLink(href)) return <span className="markdown-inline-link">{children}</span>;
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    openOutsideLink(href).catch((error: unknown) => console.warn("Could not open the link:", error));
  };
  return (
    <a href={href} target="_blank" rel="noreferrer" onClick={onClick}>
      {children}
    </a>
  );
}
