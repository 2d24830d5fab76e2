import { afterEach, describe, expect, it, vi } from "vitest";
import { MESSAGE_TABLES } from "../../i18n/catalogue";
import type { LlmConfig, LlmProviderConfig } from "../../types/llm";
import { makeTestShell } from "../../testing/testShell";
import { isValidApiKey, normalizeApiKey, normalizeBaseUrl, readModelConfig, type ActiveModelConfig } from "./config";
import { findProvider, LLM_PROVIDERS, providerDisplayName } from "./providers";
import { chatModelName, invalidKeyMessage, MISSING_BASE_URL_MESSAGE, resolveModel } from "./resolveModel";
import type { LlmSettingsSource } from "./settingsSource";
import { DESKTOP_ONLY_MESSAGE } from "./transport";

describe("normalizeApiKey", () => {
  it.each([
    ["sk-abcdef123456", "sk-abcdef123456"],
    ['  "sk-abcdef123456"  ', "sk-abcdef123456"],
    ["`sk-abcdef123456`", "sk-abcdef123456"],
    ["'sk-abcdef123456'", "sk-abcdef123456"],
    ["sk-abcdef123456 DeepSeek key", "sk-abcdef123456"],
    ["sk-abcdef123456，备用", "sk-abcdef123456"],
    ["sk-abcdef123456;second", "sk-abcdef123456"],
    ["sk-abcdef123456\u3000标签", "sk-abcdef123456"],
    ["\uFEFFsk-abc\u200Bdef\u200C123\u200D456\uFEFF", "sk-abcdef123456"],
    ["密钥：sk-abcdef123456", "sk-abcdef123456"],
    ['密钥："sk-abcdef123456"', "sk-abcdef123456"],
    ["密钥：“sk-abcdef123456”", "sk-abcdef123456"],
    ["", ""],
  ])("%j gives %j", (input, expected) => {
    expect(normalizeApiKey(input)).toBe(expected);
  });

  it.each([undefined, null, 42, {}])("a non-text value %j gives an empty key", (value) => {
    expect(normalizeApiKey(value)).toBe("");
  });
});

describe("isValidApiKey", () => {
  it.each([
    ["sk-12345", true],
    ["sk-1234", false],
    ["  sk-12345  ", true],
    ["", false],
  ])("%j → %s", (key, valid) => {
    expect(isValidApiKey(key)).toBe(valid);
  });
});

describe("normalizeBaseUrl", () => {
  it.each([
    ["https://api.deepseek.com/v1", "https://api.deepseek.com/v1"],
    ["  https://api.deepseek.com/v1///  ", "https://api.deepseek.com/v1"],
    ["https://api.deepseek.com/v1/chat/completions/", "https://api.deepseek.com/v1"],
    ["https://api.anthropic.com/v1/messages", "https://api.anthropic.com/v1"],
    ["https://gw.example/v1/chat/completions/messages", "https://gw.example/v1/chat/completions"],
    ["", ""],
  ])("%j → %j", (input, expected) => {
    expect(normalizeBaseUrl(input)).toBe(expected);
  });
});

