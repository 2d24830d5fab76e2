// Vitest's side of the real back end for tests: the shell itself lives in realBackendShell.ts
// (no test-runner imports, so benchmarks can use it too).

import { describe } from "vitest";
import { REAL_BACKEND_AVAILABLE, REAL_BACKEND_SKIP_REASON } from "./realBackendShell";

export * from "./realBackendShell";

/**
 * What a test over the real back end may take unless it says otherwise. Every command starts the
 * back-end process afresh and a run makes dozens of them; on a machine shared with builds one
 * test has taken close to 40 s, so the 5 s default would fail for load, never for a fault.
 */
export const REAL_BACKEND_TEST_TIMEOUT = 120_000;

/**
 * A describe block for tests that need the real back end. Without the built tool the block is
 * reported as skipped with the reason in its name, never run as a silent pass.
 */
export function describeWithRealBackend(name: string, body: () => void): void {
  if (REAL_BACKEND_AVAILABLE) describe(name, { timeout: REAL_BACKEND_TEST_TIMEOUT }, body);
  else describe.skip(`${name} (${REAL_BACKEND_SKIP_REASON})`, body);
}

