import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { apiKeyStatusRead } from "../../lib/query";
import { checkModelKey, type ModelKeySituation } from "../../lib/ai/modelKey";
import type { CatalogueText } from "../../i18n/liveText";
import type { ApiKeyStatus } from "../../types";

interface ApiKeyStatusView {
  /** The cached status while shown; undefined until read (or when not shown). */
  status: ApiKeyStatus | undefined;
  loading: boolean;
  error: Error | null;
  /** Reads the status afresh: the key may have been saved in another window since it was shown. */
  fetchStatus: () => Promise<ApiKeyStatus>;
}

/**
 * The model key status, for every view. `show: false` reads it only when an action asks
 * (`fetchStatus`), so a view that never shows it does not read it on mount.
 */
export function useApiKeyStatus({ show = true }: { show?: boolean } = {}): ApiKeyStatusView {
  const client = useQueryClient();
  const query = useQuery({ ...apiKeyStatusRead(), enabled: show });
  const fetchStatus = useCallback(() => client.fetchQuery({ ...apiKeyStatusRead(), staleTime: 0 }), [client]);
  return { status: query.data, loading: show && query.isPending, error: query.error, fetchStatus };
}

/**
 * The one check before model work: reads the key status afresh and answers the refusal to show
 * for `situation` when no key is configured, else null.
 */
export function useModelKeyCheck(): (situation: ModelKeySituation) => Promise<CatalogueText | null> {
  const { fetchStatus } = useApiKeyStatus({ show: false });
  return useCallback((situation: ModelKeySituation) => checkModelKey(fetchStatus, situation), [fetchStatus]);
}
