// Reading the stored language-model configuration into the one active provider entry, and
// cleaning the keys and base addresses that users paste.

import type { LlmConfig } from "../../types/llm";
import { DEEPSEEK_DEFAULT_BASE_URL, findProvider } from "./providers";
import { defaultLlmSettingsSource, type LlmSettingsSource } from "./settingsSource";

/** The model names callers ask the factory for; used when the configuration names no model. */
export const MODEL_PURPOSES = {
  analysis: "deepseek-chat",
  chapter: "deepseek-chat",
  polish: "deepseek-chat",
} as const;

export interface ActiveModelConfig {
  providerId: string;
  /** Normalised; may be empty. */
  apiKey: string;
  /** Normalised; empty only for a custom provider without an address. */
  baseUrl: string;
  /** Never empty. */
  model: string;
}

const ZERO_WIDTH = /[\u200B\u200C\u200D\uFEFF]/g;
const SURROUNDING_QUOTES = /^['"`]+|['"`]+$/g;
const KEY_SEPARATORS = /[\s\u3000,，;；]+/;
const NON_PRINTABLE_ASCII = /[^\u0021-\u007E]/g;

/** Keeps the first token of a pasted key, without quotes, labels or invisible characters. */
export function normalizeApiKey(value: unknown): string {
  if (typeof value !== "string") return "";
  let key = value.startsWith("\uFEFF") ? value.slice(1) : value;
  key = key.replace(ZERO_WIDTH, "").trim();
  key = key.replace(SURROUNDING_QUOTES, "");
  key = key.split(KEY_SEPARATORS)[0] ?? "";
  // A label in another script before a quoted key ("密钥：\"sk-…\"") only falls away here, so the
  // quotes it hid from the first pass are taken off once more: keys never hold quotes at their ends.
  return key.replace(NON_PRINTABLE_ASCII, "").replace(SURROUNDING_QUOTES, "");
}

export function isValidApiKey(value: unknown): boolean {
  const key = normalizeApiKey(value);
  return key.length >= 8 && /^[\u0021-\u007E]+$/.test(key);
}

/** Drops trailing slashes and one pasted endpoint suffix, so the provider's paths can be appended. */
export function normalizeBaseUrl(value: unknown): string {
  if (typeof value !== "string") return "";
  let url = value.trim().replace(/\/+$/, "");
  if (url.endsWith("/chat/completions")) url = url.slice(0, -"/chat/completions".length);
  else if (url.endsWith("/messages")) url = url.slice(0, -"/messages".length);
  return url.replace(/\/+$/, "");
}

/**
 * The active provider's stored entry, cleaned; null when the configuration holds none. A provider
 * whose stored address is empty gets its own default address, never another provider's, so a key is
 * only ever sent to the service it was made for; the custom provider has no default and stays empty
 * (model resolution refuses it).
 */
export function configuredModel(config: LlmConfig | undefined): ActiveModelConfig | null {
  const activeId = config?.activeProviderId || "deepseek";
  const entry = config?.providers?.[activeId];
  if (!entry) return null;
  const baseUrl = normalizeBaseUrl(entry.baseUrl) || normalizeBaseUrl(findProvider(activeId).defaultBaseUrl);
  return {
    providerId: activeId,
    apiKey: normalizeApiKey(entry.apiKey),
    baseUrl,
    model: entry.model || MODEL_PURPOSES.analysis,
  };
}

/** The active provider entry; without a stored one, the default service with the stored key. */
export async function readModelConfig(
  source: LlmSettingsSource = defaultLlmSettingsSource(),
): Promise<ActiveModelConfig> {
  let config: LlmConfig | undefined;
  try {
    config = await source.getLlmConfig();
  } catch {
    config = undefined;
  }
  const configured = configuredModel(config);
  if (configured) return configured;
  const key = await source.getApiKey();
  return {
    providerId: "deepseek",
    apiKey: normalizeApiKey(key),
    baseUrl: DEEPSEEK_DEFAULT_BASE_URL,
    model: "deepseek-chat",
  };
}
