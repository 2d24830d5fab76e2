// The model panel through the real back end: keys go to the Secret Service, never to a file.

import { execFile } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { deferred } from "../../testing/deferred";
import { i18next } from "../../i18n";
import { withInterfaceLanguage } from "../../testing/interfaceLanguage";
import { getApiKey, getApiKeyStatus, getLlmConfig } from "../../lib/backendClient";
import { describeWithRealBackend, installRealBackend, type RealBackend } from "../../testing/realBackend";
import { QueryProvider } from "../../components/query";
import { useApiKeyStatus } from "../../components";
import { startModelServer } from "../../testing/modelServer.mjs";
import { ModelConfigPanel } from "./ModelConfigPanel";

const run = promisify(execFile);
const KEY = "sk-lanternfly-test-0123456789abcdef";

// The form takes input once the stored settings are read.
async function formReady(view: ReturnType<typeof render>) {
  const form = (await view.findByTestId("model-config-panel", {}, { timeout: 20_000 })) as HTMLFieldSetElement;
  await waitFor(() => expect(form.disabled).toBe(false), { timeout: 20_000 });
}

describeWithRealBackend("model configuration through the real back end", () => {
  let backend: RealBackend;

  withInterfaceLanguage("zh-CN");
  beforeEach(async () => {
    backend = await installRealBackend();
  });
  afterEach(async () => {
    cleanup();
    await backend.cleanup();
    await i18next.changeLanguage("zh-CN");
  });

  it("a pasted key with junk around it is saved clean to the keyring only; clearing DeepSeek removes it and the older key", async () => {
    const configured: boolean[] = [];
    const view = render(<ModelConfigPanel onConfigChange={(value) => configured.push(value)} />, { wrapper: QueryProvider });
    await formReady(view);
    expect(view.getByTestId("model-configured-badge").textContent).toBe("⚠️ 待配置密钥");
    fireEvent.change(view.getByTestId("model-api-key"), { target: { value: `\u200B  ${KEY}  DeepSeek 主账号\n` } });
    fireEvent.click(view.getByTestId("model-save"));
    await waitFor(() => expect(view.getByTestId("model-message").textContent).toContain("已成功保存并启用"), { timeout: 20_000 });
    expect(configured).toEqual([true]);

    expect((await getLlmConfig()).providers.deepseek?.apiKey).toBe(KEY);
    expect(await getApiKey()).toBe(KEY);
    expect(await getApiKeyStatus()).toEqual({ configured: true });
    const settingsFile = join(backend.configHome, "com.lanternfly.app", "settings.json");
    expect(existsSync(settingsFile)).toBe(true);
    expect(readFileSync(settingsFile, "utf8")).not.toContain(KEY);
    const found = await run("secret-tool", ["search", "--all", "service", "com.lanternfly.app"], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: backend.env.DBUS_SESSION_BUS_ADDRESS } }).catch((error: { stdout?: string; stderr?: string }) => ({ stdout: error.stdout ?? "", stderr: error.stderr ?? "" }));
    expect(`${found.stdout}${found.stderr}`).toContain(KEY);

    fireEvent.click(view.getByTestId("model-clear"));
    await waitFor(() => expect(view.getByTestId("model-message").textContent).toContain("已清除"), { timeout: 20_000 });
    expect(configured).toEqual([true, false]);
    expect(await getApiKey()).toBe("");
    expect(await getApiKeyStatus()).toEqual({ configured: false });
    expect((await getLlmConfig()).providers.deepseek?.apiKey ?? "").toBe("");
    expect((view.getByTestId("model-api-key") as HTMLInputElement).value).toBe("");
  }, 90_000);

  it.each([
    ["deepseek", "已成功保存并启用「DeepSeek (深度求索)」模型配置！", 'Saved and now using the "DeepSeek" model settings!'],
    ["custom", "已成功保存并启用「自定义 (OpenAI 兼容)」模型配置！", 'Saved and now using the "Custom" model settings!'],
  ])("the saved notice for %s, provider name included, follows a change of interface language", async (providerId, chinese, english) => {
    const view = render(<ModelConfigPanel />, { wrapper: QueryProvider });
    await formReady(view);
    fireEvent.click(view.container.querySelector(`[data-provider=${providerId}]`)!);
    if (providerId === "custom") fireEvent.change(view.getByTestId("model-base-url"), { target: { value: "http://127.0.0.1:9/v1" } });
    fireEvent.change(view.getByTestId("model-api-key"), { target: { value: KEY } });
    fireEvent.click(view.getByTestId("model-save"));
    await waitFor(() => expect(view.getByTestId("model-message").textContent).toBe(chinese), { timeout: 20_000 });

    await act(() => i18next.changeLanguage("en-US"));
    expect(view.getByTestId("model-message").textContent).toBe(english);
    await act(() => i18next.changeLanguage("de-DE"));
    const germanName = i18next.t(`settings.providers.${providerId}.name`);
    expect(view.getByTestId("model-message").textContent).toBe(i18next.t("settingsPage.saveSuccess", { name: germanName }));
    expect(view.getByTestId("model-message").textContent).not.toMatch(/[\u4e00-\u9fff]|Saved/);
  }, 60_000);

  it("in English, the custom provider's one test button answers in English", async () => {
    const server = await startModelServer();
    try {
      await act(() => i18next.changeLanguage("en-US"));
      const view = render(<ModelConfigPanel />, { wrapper: QueryProvider });
      await formReady(view);
      fireEvent.click(view.container.querySelector("[data-provider=custom]")!);
      fireEvent.change(view.getByTestId("model-base-url"), { target: { value: `${server.origin}/v1` } });
      fireEvent.change(view.getByTestId("model-typed"), { target: { value: "standin-model" } });
      const buttons = view.getAllByTestId("model-test");
      expect(buttons.map((button) => button.textContent)).toEqual(["Test Connection"]);
      fireEvent.click(buttons[0]!);
      const card = await view.findByTestId("model-test-result", {}, { timeout: 20_000 });
      expect(card.textContent).toMatch(/^✅ Verified! Model "standin-model" responded normally \(\d+ ms latency\); the API key and quota are valid\./);
      expect(card.textContent).toContain("Custom");
      expect(card.textContent).not.toMatch(/[\u4e00-\u9fff]/);
      expect(server.requests.at(-1)?.body).toMatchObject({ model: "standin-model" });
    } finally {
      await server.close();
    }
  }, 60_000);

  it("holds the form until the stored settings are read, so a save keeps every other provider's settings", async () => {
    await backend.useModel("http://127.0.0.1:9/v1", "kept-model");
    const read = deferred<void>();
    const invoke = backend.shell.invoke;
    backend.shell.invoke = async (command, args) => {
      if (command === "get_llm_config") await read.promise;
      return invoke(command, args);
    };
    const view = render(<ModelConfigPanel />, { wrapper: QueryProvider });
    const form = (await view.findByTestId("model-config-panel")) as HTMLFieldSetElement;
    expect(form.disabled).toBe(true);
    expect(view.getByTestId("model-api-key").matches(":disabled")).toBe(true);
    fireEvent.click(view.getByTestId("model-save"));
    expect(backend.calls.map((call) => call.command)).not.toContain("set_llm_config");

    read.resolve();
    await formReady(view);
    fireEvent.click(view.container.querySelector("[data-provider=deepseek]")!);
    fireEvent.change(view.getByTestId("model-api-key"), { target: { value: KEY } });
    fireEvent.click(view.getByTestId("model-save"));
    await waitFor(() => expect(view.getByTestId("model-message").textContent).toContain("已成功保存并启用"), { timeout: 20_000 });
    const saved = await getLlmConfig();
    expect(saved.activeProviderId).toBe("deepseek");
    expect(saved.providers.custom).toMatchObject({ baseUrl: "http://127.0.0.1:9/v1", model: "kept-model" });
  }, 60_000);

  it("a save counts once the window's cache holds it: the next save keeps it, and the key status shown elsewhere follows", async () => {
    function KeyStatus() {
      const { status } = useApiKeyStatus();
      return <span data-testid="key-status">{status === undefined ? "" : String(status.configured)}</span>;
    }
    const view = render(<><ModelConfigPanel /><KeyStatus /></>, { wrapper: QueryProvider });
    await formReady(view);
    await waitFor(() => expect(view.getByTestId("key-status").textContent).toBe("false"), { timeout: 20_000 });
    fireEvent.change(view.getByTestId("model-api-key"), { target: { value: KEY } });
    fireEvent.click(view.getByTestId("model-save"));
    await waitFor(() => expect(view.getByTestId("model-message").textContent).toContain("已成功保存并启用"), { timeout: 20_000 });
    expect(view.getByTestId("key-status").textContent).toBe("true");
    expect(view.container.querySelector("[data-provider=deepseek]")!.textContent).toContain("已配置");

    // Straight after the first save, from the settings the panel now holds.
    fireEvent.click(view.container.querySelector("[data-provider=openai]")!);
    fireEvent.change(view.getByTestId("model-api-key"), { target: { value: `${KEY}-openai` } });
    fireEvent.click(view.getByTestId("model-save"));
    await waitFor(() => expect(view.getByTestId("model-message").textContent).toContain("已成功保存并启用"), { timeout: 20_000 });
    const saved = await getLlmConfig();
    expect(saved.activeProviderId).toBe("openai");
    expect(saved.providers.deepseek?.apiKey).toBe(KEY);
    expect(saved.providers.openai?.apiKey).toBe(`${KEY}-openai`);
    expect(backend.calls.filter((call) => call.command === "set_llm_config")).toHaveLength(2);
  }, 60_000);
});
