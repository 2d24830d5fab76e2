// The model panel's quick fills for particular providers, in one table: Qwen's official nodes, the
// templates offered for a custom address, and Qwen's recommended models. Labels are catalogue
// entries (or a product name that reads the same in every language), translated where shown.

import { liveText, type LiveText } from "../text/liveText";
import { QWEN_PAYG_HOST } from "./providers";

export const QWEN_PATH = "/compatible-mode/v1";
export const QWEN_CLASSIC_HOST = "dashscope-intl.aliyuncs.com";
export const QWEN_TOKEN_PLAN_HOST = "token-plan.cn-beijing.maas.aliyuncs.com";
export const QWEN_PAYG_URL = `https://${QWEN_PAYG_HOST}${QWEN_PATH}`;
export const QWEN_CLASSIC_URL = `https://${QWEN_CLASSIC_HOST}${QWEN_PATH}`;
export const QWEN_TOKEN_PLAN_URL = `https://${QWEN_TOKEN_PLAN_HOST}${QWEN_PATH}`;
/** The placeholder of the custom provider's address field. */
export const CUSTOM_EXAMPLE_URL = QWEN_PAYG_URL;
/** The model a Qwen address is switched to when the chosen model is not one of Qwen's. */
export const QWEN_FALLBACK_MODEL = "qwen-plus";

export interface AddressShortcut {
  label: LiveText;
  title?: LiveText;
  baseUrl: string;
  /** The model the shortcut also selects, if any. */
  model?: string;
}

export interface ModelShortcut {
  label: LiveText;
  model: string;
}

export const PROVIDER_SHORTCUTS = {
  /** Qwen's official nodes, offered for the `qwen` provider. */
  qwenNodes: [
    {
      label: liveText("settingsPage.qwenNodePayg", { host: QWEN_PAYG_HOST }),
      title: liveText("settingsPage.qwenNodePaygTitle"),
      baseUrl: QWEN_PAYG_URL,
    },
    {
      label: liveText("settingsPage.qwenNodeClassic", { host: QWEN_CLASSIC_HOST }),
      title: liveText("settingsPage.qwenNodeClassicTitle"),
      baseUrl: QWEN_CLASSIC_URL,
    },
    { label: liveText("settingsPage.qwenNodeTokenPlan"), title: liveText("settingsPage.qwenNodeTokenPlanTitle"), baseUrl: QWEN_TOKEN_PLAN_URL },
  ],
  /** Common OpenAI-compatible services, offered for the `custom` provider. */
  customTemplates: [
    { label: liveText("settingsPage.templateQwen"), baseUrl: QWEN_PAYG_URL, model: QWEN_FALLBACK_MODEL },
    { label: liveText("settingsPage.templateOllama"), baseUrl: "http://127.0.0.1:11434/v1", model: "deepseek-r1:14b" },
    { label: "LM Studio", baseUrl: "http://127.0.0.1:1234/v1", model: "local-model" },
  ],
  /** Qwen's recommended models, offered for `qwen` and for a custom address on Qwen's platform. */
  qwenModels: [
    { label: liveText("settingsPage.qwenChipPlus"), model: QWEN_FALLBACK_MODEL },
    { label: liveText("settingsPage.qwenChipCoder"), model: "qwen2.5-coder-32b-instruct" },
    { label: liveText("settingsPage.qwenChipMax"), model: "qwen-max" },
    { label: liveText("settingsPage.qwenChipTurbo"), model: "qwen-turbo" },
    { label: liveText("settingsPage.qwenChipQwq"), model: "qwq-32b" },
  ],
} as const satisfies Record<string, readonly AddressShortcut[] | readonly ModelShortcut[]>;

/** Whether an address points at Alibaba's Qwen platform, which serves only Qwen's own models. */
export function mentionsQwenPlatform(baseUrl: string): boolean {
  const lower = baseUrl.toLowerCase();
  return ["qianwen", "dashscope", "aliyun"].some((word) => lower.includes(word));
}

/** Whether a model name is one of Qwen's. */
export function isQwenModel(model: string): boolean {
  return model.toLowerCase().includes("qwen");
}
