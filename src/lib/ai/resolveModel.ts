// Turns the active configuration into a model factory wired to the provider's protocol and to the
// request rewriter. Nothing is cached: a configuration saved in settings applies to the next call.

import { createAnthropic } from "@ai-sdk/anthropic";
import { createOpenAI } from "@ai-sdk/openai";
import type { LanguageModel } from "ai";
import { isValidApiKey, MODEL_PURPOSES, readModelConfig, type ActiveModelConfig } from "./config";
import { ANTHROPIC_DEFAULT_BASE_URL } from "./providers";
import type { LlmSettingsSource } from "./settingsSource";
import { createLlmFetch, isDeepSeekBound } from "./transport";
import { invalidKeyMessage } from "./modelKey";

export { invalidKeyMessage } from "./modelKey";

export type ModelFactory = (purposeModel: string) => LanguageModel;

export const MISSING_BASE_URL_MESSAGE = "请先填写 API 接口地址 (Base URL)";

const KEYLESS_PROVIDERS = new Set(["ollama", "custom"]);

function isDeepSeekReasoner(model: string): boolean {
  const name = model.toLowerCase();
  return name.includes("reasoner") || name.includes("-r1") || name.includes("deepseek-r1");
}

/** The model name the factory asks the provider for, for one purpose. */
export function chatModelName(config: ActiveModelConfig, purposeModel: string): string {
  const model = config.model || purposeModel || "deepseek-chat";
  if (
    purposeModel === MODEL_PURPOSES.analysis &&
    isDeepSeekBound(config.baseUrl, model) &&
    isDeepSeekReasoner(model)
  ) {
    return "deepseek-chat";
  }
  return model;
}

export async function resolveModel(source?: LlmSettingsSource): Promise<ModelFactory> {
  const config = await readModelConfig(source);
  if (!KEYLESS_PROVIDERS.has(config.providerId) && !isValidApiKey(config.apiKey)) {
    throw new Error(invalidKeyMessage(config.providerId));
  }
  // A provider without an address (the custom entry) never falls back to another provider's host.
  if (!config.baseUrl) throw new Error(MISSING_BASE_URL_MESSAGE);
  const fetch = createLlmFetch();

  if (config.providerId === "anthropic") {
    const anthropic = createAnthropic({
      apiKey: config.apiKey,
      baseURL: config.baseUrl || ANTHROPIC_DEFAULT_BASE_URL,
      fetch,
    });
    return (purposeModel) => anthropic(config.model || purposeModel || "claude-3-7-sonnet-20250219");
  }

  const apiKey = config.apiKey || (config.providerId === "custom" ? "custom-no-key" : "ollama");
  const openai = createOpenAI({ apiKey, baseURL: config.baseUrl, fetch });
  return (purposeModel) => openai.chat(chatModelName(config, purposeModel));
}
