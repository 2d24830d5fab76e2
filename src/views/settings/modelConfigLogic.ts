// The model panel's rules without React: what the fields show for a provider, which model names are
// offered, when a provider counts as configured, and the entry a save writes.

import { normalizeApiKey, normalizeBaseUrl } from "../../lib/ai/config";
import { findProvider, type LlmProviderDescriptor } from "../../lib/ai/providers";
import type { LlmConfig, LlmProviderConfig } from "../../types";

export interface PanelFields {
  apiKey: string;
  baseUrl: string;
  model: string;
  options: string[];
}

export function uniqueNonEmpty(names: readonly (string | undefined | null)[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const name of names) {
    const value = (name ?? "").trim();
    if (value === "" || seen.has(value)) continue;
    seen.add(value);
    out.push(value);
  }
  return out;
}

/** The fields for a provider from its stored entry (an empty stored address stays empty). */
export function fieldsFor(provider: LlmProviderDescriptor, entry: LlmProviderConfig | undefined): PanelFields {
  const model = entry?.model && entry.model.trim() !== "" ? entry.model : provider.defaultModel;
  return {
    apiKey: entry?.apiKey ?? "",
    baseUrl: entry && typeof entry.baseUrl === "string" ? entry.baseUrl : provider.defaultBaseUrl,
    model,
    options: uniqueNonEmpty([...provider.presetModels, ...(entry?.customModels ?? []), model]),
  };
}

export function defaultFields(provider: LlmProviderDescriptor): PanelFields {
  return {
    apiKey: "",
    baseUrl: provider.defaultBaseUrl,
    model: provider.defaultModel,
    options: uniqueNonEmpty([...provider.presetModels, provider.defaultModel]),
  };
}

/** Judged from the stored entry, not from the fields being edited. */
export function isProviderConfigured(providerId: string, entry: LlmProviderConfig | undefined): boolean {
  if (providerId === "ollama") return true;
  if (!entry) return false;
  if (providerId === "custom" && (entry.baseUrl ?? "").trim() !== "") return true;
  return (entry.apiKey ?? "").trim() !== "";
}

export type SaveRefusal = "baseUrlRequired";

interface SavePlan {
  config: LlmConfig;
  entry: LlmProviderConfig;
  configured: boolean;
}

export function planSave(
  stored: LlmConfig | null,
  providerId: string,
  fields: { apiKey: string; baseUrl: string; model: string; typedModel: string; options: string[] },
): SavePlan | SaveRefusal {
  const provider = findProvider(providerId);
  const typed = fields.typedModel.trim();
  const model = typed || fields.model.trim() || provider.defaultModel;
  const baseUrl = normalizeBaseUrl(fields.baseUrl) || provider.defaultBaseUrl;
  if (baseUrl === "") return "baseUrlRequired";
  // Pasted keys often carry quotes, labels or a second key; only the key itself is stored.
  const apiKey = normalizeApiKey(fields.apiKey);
  const entry: LlmProviderConfig = {
    providerId,
    apiKey,
    baseUrl,
    model,
    customModels: uniqueNonEmpty([...fields.options, typed]),
  };
  const config: LlmConfig = {
    activeProviderId: providerId,
    providers: { ...(stored?.providers ?? {}), [providerId]: entry },
  };
  const configured = providerId === "ollama" || (providerId === "custom" && baseUrl !== "") || apiKey.length >= 6;
  return { config, entry, configured };
}

/** The stored configuration without this provider's entry; the active provider stays as it was. */
export function planClear(stored: LlmConfig, providerId: string): LlmConfig {
  const providers = { ...stored.providers };
  delete providers[providerId];
  return { activeProviderId: stored.activeProviderId, providers };
}
