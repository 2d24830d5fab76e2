/*
 * Decides which model configuration and key are in force, and keeps the older single key beside
 * the "deepseek" entry. Readers consult the stored configuration first and use the older key to
 * fill a gap. The operations that replace, set or clear apply their changes through the store and
 * finish with one save; a setter that fails returns early, before that save.
 */
#include "services/settings/llm_settings.h"

#include <optional>

#include "core/text.h"

namespace lf {

namespace {

// The two limits differ: a seven-character key is enough for a provider entry, but not as an older
// key or as input to `set_api_key`.
constexpr std::size_t kMinimumProviderKeyLength = 6;
constexpr std::size_t kMinimumLegacyKeyLength = 8;

// The stored configuration; nullopt when absent or unreadable.
std::optional<LlmConfig> stored_llm_config(SettingsStore& store) { return store.llm_config(); }

// The older key when it is stored as a text.
std::optional<std::string> stored_legacy_key(SettingsStore& store) {
  std::optional<Json> value = store.get(kLegacyApiKeyKey);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Null when the active identifier names no entry; callers then turn to the older key. The pointer
// reaches into `config` and must not outlive it.
const LlmProviderConfig* active_provider(const LlmConfig& config) {
  auto found = config.providers.find(config.active_provider_id);
  return found == config.providers.end() ? nullptr : &found->second;
}

// Sanitised keys hold only ASCII, so their byte length is their length in characters.
bool provider_is_configured(const LlmProviderConfig& provider) {
  if (provider.provider_id == kOllamaProviderId) return true;
  // A custom gateway with an address needs no key; one without an address must pass the length
  // test below.
  if (provider.provider_id == kCustomProviderId && !is_blank(provider.base_url)) return true;
  return sanitize_api_key(provider.api_key).size() >= kMinimumProviderKeyLength;
}

LlmProviderConfig& deepseek_entry(LlmConfig& config) {
  // An existing entry is left as it is; the default goes in only when there is none. The returned
  // reference belongs to `config`.
  auto [entry, added] = config.providers.try_emplace(std::string(kDeepSeekProviderId), default_deepseek_provider());
  return entry->second;
}

}  // namespace

Status store_llm_config(SettingsStore& store, const LlmConfig& config) { return store.set_llm_config(config); }

Status store_legacy_api_key(SettingsStore& store, std::string_view key) {
  return store.set(kLegacyApiKeyKey, Json(std::string(key)));
}

LlmConfig effective_llm_config(SettingsStore& store) {
  LlmConfig config = stored_llm_config(store).value_or(default_llm_config());
  if (std::optional<std::string> legacy = stored_legacy_key(store)) {
    std::string key = sanitize_api_key(*legacy);
    if (!key.empty()) {
      LlmProviderConfig& deepseek = deepseek_entry(config);
      // Fills only the copy being returned; the store is not changed, and an entry with a key of
      // its own keeps it.
      if (deepseek.api_key.empty()) deepseek.api_key = std::move(key);
    }
  }
  return config;
}

Status replace_llm_config(SettingsStore& store, const LlmConfig& config) {
  auto deepseek = config.providers.find(std::string(kDeepSeekProviderId));
  if (deepseek == config.providers.end()) {
    // The settings page clears a provider by sending the configuration without its entry. The
    // older key mirrors the DeepSeek entry, so it goes too: a cleared key must not stay in use.
    TRY(store.remove(kLegacyApiKeyKey));
  } else if (!deepseek->second.api_key.empty()) {
    TRY(store_legacy_api_key(store, sanitize_api_key(deepseek->second.api_key)));
  }
  // The entry's key is stored as received, while the mirror above is sanitised; `active_api_key`
  // sanitises whichever it reads.
  TRY(store_llm_config(store, config));
  return store.save();
}

bool api_key_configured(SettingsStore& store) {
  if (std::optional<LlmConfig> config = stored_llm_config(store)) {
    if (const LlmProviderConfig* provider = active_provider(*config); provider && provider_is_configured(*provider)) {
      return true;
    }
  }
  // Also reached when the active provider falls short: a five-character provider key beside an
  // eight-character older key still gives true.
  std::optional<std::string> legacy = stored_legacy_key(store);
  return legacy && sanitize_api_key(*legacy).size() >= kMinimumLegacyKeyLength;
}

std::string active_api_key(SettingsStore& store) {
  if (std::optional<LlmConfig> config = stored_llm_config(store)) {
    if (const LlmProviderConfig* provider = active_provider(*config)) {
      std::string key = sanitize_api_key(provider->api_key);
      if (!key.empty()) return key;
      // Answering here also keeps the older key, which mirrors the DeepSeek one, from being
      // returned for these two providers.
      if (provider->provider_id == kOllamaProviderId || provider->provider_id == kCustomProviderId) {
        return provider->provider_id;
      }
    }
  }
  std::optional<std::string> legacy = stored_legacy_key(store);
  return legacy ? sanitize_api_key(*legacy) : std::string();
}

Result<std::string> accepted_api_key(std::string_view key) {
  std::string sanitized = sanitize_api_key(key);
  // Counted after sanitising: " sk-12345 " leaves eight characters and passes, "sk-1234密钥" leaves
  // seven and is refused.
  if (sanitized.size() < kMinimumLegacyKeyLength) {
    return AppError::invalid_argument("API Key 无效：请粘贴有效的 sk- 密钥，不要包含中文、空格或标签文字。");
  }
  return sanitized;
}

Status set_api_key(SettingsStore& store, std::string_view key) {
  TRY_ASSIGN(std::string sanitized, accepted_api_key(key));
  TRY(store_legacy_api_key(store, sanitized));
  LlmConfig config = stored_llm_config(store).value_or(default_llm_config());
  // The key goes to this entry even when another provider is active, and the active identifier
  // stays unchanged.
  deepseek_entry(config).api_key = sanitized;
  TRY(store_llm_config(store, config));
  return store.save();
}

Status clear_api_key(SettingsStore& store) {
  TRY(store.remove(kLegacyApiKeyKey));
  // Without a stored configuration none is created. Only the active entry loses its key, so a
  // "deepseek" entry keeps its own while another provider is active.
  if (std::optional<LlmConfig> config = stored_llm_config(store)) {
    if (auto active = config->providers.find(config->active_provider_id); active != config->providers.end()) {
      active->second.api_key.clear();
    }
    TRY(store_llm_config(store, *config));
  }
  return store.save();
}

}  // namespace lf
