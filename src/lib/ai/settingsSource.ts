// Where the language-model client reads the stored configuration: the back end's settings
// commands, through backendClient like every other caller. Kept behind this small interface so
// tests and other windows can supply their own.

import type { LlmConfig } from "../../types/llm";
import { getApiKey, getLlmConfig } from "../backendClient";

export interface LlmSettingsSource {
  getLlmConfig(): Promise<LlmConfig>;
  getApiKey(): Promise<string>;
}

export function defaultLlmSettingsSource(): LlmSettingsSource {
  return {
    getLlmConfig,
    async getApiKey() {
      // The older single key; anything but text (the browser stand-in's empty answer) means none.
      const key: unknown = await getApiKey();
      return typeof key === "string" ? key : "";
    },
  };
}
