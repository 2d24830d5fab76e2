// The development account service accepts a fixed test code. It exists only in development
// builds (release builds compile it out) and is only ever sent to a local service that reports
// development mode, never to a public one.

import type { AccountState } from "../../types";
import { isLocalAccountService } from "../reporting/addresses";

export const DEV_TEST_CODE: string | null = import.meta.env.DEV ? "246810" : null;

export function devCodeAllowed(state: Pick<AccountState, "apiBase" | "devMode"> | null, testCode = DEV_TEST_CODE): boolean {
  return testCode !== null && state !== null && state.devMode === true && isLocalAccountService(state.apiBase);
}
