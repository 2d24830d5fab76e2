#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "services/settings/llm_config.h"
#include "services/settings/settings_store.h"

namespace lf {

// The language-model configuration and API key as the settings page and the model client see them.
// The store keeps `llm_config` and, beside it, the older single key `deepseek_api_key`, which is
// maintained as a mirror of the "deepseek" provider's key and read as a fallback.

// Typed setters; neither saves.
Status store_llm_config(SettingsStore& store, const LlmConfig& config);
Status store_legacy_api_key(SettingsStore& store, std::string_view key);

// The stored configuration (or the default one) with the older key filled into the "deepseek"
// entry when that entry has none.
LlmConfig effective_llm_config(SettingsStore& store);

// Stores the configuration as received and mirrors a non-empty "deepseek" key; a configuration
// without a "deepseek" entry removes the older key. Saves.
Status replace_llm_config(SettingsStore& store, const LlmConfig& config);

// Whether the active provider can be used: a local server, a custom gateway with an address, a key
// of six characters or more; else an older key of eight characters or more.
bool api_key_configured(SettingsStore& store);

// The active provider's key (or "ollama"/"custom" for those keyless providers), else the older key.
std::string active_api_key(SettingsStore& store);

// The sanitised key, or the refusal of `set_api_key` when fewer than eight characters are left.
Result<std::string> accepted_api_key(std::string_view key);

// Stores the key for the "deepseek" provider and as the older key; saves.
Status set_api_key(SettingsStore& store, std::string_view key);

// Removes the older key and empties the active provider's key; saves.
Status clear_api_key(SettingsStore& store);

}  // namespace lf
