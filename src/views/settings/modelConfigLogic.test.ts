import { describe, expect, it } from "vitest";
import { findProvider } from "../../lib/ai/providers";
import type { LlmConfig } from "../../types";
import { fieldsFor, isProviderConfigured, planClear, planSave } from "./modelConfigLogic";

const entry = (over: Partial<LlmConfig["providers"][string]> = {}) => ({
  providerId: "openai",
  apiKey: "",
  baseUrl: "https://api.openai.com/v1",
  model: "gpt-4o",
  customModels: [],
  ...over,
});

describe("fieldsFor", () => {
  it("an empty stored address stays empty instead of the default", () => {
    expect(fieldsFor(findProvider("openai"), entry({ baseUrl: "" })).baseUrl).toBe("");
  });
  it("without an entry the provider's defaults apply, and options are the unique union", () => {
    const fields = fieldsFor(findProvider("deepseek"), undefined);
    expect(fields.baseUrl).toBe("https://api.deepseek.com/v1");
    expect(fields.options).toEqual(["deepseek-chat", "deepseek-v4-pro", "deepseek-reasoner"]);
    const withCustom = fieldsFor(findProvider("deepseek"), entry({ providerId: "deepseek", model: "my-model", customModels: ["deepseek-chat", "x", ""] }));
    expect(withCustom.options).toEqual(["deepseek-chat", "deepseek-v4-pro", "deepseek-reasoner", "x", "my-model"]);
  });
});

describe("isProviderConfigured", () => {
  it.each([
    ["ollama", undefined, true],
    ["custom", entry({ providerId: "custom", baseUrl: " http://gw/v1 " }), true],
    ["custom", entry({ providerId: "custom", baseUrl: "  " }), false],
    ["openai", entry({ apiKey: "  " }), false],
    ["openai", entry({ apiKey: "k" }), true],
    ["openai", undefined, false],
  ] as const)("%s %j → %s", (id, stored, expected) => {
    expect(isProviderConfigured(id, stored)).toBe(expected);
  });
});

describe("planSave", () => {
  const stored: LlmConfig = { activeProviderId: "deepseek", providers: { deepseek: entry({ providerId: "deepseek", apiKey: "sk-old-123456" }) } };

  it("keeps other providers, activates the saved one, stores the typed model and a clean key", () => {
    const plan = planSave(stored, "openai", { apiKey: '  "sk-new-123456"  ', baseUrl: "https://api.openai.com/v1/", model: "gpt-4o", typedModel: " my-model ", options: ["gpt-4o"] });
    expect(plan).not.toBe("baseUrlRequired");
    if (plan === "baseUrlRequired") return;
    expect(plan.config.activeProviderId).toBe("openai");
    expect(Object.keys(plan.config.providers).sort()).toEqual(["deepseek", "openai"]);
    expect(plan.entry).toEqual({ providerId: "openai", apiKey: "sk-new-123456", baseUrl: "https://api.openai.com/v1", model: "my-model", customModels: ["gpt-4o", "my-model"] });
    expect(plan.configured).toBe(true);
  });

  it.each([
    ["sk-123", true],
    ["sk-12", false],
  ])("a key %j marks configured %s", (key, configured) => {
    const plan = planSave(null, "openai", { apiKey: key, baseUrl: "", model: "", typedModel: "", options: [] });
    expect(plan !== "baseUrlRequired" && plan.configured).toBe(configured);
  });

  it("an empty address saves the provider's default, and custom without one is refused", () => {
    const plan = planSave(null, "openai", { apiKey: "", baseUrl: "  ", model: "", typedModel: "", options: [] });
    expect(plan !== "baseUrlRequired" && plan.entry.baseUrl).toBe("https://api.openai.com/v1");
    expect(planSave(null, "custom", { apiKey: "k", baseUrl: "", model: "m", typedModel: "", options: [] })).toBe("baseUrlRequired");
  });
});

describe("planClear", () => {
  it("drops the provider's entry and keeps the active id", () => {
    const stored: LlmConfig = { activeProviderId: "deepseek", providers: { deepseek: entry({ providerId: "deepseek" }), openai: entry() } };
    expect(planClear(stored, "deepseek")).toEqual({ activeProviderId: "deepseek", providers: { openai: entry() } });
  });
});
