import { readModelConfig } from "../lib/ai/config";
import { modelRequestsStayLocal } from "../lib/ai/localProvider";
import { useCommandQuery } from "./query";

/**
 * Whether the configured model runs on this machine, for the privacy claims of the home page and
 * the project views. Read afresh whenever a view showing a claim mounts; false until known, so a
 * claim is never shown by mistake.
 */
export function useSourceStaysLocal(): boolean {
  const query = useCommandQuery("get_llm_config", { purpose: "privacy" }, () => readModelConfig(), { staleTime: 0 });
  return modelRequestsStayLocal(query.data);
}
