import { describe, expect, it } from "vitest";
import { findProvider } from "./providers";
import { isQwenModel, mentionsQwenPlatform, PROVIDER_SHORTCUTS, QWEN_PATH } from "./providerShortcuts";

describe("provider shortcuts", () => {
  it.each([
    ["https://dashscope.aliyuncs.com/compatible-mode/v1", true],
    ["https://QIANWEN.example.invalid/v1", true],
    ["https://proxy.aliyun-relay.invalid/v1", true],
    ["https://api.deepseek.com/v1", false],
    ["", false],
  ])("%s is on Qwen's platform: %s", (address, expected) => {
    expect(mentionsQwenPlatform(address)).toBe(expected);
  });

  it.each([
    ["qwen-plus", true],
    ["Qwen2.5-Coder-32B-Instruct", true],
    ["deepseek-chat", false],
  ])("%s is a Qwen model: %s", (model, expected) => {
    expect(isQwenModel(model)).toBe(expected);
  });

  it("the Qwen nodes start at the provider's default, all end in the compatible path, and the last is the token plan", () => {
    const nodes = PROVIDER_SHORTCUTS.qwenNodes.map((chip) => chip.baseUrl);
    expect(nodes[0]).toBe(findProvider("qwen").defaultBaseUrl);
    expect(nodes.every((address) => address.endsWith(QWEN_PATH))).toBe(true);
    expect(new Set(nodes).size).toBe(nodes.length);
    expect(nodes[2]).toContain("token-plan");
  });

  it("every Qwen model chip names a model the Qwen provider offers", () => {
    const presets = findProvider("qwen").presetModels;
    for (const { model } of PROVIDER_SHORTCUTS.qwenModels) {
      expect(presets).toContain(model);
    }
  });
});
