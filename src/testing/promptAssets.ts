// The page fetches its prompt templates from its own origin ("/prompts/v1/<name>.md"); in Node
// tests there is no origin, so those requests are answered from the repository's public folder
// and every other request goes out through the real fetch.

import { readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const PUBLIC_FOLDER = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "public");

/** Installs the page-asset fetch; returns the function that restores the previous fetch. */
export function servePageAssets(publicFolder: string = PUBLIC_FOLDER): () => void {
  const previous = globalThis.fetch;
  globalThis.fetch = (async (input: string | URL | Request, init?: RequestInit) => {
    const address = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (address.startsWith("/prompts/")) {
      const file = join(publicFolder, address.slice(1));
      if (!file.startsWith(`${publicFolder}/`)) return new Response("not found", { status: 404 });
      try {
        return new Response(await readFile(file, "utf8"), { headers: { "Content-Type": "text/markdown" } });
      } catch {
        return new Response("not found", { status: 404 });
      }
    }
    return previous(input, init);
  }) as typeof fetch;
  return () => {
    globalThis.fetch = previous;
  };
}