describe("provider table", () => {
  it("has eleven providers in display order, custom last", () => {
    expect(LLM_PROVIDERS.map((provider) => provider.id)).toEqual([
      "deepseek", "qwen", "zhipu", "siliconflow", "moonshot", "anthropic", "gemini", "openai", "openrouter", "ollama", "custom",
    ]);
  });

  it.each([["nope"], [""], [undefined]])("an unknown id %j is the custom provider", (id) => {
    expect(findProvider(id).id).toBe("custom");
  });

  it("display names come from the catalogue with the table's text as default", () => {
    const t = (key: string, options: { defaultValue: string }) => `${key}|${options.defaultValue}`;
    expect(providerDisplayName(findProvider("ollama"), t)).toBe("settings.providers.ollama.name|Ollama (本地私有)");
  });

  it("the Chinese catalogue names every provider as the table does", () => {
    const zh = MESSAGE_TABLES["zh-CN"];
    const differing = LLM_PROVIDERS.filter((provider) => zh[`settings.providers.${provider.id}.name`] !== provider.name).map((provider) => provider.id);
    expect(differing).toEqual([]);
  });

  it("every preset list contains its default model and every non-custom provider has a default address", () => {
    for (const provider of LLM_PROVIDERS) {
      expect(provider.presetModels).toContain(provider.defaultModel);
      if (provider.id !== "custom") expect(provider.defaultBaseUrl).toMatch(/^https?:\/\//);
    }
  });
});

function entry(providerId: string, fields: Partial<LlmProviderConfig> = {}): LlmProviderConfig {
  return { providerId, apiKey: "", baseUrl: "", model: "", customModels: [], ...fields };
}

function source(config: LlmConfig | Error, key: string | Error = ""): LlmSettingsSource {
  return {
    getLlmConfig: async () => {
      if (config instanceof Error) throw config;
      return config;
    },
    getApiKey: async () => {
      if (key instanceof Error) throw key;
      return key;
    },
  };
}

describe("readModelConfig", () => {
  const cases: { name: string; config: LlmConfig | Error; key?: string; expected: ActiveModelConfig }[] = [
    {
      name: "the active entry, normalised",
      config: {
        activeProviderId: "moonshot",
        providers: { moonshot: entry("moonshot", { apiKey: ' "sk-moon12345" ', baseUrl: "https://api.moonshot.cn/v1/", model: "moonshot-v1-8k" }) },
      },
      expected: { providerId: "moonshot", apiKey: "sk-moon12345", baseUrl: "https://api.moonshot.cn/v1", model: "moonshot-v1-8k" },
    },
    {
      name: "an empty address takes the provider's own default, never DeepSeek's",
      config: { activeProviderId: "openai", providers: { openai: entry("openai", { apiKey: "sk-openai123" }) } },
      expected: { providerId: "openai", apiKey: "sk-openai123", baseUrl: "https://api.openai.com/v1", model: "deepseek-chat" },
    },
    {
      name: "a custom provider without an address stays without one",
      config: { activeProviderId: "custom", providers: { custom: entry("custom", { model: "local" }) } },
      expected: { providerId: "custom", apiKey: "", baseUrl: "", model: "local" },
    },
    {
      name: "an empty active id means deepseek",
      config: { activeProviderId: "", providers: { deepseek: entry("deepseek", { apiKey: "sk-deep12345" }) } },
      expected: { providerId: "deepseek", apiKey: "sk-deep12345", baseUrl: "https://api.deepseek.com/v1", model: "deepseek-chat" },
    },
    {
      name: "a hand-stored id outside the table is still read under that id",
      config: { activeProviderId: "mygateway", providers: { mygateway: entry("mygateway", { baseUrl: "http://10.0.0.2/v1", model: "m" }) } },
      expected: { providerId: "mygateway", apiKey: "", baseUrl: "http://10.0.0.2/v1", model: "m" },
    },
    {
      name: "a cleared entry falls back to the single key on DeepSeek",
      config: { activeProviderId: "openai", providers: {} },
      key: "sk-legacy123",
      expected: { providerId: "deepseek", apiKey: "sk-legacy123", baseUrl: "https://api.deepseek.com/v1", model: "deepseek-chat" },
    },
    {
      name: "a failing configuration command falls back to the single key",
      config: new Error("Store error: broken"),
      key: "",
      expected: { providerId: "deepseek", apiKey: "", baseUrl: "https://api.deepseek.com/v1", model: "deepseek-chat" },
    },
  ];

  it.each(cases)("$name", async ({ config, key, expected }) => {
    expect(await readModelConfig(source(config, key ?? ""))).toStrictEqual(expected);
  });

  it("fails with the second command's error when both fail", async () => {
    await expect(readModelConfig(source(new Error("first"), new Error("second")))).rejects.toThrow("second");
  });
});

describe("chatModelName", () => {
  const config = (providerId: string, baseUrl: string, model: string): ActiveModelConfig => ({ providerId, apiKey: "k", baseUrl, model });
  it.each([
    [config("deepseek", "https://api.deepseek.com/v1", "deepseek-reasoner"), "deepseek-chat"],
    [config("deepseek", "https://api.deepseek.com/v1", "deepseek-chat"), "deepseek-chat"],
    [config("ollama", "http://127.0.0.1:11434/v1", "deepseek-r1:14b"), "deepseek-r1:14b"],
    [config("openrouter", "https://openrouter.ai/api/v1", "deepseek/deepseek-r1"), "deepseek-chat"],
    [config("openai", "https://api.openai.com/v1", "o1"), "o1"],
  ])("%o asks for %s", (active, expected) => {
    expect(chatModelName(active, "deepseek-chat")).toBe(expected);
  });
});

describe("resolveModel refusals", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("refuses a missing key before any request, naming the provider", async () => {
    const settings = source({ activeProviderId: "deepseek", providers: { deepseek: entry("deepseek") } });
    await expect(resolveModel(settings)).rejects.toThrow(invalidKeyMessage("deepseek"));
    expect(invalidKeyMessage("deepseek")).toBe(
      "大模型 API Key 无效或未配置（当前服务商：deepseek）。请在「系统设置 -> AI 模型配置」中填入有效的密钥。",
    );
  });

  it("refuses a 7-character key for deepseek but not for ollama or custom", async () => {
    vi.stubGlobal("window", { __LANTERNFLY__: makeTestShell(async () => undefined) });
    const sevenChars = "sk-1234";
    await expect(
      resolveModel(source({ activeProviderId: "deepseek", providers: { deepseek: entry("deepseek", { apiKey: sevenChars }) } })),
    ).rejects.toThrow(invalidKeyMessage("deepseek"));
    for (const id of ["ollama", "custom"]) {
      const settings = source({ activeProviderId: id, providers: { [id]: entry(id, { apiKey: sevenChars, baseUrl: "http://127.0.0.1:9/v1" }) } });
      await expect(resolveModel(settings)).resolves.toBeTypeOf("function");
    }
  });

  it("refuses a custom provider without an address", async () => {
    vi.stubGlobal("window", { __LANTERNFLY__: makeTestShell(async () => undefined) });
    const settings = source({ activeProviderId: "custom", providers: { custom: entry("custom", { apiKey: "sk-custom123" }) } });
    await expect(resolveModel(settings)).rejects.toThrow(MISSING_BASE_URL_MESSAGE);
  });

  it("fails with the desktop-only message outside the shell", async () => {
    vi.stubGlobal("window", {});
    const settings = source({ activeProviderId: "deepseek", providers: { deepseek: entry("deepseek", { apiKey: "sk-deep12345" }) } });
    await expect(resolveModel(settings)).rejects.toThrow(DESKTOP_ONLY_MESSAGE);
  });

  it("reads the configuration from the shell's commands by default", async () => {
    const calls: string[] = [];
    vi.stubGlobal("window", {
      __LANTERNFLY__: makeTestShell(async (command) => {
        calls.push(command);
        if (command === "get_llm_config") return { activeProviderId: "", providers: {} };
        return "";
      }),
    });
    await expect(resolveModel()).rejects.toThrow(invalidKeyMessage("deepseek"));
    expect(calls).toEqual(["get_llm_config", "get_api_key"]);
  });

  it("by default, a failed configuration read falls back to the key, whose failure text reaches the caller", async () => {
    vi.stubGlobal("window", {
      __LANTERNFLY__: makeTestShell(async (command) => {
        throw command === "get_llm_config" ? "settings unreadable" : "keyring locked";
      }),
    });
    await expect(readModelConfig()).rejects.toThrow(/^keyring locked$/);
  });

  it("by default, outside the shell no key is configured", async () => {
    vi.stubGlobal("window", {});
    await expect(readModelConfig()).resolves.toMatchObject({ providerId: "deepseek", apiKey: "" });
  });
});

import { isLoopbackBaseUrl, modelRequestsStayLocal } from "./localProvider";

describe("modelRequestsStayLocal", () => {
  it.each([
    ["http://127.0.0.1:11434/v1", true],
    ["http://localhost:1234/v1", true],
    ["http://127.8.0.3/v1", true],
    ["http://[::1]:8080/v1", true],
    ["https://api.deepseek.com/v1", false],
    ["http://192.168.1.20:11434/v1", false],
    ["http://127.0.0.1.example.org/v1", false],
    ["http://localhost.evil.org/v1", false],
    ["", false],
    ["not a url", false],
  ])("%j → %s", (baseUrl, local) => {
    expect(isLoopbackBaseUrl(baseUrl)).toBe(local);
    expect(modelRequestsStayLocal({ baseUrl })).toBe(local);
  });

  it("is false without a configuration", () => {
    expect(modelRequestsStayLocal(undefined)).toBe(false);
  });
});
