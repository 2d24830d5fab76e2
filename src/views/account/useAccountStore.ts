// The account panel's store bound to this window: the account comes from the query cache, a change
// rereads it there and tells the other windows, questions go to the native dialog and GitHub
// sign-in runs in the system browser.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { createAccountStore, startGithubSignIn, type AccountSnapshot, type AccountStore } from "../../lib/account";
import { accountApplySessionTokens } from "../../lib/backendClient";
import { accountStateRead } from "../../lib/query";
import { openInSystemBrowser } from "../../lib/reporting";
import { confirmAction } from "../../lib/shell/dialogs";
import { getShell } from "../../lib/shell/shellBridge";
import { broadcastAccountChanged } from "../../lib/windows";
import { showText } from "../../i18n/liveText";
import type { AccountState } from "../../types";

export interface AccountStoreView {
  /** The account as last read; null until the first read answers. */
  state: AccountState | null;
  snapshot: AccountSnapshot;
  store: AccountStore;
}

export function useAccountStore(): AccountStoreView {
  const { i18n } = useTranslation();
  const queryClient = useQueryClient();
  // Read afresh whenever the panel opens; other windows' changes reach it through the cache.
  const accountQuery = useQuery({ ...accountStateRead(), refetchOnMount: "always" });
  const [store] = useState(() =>
    createAccountStore({
      language: i18n.language,
      currentState: () => queryClient.getQueryData<AccountState>(accountStateRead().queryKey) ?? null,
      readState: () => queryClient.fetchQuery({ ...accountStateRead(), staleTime: 0 }),
      broadcastAccountChanged: () => void broadcastAccountChanged(),
      confirm: (question) => confirmAction(showText(i18n.t.bind(i18n), question)),
      startGithub: (apiBase) => {
        const shell = getShell();
        return startGithubSignIn({
          apiBase,
          fetch: (input, init) => (shell ? shell.http.fetch(input, init) : globalThis.fetch(input, init)),
          openUrl: openInSystemBrowser,
          applyTokens: accountApplySessionTokens,
          now: () => Date.now(),
          sleep: (ms) => new Promise((resolve) => window.setTimeout(resolve, ms)),
        });
      },
    }),
  );
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);

  // Only a failed first read is shown; a failed reread after an action keeps the last state quietly.
  const firstReadFailure = accountQuery.data ? null : accountQuery.error;
  useEffect(() => {
    if (firstReadFailure) store.showReadFailure(firstReadFailure);
  }, [firstReadFailure, store]);
  useEffect(() => store.languageChanged(i18n.language), [i18n.language, store]);
  useEffect(() => () => store.dispose(), [store]);
  return { state: accountQuery.data ?? null, snapshot, store };
}
