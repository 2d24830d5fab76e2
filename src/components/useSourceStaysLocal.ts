import { useQuery } from "@tanstack/react-query";
import { configuredModel } from "../lib/ai/config";
import { modelRequestsStayLocal } from "../lib/ai/localProvider";
import { llmConfigRead } from "../lib/query";

/**
 * Whether the configured model runs on this machine, for the privacy claims of the home page and
 * the project views. Read afresh whenever a view showing a claim mounts; false until known, so a
 * claim is never shown by mistake. Only a stored provider entry can point at this machine: without
 * one the model is the default remote service.
 */
export function useSourceStaysLocal(): boolean {
  const query = useQuery({ ...llmConfigRead(), staleTime: 0, select: (config) => modelRequestsStayLocal(configuredModel(config)) });
  return query.data ?? false;
}
