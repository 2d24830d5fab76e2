// Vitest's side of the real back end for tests: the shell itself lives in realBackendShell.ts
// (no test-runner imports, so benchmarks can use it too).

import { describe } from "vitest";
import { REAL_BACKEND_AVAILABLE, REAL_BACKEND_SKIP_REASON } from "./realBackendShell";

export * from "./realBackendShell";

/**
 * A describe block for tests that need the real back end. Without the built tool the block is
 * reported as skipped with the reason in its name, never run as a silent pass.
 */
export function describeWithRealBackend(name: string, body: () => void): void {
  // Each test starts the back end's tool once per command, several times over: on a loaded machine
  // that takes far longer than Vitest's default of five seconds.
  if (REAL_BACKEND_AVAILABLE) describe(name, { timeout: 120_000 }, body);
  else describe.skip(`${name} (${REAL_BACKEND_SKIP_REASON})`, body);
}

