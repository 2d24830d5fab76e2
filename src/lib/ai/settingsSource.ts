// Where the language-model client reads the stored configuration: the back end's settings
// commands. Kept behind this small interface so tests and other windows can supply their own.

import type { LlmConfig } from "../../types/llm";
import { getShell } from "../shell/shellBridge";

export interface LlmSettingsSource {
  getLlmConfig(): Promise<LlmConfig>;
  getApiKey(): Promise<string>;
}

const NO_SHELL = "Desktop shell is not available";

export function defaultLlmSettingsSource(): LlmSettingsSource {
  return {
    async getLlmConfig() {
      const shell = getShell();
      if (!shell) throw new Error(NO_SHELL);
      return (await shell.invoke("get_llm_config")) as LlmConfig;
    },
    async getApiKey() {
      const shell = getShell();
      if (!shell) return "";
      const key = await shell.invoke("get_api_key");
      return typeof key === "string" ? key : "";
    },
  };
}
