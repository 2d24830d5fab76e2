// Asks the account service whether a newer client exists. Every failure counts as "no update".

import type { AccountState } from "../../types";
import { APP_VERSION, LOCAL_DEV_API_BASE, PUBLIC_ACCOUNT_API_BASE, WEBSITE_URL, isWebAddress } from "./addresses";

export interface AppUpdateStatus {
  hasUpdate: boolean;
  isForce: boolean;
  version?: string;
  minVersion?: string;
  releaseNotes?: string;
  downloadUrl?: string;
  pubDate?: string;
}

/** True when `candidate` is a later version than `current` ("v" prefix optional, missing parts 0). */
export function isNewerVersion(candidate: string, current: string): boolean {
  const parts = (version: string) =>
    String(version ?? "")
      .replace(/^v/, "")
      .split(".")
      .filter((part) => /^\d/.test(part))
      .map((part) => Number.parseInt(part, 10));
  const a = parts(candidate);
  const b = parts(current);
  for (let index = 0; index < Math.max(a.length, b.length); index += 1) {
    const left = a[index] ?? 0;
    const right = b[index] ?? 0;
    if (left !== right) return left > right;
  }
  return false;
}

interface UpdateCheckDeps {
  getState(): Promise<AccountState>;
  fetch(input: string, init?: RequestInit): Promise<Response>;
  /** The page's host name, for the development fallback. */
  pageHostname(): string;
}

const NO_UPDATE: AppUpdateStatus = { hasUpdate: false, isForce: false };

function optionalText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export async function checkAppUpdateWith(deps: UpdateCheckDeps, currentVersion = APP_VERSION): Promise<AppUpdateStatus> {
  try {
    let state: AccountState | null = null;
    try {
      state = await deps.getState();
    } catch {
      state = null;
    }
    const base =
      (state && typeof state.apiBase === "string" && state.apiBase.trim() !== "" ? state.apiBase.trim() : null) ??
      (deps.pageHostname() === "localhost" ? LOCAL_DEV_API_BASE : PUBLIC_ACCOUNT_API_BASE);
    const response = await deps.fetch(`${base.replace(/\/+$/, "")}/v1/updater/latest`, {
      method: "GET",
      headers: { Accept: "application/json" },
    });
    if (!response.ok) return { ...NO_UPDATE };
    const info = (await response.json()) as Record<string, unknown> | null;
    const version = info && (typeof info.version === "string" || typeof info.version === "number") ? String(info.version) : "";
    if (!info || version === "") return { ...NO_UPDATE };
    return {
      hasUpdate: isNewerVersion(version, currentVersion),
      isForce: info.is_force === true,
      version,
      minVersion: optionalText(info.min_version),
      releaseNotes: optionalText(info.notes),
      downloadUrl: optionalText(info.download_url),
      pubDate: optionalText(info.pub_date),
    };
  } catch {
    return { ...NO_UPDATE };
  }
}

/**
 * Where "download" leads: the service's download address when it is a web address, else the
 * website's downloads page (which offers the right package for the platform).
 */
export function updateDownloadAddress(status: Pick<AppUpdateStatus, "downloadUrl">): string {
  return isWebAddress(status.downloadUrl) ? status.downloadUrl.trim() : `${WEBSITE_URL}/downloads/`;
}
