#include "services/settings/settings_store.h"

#include <cstdlib>
#include <map>

#include "services/settings/llm_config.h"
#include "services/storage/data_dir.h"

namespace lf {

namespace {

constexpr const char* kApplicationFolder = "com.lanternfly.app";
constexpr const char* kSettingsFileName = "settings.json";

using ProviderKeys = std::map<std::string, std::string>;

// Takes every non-empty key out of the configuration, leaving the empty text in its place.
ProviderKeys strip_provider_keys(LlmConfig& config) {
  ProviderKeys keys;
  for (auto& [id, provider] : config.providers) {
    if (!provider.api_key.empty()) keys[id] = std::move(provider.api_key);
    provider.api_key.clear();
  }
  return keys;
}

// The entry's text is a JSON object from provider identifier to key; anything else holds no keys.
ProviderKeys parse_provider_keys(const std::string& entry) {
  ProviderKeys keys;
  Json parsed;
  if (!parse_json(entry, parsed) || !parsed.is_object()) return keys;
  for (auto& [id, key] : parsed.items()) {
    if (key.is_string()) keys[id] = key.get<std::string>();
  }
  return keys;
}

std::string provider_keys_text(const ProviderKeys& keys) {
  Json entry = Json::object();
  for (const auto& [id, key] : keys) entry[id] = key;
  return dump_compact(entry);
}

Status write_provider_keys(CredentialStore& credentials, const ProviderKeys& keys) {
  if (keys.empty()) return credentials.remove(kLlmConfigKey);
  return credentials.write(kLlmConfigKey, provider_keys_text(keys));
}

}  // namespace

bool is_secret_text_key(std::string_view key) {
  return key == kLegacyApiKeyKey || key == kAccountAccessTokenKey || key == kAccountRefreshTokenKey;
}

Result<std::filesystem::path> settings_file_path() {
  // XDG base directories: a relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* config_home = std::getenv("XDG_CONFIG_HOME"); config_home && *config_home == '/') {
    return std::filesystem::path(config_home) / kApplicationFolder / kSettingsFileName;
  }
  std::optional<std::filesystem::path> home = home_dir();
  if (!home) return AppError::store("cannot resolve the configuration folder: the home folder is unknown");
  return *home / ".config" / kApplicationFolder / kSettingsFileName;
}

SettingsStore::SettingsStore(std::unique_ptr<KeyValueStore> file, CredentialStore& credentials)
    : file_(std::move(file)), credentials_(credentials) {}

std::optional<Json> SettingsStore::get(std::string_view key) {
  if (is_secret_text_key(key)) return get_secret_text(key);
  if (key == kLlmConfigKey) {
    std::optional<LlmConfig> config = llm_config();
    if (!config) return std::nullopt;
    return llm_config_to_value(*config);
  }
  return file_->get(key);
}

Status SettingsStore::set(std::string_view key, Json value) {
  if (is_secret_text_key(key)) {
    if (!value.is_string()) return AppError::store(std::string(key) + " holds only text");
    std::lock_guard lock(secret_mutex_);
    TRY(credentials_.write(key, value.get_ref<const std::string&>()));
    remove_from_file(key);
    return {};
  }
  if (key == kLlmConfigKey) {
    Result<LlmConfig> config = read_llm_config(value);
    if (!config) return AppError::store(std::string(key) + " holds only a language-model configuration");
    return set_llm_config(*config);
  }
  file_->set(key, std::move(value));
  return {};
}

Status SettingsStore::remove(std::string_view key) {
  if (is_secret_text_key(key) || key == kLlmConfigKey) {
    std::lock_guard lock(secret_mutex_);
    TRY(credentials_.remove(key));
  }
  file_->remove(key);
  return {};
}

bool SettingsStore::remove_from_file(std::string_view key) {
  if (!file_->contains(key)) return false;
  file_->remove(key);
  return true;
}

std::optional<Json> SettingsStore::get_secret_text(std::string_view key) {
  std::lock_guard lock(secret_mutex_);
  std::optional<Json> in_file = file_->get(key);
  if (in_file && in_file->is_string()) {
    // Left in the clear by an older version: move it. When the credential store refuses, the
    // text stays where it is and the next read tries again; a failed save is caught up later.
    if (credentials_.write(key, in_file->get_ref<const std::string&>())) {
      file_->remove(key);
      (void)file_->save();
    }
    return in_file;
  }
  Result<std::optional<std::string>> entry = credentials_.read(key);
  if (!entry || !*entry) return std::nullopt;
  return Json(std::move(**entry));
}

std::optional<LlmConfig> SettingsStore::llm_config() {
  std::lock_guard lock(secret_mutex_);
  std::optional<Json> stored = file_->get(kLlmConfigKey);
  if (!stored) return std::nullopt;
  // A value of another shape holds no configuration to use; it stays as it is.
  Result<LlmConfig> read = read_llm_config(*stored);
  if (!read) return std::nullopt;
  LlmConfig config = std::move(read).value();

  Result<std::optional<std::string>> entry = credentials_.read(kLlmConfigKey);
  ProviderKeys keys = entry && *entry ? parse_provider_keys(**entry) : ProviderKeys{};

  LlmConfig stripped = config;
  ProviderKeys in_clear = strip_provider_keys(stripped);
  // Keys in the clear come from an older version. They are merged into the entry only when the
  // entry could be read, so that a passing failure never drops the keys of other providers.
  if (!in_clear.empty() && entry) {
    ProviderKeys merged = keys;
    for (const auto& [id, key] : in_clear) merged[id] = key;
    if (write_provider_keys(credentials_, merged)) {
      keys = std::move(merged);
      file_->set(kLlmConfigKey, llm_config_to_value(stripped));
      (void)file_->save();
      config = std::move(stripped);
    }
  }

  // Fill in the keys; a key still in the clear (its move failed) is answered as it stands.
  for (auto& [id, provider] : config.providers) {
    if (!provider.api_key.empty()) continue;
    if (auto found = keys.find(id); found != keys.end()) provider.api_key = found->second;
  }
  return config;
}

Status SettingsStore::set_llm_config(LlmConfig config) {
  std::lock_guard lock(secret_mutex_);
  ProviderKeys keys = strip_provider_keys(config);
  TRY(write_provider_keys(credentials_, keys));
  file_->set(kLlmConfigKey, llm_config_to_value(config));
  return {};
}

SharedSettingsStore::SharedSettingsStore(CredentialStore& credentials, Locator locate,
                                         std::chrono::milliseconds auto_save_delay)
    : credentials_(credentials), locate_(std::move(locate)), auto_save_delay_(auto_save_delay) {}

Result<SettingsStore*> SharedSettingsStore::open() {
  std::lock_guard lock(mutex_);
  if (store_) return store_.get();
  TRY_ASSIGN(std::filesystem::path file, locate_());
  TRY_ASSIGN(std::unique_ptr<KeyValueStore> loaded, KeyValueStore::open(std::move(file), auto_save_delay_));
  store_ = std::make_unique<SettingsStore>(std::move(loaded), credentials_);
  return store_.get();
}

}  // namespace lf
