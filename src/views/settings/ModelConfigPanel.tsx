import { useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { CustomSelect } from "../../components/CustomSelect";
import { normalizeBaseUrl } from "../../lib/ai/config";
import { listProviderModels, testProviderConnection, type ConnectionTestResult } from "../../lib/ai/probes";
import {
  findProvider,
  LLM_PROVIDERS,
  providerDisplayDescription,
  providerDisplayName,
  providerDisplayPlaceholder,
} from "../../lib/ai/providers";
import { CUSTOM_EXAMPLE_URL, isQwenModel, mentionsQwenPlatform, PROVIDER_SHORTCUTS, QWEN_FALLBACK_MODEL } from "../../lib/ai/providerShortcuts";
import { failureText } from "../../lib/backendClient";
import { llmConfigRead } from "../../lib/query";
import { openInSystemBrowser } from "../../lib/reporting";
import type { LlmConfig } from "../../types";
import { defaultFields, fieldsFor, isProviderConfigured, planClear, planSave, uniqueNonEmpty } from "./modelConfigLogic";
import { useModelConfigWrite } from "./useModelConfigWrite";
import { styles } from "./styles";
import { liveText, showText, type LiveText } from "../../i18n/liveText";

export interface ModelConfigPanelProps {
  onConfigChange?: (configured: boolean) => void;
}

export function ModelConfigPanel({ onConfigChange }: ModelConfigPanelProps) {
  const { t, i18n } = useTranslation();
  const [providerId, setProviderId] = useState("deepseek");
  const [apiKey, setApiKey] = useState("");
  const [baseUrl, setBaseUrl] = useState(findProvider("deepseek").defaultBaseUrl);
  const [model, setModel] = useState(findProvider("deepseek").defaultModel);
  const [options, setOptions] = useState<string[]>(defaultFields(findProvider("deepseek")).options);
  const [typedModel, setTypedModel] = useState("");
  const [showKey, setShowKey] = useState(false);
  const [fetching, setFetching] = useState(false);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<(ConnectionTestResult & { model: string }) | null>(null);
  const [message, setMessage] = useState<LiveText | null>(null);
  const [error, setError] = useState<LiveText | null>(null);

  // The form starts from the settings read when the panel mounts; later reads leave typed fields alone.
  const configQuery = useQuery({ ...llmConfigRead(), refetchOnMount: "always" });
  // Until that read answers, the form takes no input: a key typed before it would be overwritten
  // by the read, and a save would write the one provider over every other's stored settings.
  const [ready, setReady] = useState(false);
  // The stored settings are the cache's: a save or clear counts as done once they were read again.
  const stored = ready ? (configQuery.data ?? null) : null;
  const saveWrite = useModelConfigWrite();
  const clearWrite = useModelConfigWrite();
  const saving = saveWrite.isPending;
  const writing = saving || clearWrite.isPending;

  const provider = findProvider(providerId);
  const name = providerDisplayName(provider, t);
  // Notices keep the provider's name as a catalogue text, so they follow a later language switch.
  const nameText = liveText(`settings.providers.${provider.id}.name`, provider.name);
  const storedEntry = stored?.providers[providerId];
  const configured = isProviderConfigured(providerId, storedEntry);
  const effectiveModel = typedModel.trim() || model;
  const qwenAddress = mentionsQwenPlatform(baseUrl);

  const selectProvider = useCallback((id: string, config: LlmConfig | null) => {
    const descriptor = findProvider(id);
    const fields = fieldsFor(descriptor, config?.providers[id]);
    setProviderId(id);
    setApiKey(fields.apiKey);
    setBaseUrl(fields.baseUrl);
    setModel(fields.model);
    setOptions(fields.options);
    setTypedModel("");
    setTestResult(null);
    setMessage(null);
    setError(null);
  }, []);

  useEffect(() => {
    if (ready || !configQuery.isFetchedAfterMount || configQuery.isFetching) return;
    setReady(true);
    const config = configQuery.data;
    if (configQuery.isError || !config) {
      setError(liveText("settingsPage.loadLlmFail", { err: failureText(configQuery.error, i18n.language) }));
      return;
    }
    selectProvider(config.activeProviderId || "deepseek", config);
  }, [ready, configQuery.isFetchedAfterMount, configQuery.isFetching, configQuery.isError, configQuery.data, configQuery.error, i18n.language, selectProvider]);

  function changeBaseUrl(value: string) {
    setBaseUrl(value);
    if (providerId === "custom" && mentionsQwenPlatform(value) && !isQwenModel(model)) setModel(QWEN_FALLBACK_MODEL);
  }

  async function fetchModels() {
    setFetching(true);
    setError(null);
    setMessage(null);
    try {
      const result = await listProviderModels(baseUrl, apiKey);
      if (result.success && result.models.length > 0) {
        setOptions(uniqueNonEmpty([...result.models, ...provider.presetModels, model]));
        setMessage(result.text ?? liveText("settingsPage.fetchModelsSuccess", { count: result.models.length }));
      } else {
        setError(result.text ?? liveText("settingsPage.fetchModelsFail"));
      }
    } finally {
      setFetching(false);
    }
  }

  async function testConnection() {
    setError(null);
    setMessage(null);
    setTestResult(null);
    const address = normalizeBaseUrl(baseUrl) || provider.defaultBaseUrl;
    if (address === "") return setError(liveText("settingsPage.baseUrlRequired"));
    if (providerId !== "ollama" && providerId !== "custom" && apiKey.trim() === "") {
      return setError(liveText("settingsPage.keyRequiredForTest", { name: nameText }));
    }
    if (effectiveModel.trim() === "") return setError(liveText("settingsPage.modelRequiredForTest"));
    setTesting(true);
    try {
      const model = effectiveModel;
      setTestResult({ ...(await testProviderConnection(address, apiKey, model)), model });
    } finally {
      setTesting(false);
    }
  }

  async function save() {
    if (!ready || writing) return;
    setError(null);
    setMessage(null);
    const plan = planSave(stored, providerId, { apiKey, baseUrl, model, typedModel, options });
    if (plan === "baseUrlRequired") return setError(liveText("settingsPage.baseUrlRequired"));
    try {
      await saveWrite.mutateAsync(plan.config);
      setApiKey(plan.entry.apiKey);
      setBaseUrl(plan.entry.baseUrl);
      setOptions(plan.entry.customModels ?? []);
      setModel(plan.entry.model);
      setTypedModel("");
      onConfigChange?.(plan.configured);
      setMessage(liveText("settingsPage.saveSuccess", { name: nameText }));
    } catch (cause) {
      setError(liveText("settingsPage.saveFail", { err: failureText(cause, i18n.language) }));
    }
  }

  async function clearProvider() {
    if (writing) return;
    setError(null);
    setMessage(null);
    const fields = defaultFields(provider);
    try {
      if (stored) {
        await clearWrite.mutateAsync(planClear(stored, providerId));
      }
      setApiKey(fields.apiKey);
      setBaseUrl(fields.baseUrl);
      setModel(fields.model);
      setOptions(fields.options);
      setTypedModel("");
      setTestResult(null);
      onConfigChange?.(false);
      setMessage(liveText("settingsPage.clearSuccess", { name: nameText }));
    } catch (cause) {
      setError(liveText("settingsPage.saveFail", { err: failureText(cause, i18n.language) }));
    }
  }

  function openConsole() {
    openInSystemBrowser(provider.docsUrl).catch((cause: unknown) => setError(failureText(cause, i18n.language)));
  }

  const testButton = (
    <button type="button" className={styles.secondaryButton} onClick={() => void testConnection()} disabled={testing} data-testid="model-test">
      {testing ? t("settings.modelConfig.testingConnection") : t("settings.modelConfig.testConnection")}
    </button>
  );

  return (
    <fieldset className={`${styles.panel} ${styles.formSet}`} disabled={!ready} aria-busy={!ready} data-testid="model-config-panel">
      <div className={styles.providerGrid} role="list">
        {LLM_PROVIDERS.map((descriptor) => {
          const entry = stored?.providers[descriptor.id];
          const isConfigured = isProviderConfigured(descriptor.id, entry);
          const shownModel = entry?.model || (descriptor.id === "custom" && entry ? t("settingsPage.customModel") : descriptor.defaultModel);
          return (
            <button
              key={descriptor.id}
              type="button"
              role="listitem"
              className={descriptor.id === providerId ? `${styles.providerCard} ${styles.providerCardActive}` : styles.providerCard}
              onClick={() => selectProvider(descriptor.id, stored)}
              data-provider={descriptor.id}
              aria-pressed={descriptor.id === providerId}
            >
              <span className={styles.providerIcon} aria-hidden>{descriptor.icon}</span>
              {isConfigured && <span className={styles.badgeOk}>{t("settings.modelConfig.configured")}</span>}
              <span className={styles.providerName}>{providerDisplayName(descriptor, t)}</span>
              <span className={styles.muted}>{shownModel}</span>
            </button>
          );
        })}
      </div>

      <section className={styles.card} aria-labelledby="model-form-title">
        <header className={styles.cardHeader}>
          <h3 id="model-form-title">{t("settings.modelConfig.configTitle", { provider: name })}</h3>
          <span className={configured ? styles.badgeOk : styles.badgeWarn} data-testid="model-configured-badge">
            {configured ? t("settingsPage.activeBadge") : t("settingsPage.pendingKeyBadge")}
          </span>
          {provider.docsUrl && (
            <button type="button" className={styles.linkButton} onClick={openConsole}>
              {t("settingsPage.getApiKey")}
            </button>
          )}
        </header>
        <p className={styles.muted}>{providerDisplayDescription(provider, t)}</p>

        <label className={styles.field}>
          <span>{t("settings.modelConfig.apiKeyLabel")}</span>
          <span className={styles.inputRow}>
            <input
              type={showKey ? "text" : "password"}
              value={apiKey}
              placeholder={providerDisplayPlaceholder(provider, t)}
              onChange={(event) => setApiKey(event.target.value)}
              autoComplete="off"
              spellCheck={false}
              data-testid="model-api-key"
            />
            {apiKey !== "" && (
              <button type="button" className={styles.secondaryButton} onClick={() => setShowKey((shown) => !shown)}>
                {showKey ? t("settings.modelConfig.hideKey") : t("settings.modelConfig.showKey")}
              </button>
            )}
          </span>
          <small className={styles.muted}>{t("settingsPage.keyNote")}</small>
        </label>

        <label className={styles.field}>
          <span>{t("settings.modelConfig.baseUrlLabel")}</span>
          <span className={styles.inputRow}>
            <input
              type="text"
              value={baseUrl}
              placeholder={providerId === "custom" ? CUSTOM_EXAMPLE_URL : provider.defaultBaseUrl}
              onChange={(event) => changeBaseUrl(event.target.value)}
              spellCheck={false}
              data-testid="model-base-url"
            />
            {provider.defaultBaseUrl !== "" && baseUrl !== provider.defaultBaseUrl && (
              <button type="button" className={styles.secondaryButton} onClick={() => setBaseUrl(provider.defaultBaseUrl)}>
                {t("settingsPage.restoreDefaultUrl")}
              </button>
            )}
          </span>
          <small className={styles.muted}>{t("settingsPage.baseUrlHint")}</small>
        </label>

        {providerId === "qwen" && (
          <div className={styles.chipRow}>
            <span>{t("settingsPage.qwenNodes")}</span>
            {PROVIDER_SHORTCUTS.qwenNodes.map((chip) => (
              <button
                key={chip.baseUrl}
                type="button"
                title={showText(t, chip.title)}
                className={normalizeBaseUrl(baseUrl) === chip.baseUrl ? `${styles.chip} ${styles.chipActive}` : styles.chip}
                onClick={() => setBaseUrl(chip.baseUrl)}
              >
                {showText(t, chip.label)}
              </button>
            ))}
          </div>
        )}

        {providerId === "custom" && (
          <div className={styles.chipRow}>
            <span>{t("settingsPage.customTemplates")}</span>
            {PROVIDER_SHORTCUTS.customTemplates.map((chip) => (
              <button
                key={chip.baseUrl}
                type="button"
                className={styles.chip}
                onClick={() => {
                  setBaseUrl(chip.baseUrl);
                  setModel(chip.model);
                  setOptions((current) => uniqueNonEmpty([...current, chip.model]));
                }}
              >
                {showText(t, chip.label)}
              </button>
            ))}
          </div>
        )}

        <div className={styles.field}>
          <span className={styles.rowHeader}>
            <span>{t("settings.modelConfig.modelLabel")}</span>
          </span>
          <span className={styles.inputRow}>
            <CustomSelect className={styles.modelSelect} value={model} options={options.map((option) => ({ value: option, label: option }))} onChange={setModel} />
            <input
              type="text"
              value={typedModel}
              placeholder={t("settingsPage.typedModelPlaceholder")}
              onChange={(event) => setTypedModel(event.target.value)}
              data-testid="model-typed"
            />
            {testButton}
          </span>
          <span className={styles.inputRow}>
            {provider.supportsFetchModels && (
              <button
                type="button"
                className={styles.secondaryButton}
                disabled={fetching || (apiKey.trim() === "" && providerId !== "ollama")}
                onClick={() => void fetchModels()}
              >
                {fetching ? t("settings.modelConfig.fetchingModels") : t("settingsPage.fetchModels")}
              </button>
            )}
            {options.length > provider.presetModels.length && (
              <button
                type="button"
                className={styles.secondaryButton}
                onClick={() => {
                  setOptions([...provider.presetModels]);
                  setModel(provider.defaultModel);
                  setMessage(liveText("settingsPage.restoredPresets"));
                }}
              >
                {t("settingsPage.restorePresets")}
              </button>
            )}
          </span>
          <small className={styles.muted}>
            {t("settingsPage.targetModel")}
            <code>{effectiveModel}</code>
          </small>
        </div>

        {(providerId === "qwen" || (providerId === "custom" && qwenAddress)) && (
          <div className={styles.chipRow}>
            <span>{t("settingsPage.qwenModels")}</span>
            {PROVIDER_SHORTCUTS.qwenModels.map((chip) => (
              <button key={chip.model} type="button" className={model === chip.model ? `${styles.chip} ${styles.chipActive}` : styles.chip} onClick={() => { setModel(chip.model); setOptions((current) => uniqueNonEmpty([...current, chip.model])); }}>
                {showText(t, chip.label)}
              </button>
            ))}
          </div>
        )}
        {qwenAddress && !isQwenModel(effectiveModel) && (
          <div className={styles.warningBanner}>
            {t("settingsPage.qwenWrongModel", { model: effectiveModel })}
            <button type="button" className={styles.secondaryButton} onClick={() => { setModel(QWEN_FALLBACK_MODEL); setTypedModel(""); }}>
              {t("settingsPage.switchToQwenPlus")}
            </button>
          </div>
        )}

        {testing && <div className={styles.infoBanner}>{t("settingsPage.testingHandshake")}</div>}
        {testResult && (
          <div className={testResult.success ? styles.successBanner : styles.errorBanner} data-testid="model-test-result">
            {testResult.success ? "✅ " : "❌ "}
            {showText(t, testResult.text)}
            {testResult.success && (
              <span className={styles.tags}>
                <span>{name}</span>
                <span>{testResult.model}</span>
                <span>⚡ {testResult.latencyMs ?? 0}ms</span>
                <span>{t("settingsPage.validTag")}</span>
              </span>
            )}
          </div>
        )}
        {message && <div className={styles.successBanner} role="status" data-testid="model-message">{showText(t, message)}</div>}
        {error && <div className={styles.errorBanner} role="alert" data-testid="model-error">{showText(t, error)}</div>}

        <div className={styles.actions}>
          <button type="button" className={styles.primaryButton} onClick={() => void save()} disabled={saving} data-testid="model-save">
            {saving ? t("settings.modelConfig.saving") : t("settingsPage.saveAndEnable")}
          </button>
          {configured && (
            <button type="button" className={styles.dangerButton} onClick={() => void clearProvider()} data-testid="model-clear">
              {t("settingsPage.clearProvider")}
            </button>
          )}
        </div>
      </section>

      <div className={styles.noticeGrid}>
        {(["localSafe", "directConnect", "offline"] as const).map((notice) => (
          <div key={notice} className={styles.notice}>
            <strong>{t(`settings.modelConfig.${notice}Title`)}</strong>
            <p className={styles.muted}>{t(`settings.modelConfig.${notice}Desc`)}</p>
          </div>
        ))}
      </div>
    </fieldset>
  );
}
