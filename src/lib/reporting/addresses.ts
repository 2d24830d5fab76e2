// Where the account service and the product website live, and the client's own version. The
// public addresses are build settings: a build for another service sets the Vite variables.

import { version } from "../../../package.json";
import { getShell } from "../shell/shellBridge";

/** The client's version, written once in package.json (the back end's build reads it there too). */
export const APP_VERSION: string = version;

function buildSetting(value: unknown, fallback: string): string {
  return typeof value === "string" && value.trim() !== "" ? value.trim().replace(/\/+$/, "") : fallback;
}

export const PUBLIC_ACCOUNT_API_BASE = buildSetting(
  import.meta.env.VITE_LANTERNFLY_ACCOUNT_API_BASE,
  "https://account.lanternfly.invalid",
);
export const WEBSITE_URL = buildSetting(import.meta.env.VITE_LANTERNFLY_WEBSITE, "https://lanternfly.invalid");

/** The development account service a developer runs on this machine. */
export const LOCAL_DEV_API_BASE = "http://127.0.0.1:8787";

const LOCAL_HOSTS = new Set(["127.0.0.1", "[::1]", "::1", "localhost"]);

/**
 * True only when the address parses and its host is exactly a loopback name: a public host that
 * merely contains "localhost" or "127.0.0.1" somewhere is not local.
 */
export function isLocalAccountService(address: string | null | undefined): boolean {
  if (!address) return false;
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return false;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return false;
  return LOCAL_HOSTS.has(url.hostname.toLowerCase());
}

/** Only web addresses may leave the app for the system browser. */
export function isWebAddress(address: unknown): address is string {
  if (typeof address !== "string" || address.trim() === "") return false;
  try {
    const url = new URL(address.trim());
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

/**
 * Opens a web address in the system browser. Addresses that are not http or https are refused,
 * and inside the desktop app a failed opener is reported rather than falling back to an app
 * window, so a page from a service never runs with the app's privileges.
 */
export async function openInSystemBrowser(address: unknown): Promise<void> {
  if (!isWebAddress(address)) throw new Error(`Refused to open a non-web address: ${String(address)}`);
  const url = address.trim();
  const shell = getShell();
  if (shell) {
    await shell.opener.openUrl(url);
    return;
  }
  if (typeof window !== "undefined") window.open(url, "_blank", "noopener,noreferrer");
}
