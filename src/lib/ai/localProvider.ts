// Whether model requests stay on this machine. Only then may the interface promise that source
// never leaves it; with any other provider, excerpts of the source go to that provider.

import type { ActiveModelConfig } from "./config";

const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "::1", "[::1]", "0:0:0:0:0:0:0:1"]);

export function isLoopbackBaseUrl(baseUrl: string): boolean {
  let host: string;
  try {
    host = new URL(baseUrl.trim()).hostname.toLowerCase();
  } catch {
    return false;
  }
  if (LOOPBACK_HOSTS.has(host) || host.endsWith(".localhost")) return true;
  return /^127(\.\d{1,3}){3}$/.test(host);
}

/**
 * True when the configured provider answers on this machine: a loopback base address, which is
 * also what the local model server's entry uses by default. A local-server entry pointed at another
 * host sends excerpts over the network like any other provider.
 */
export function modelRequestsStayLocal(config: Pick<ActiveModelConfig, "baseUrl"> | null | undefined): boolean {
  return Boolean(config && isLoopbackBaseUrl(config.baseUrl));
}
