// Writing the model settings. The back end announces the write and the cache's invalidation reads
// the settings and the key status again; the write counts as done only once those reads are in, so
// the panel and the key badge never show the settings from before it.

import { useMutation } from "@tanstack/react-query";
import { setLlmConfig } from "../../lib/backendClient";
import { writeAndReread } from "../../lib/query";
import type { LlmConfig } from "../../types";

export function useModelConfigWrite() {
  return useMutation({
    mutationFn: (config: LlmConfig) => writeAndReread("set_llm_config", () => setLlmConfig(config)),
  });
}
