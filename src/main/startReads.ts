// The back-end reads the main window's home page shows: the shelf, the account line, the privacy
// claims and the data-directory reminder. The page's entry asks for them beside its catalogue and
// view, so its first render already shows their answers and the page does not change under the
// user a moment after it appeared. A slow answer holds the first render back only briefly; the
// views then show it when it comes, as they would without this.

import type { QueryClient } from "@tanstack/query-core";
import { accountStateRead, bookListRead, dataDirectoryInfoRead, llmConfigRead, unreadableBooksRead } from "../lib/query";

/** How long the first render waits for the reads at most, beyond what it waits for anyway. */
const START_READS_WAIT_MS = 250;

/**
 * Starts the reads into `client` for a window in `language`; settles once all have answered (or
 * failed), or after `waitMs`.
 */
export function prefetchStartReads(client: QueryClient, language: string, waitMs = START_READS_WAIT_MS): Promise<void> {
  const reads = Promise.allSettled([
    client.prefetchQuery(bookListRead(language)),
    client.prefetchQuery(unreadableBooksRead()),
    client.prefetchQuery(accountStateRead()),
    client.prefetchQuery(dataDirectoryInfoRead()),
    client.prefetchQuery(llmConfigRead()),
  ]);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<void>((done) => (timer = setTimeout(done, waitMs)));
  return Promise.race([reads.then(() => undefined), late]).finally(() => clearTimeout(timer));
}
