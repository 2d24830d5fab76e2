// Why the account service could not be read, as the failure the page words: the state's text and
// the facts beside it (the back end classifies a refused session as a refusal of the account).

import { BackendError, readFailureFacts } from "../backend";
import type { AccountState } from "../../types";

export function connectFailureOf(state: Pick<AccountState, "connectError" | "connectFailure">): BackendError {
  const facts = readFailureFacts(state.connectFailure);
  const refused = facts?.status === 401 || facts?.status === 403;
  return new BackendError(state.connectError ?? "", refused ? "unauthorised" : "other", facts);
}
