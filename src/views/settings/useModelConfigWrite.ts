// Writing the model settings: the write goes to the back end, then every answer that depends on it
// (the settings and the key status) is read again through the cache's invalidation keys. The write
// counts as done only once those reads are in, so the panel and the key badge never show the
// settings from before it.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { setLlmConfig } from "../../lib/backendClient";
import { invalidateCommands, MODEL_SETTINGS_COMMANDS } from "../../lib/query";
import type { LlmConfig } from "../../types";

export function useModelConfigWrite() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (config: LlmConfig) => setLlmConfig(config),
    onSuccess: () => invalidateCommands(queryClient, MODEL_SETTINGS_COMMANDS),
  });
}
