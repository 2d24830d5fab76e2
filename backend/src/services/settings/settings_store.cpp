#include "services/settings/settings_store.h"

#include <cstdlib>
#include <map>

#include "services/storage/data_dir.h"

namespace lf {

namespace {

constexpr const char* kApplicationFolder = "com.lanternfly.app";
constexpr const char* kSettingsFileName = "settings.json";

using ProviderKeys = std::map<std::string, std::string>;

// The provider objects of an `llm_config` value whose `apiKey` is a text, by provider identifier.
template <typename Visit>
void for_each_provider_key(Json& config, Visit visit) {
  if (!config.is_object()) return;
  auto providers = config.find("providers");
  if (providers == config.end() || !providers->is_object()) return;
  for (auto& [id, provider] : providers->items()) {
    if (!provider.is_object()) continue;
    auto key = provider.find("apiKey");
    if (key != provider.end() && key->is_string()) visit(id, *key);
  }
}

// Takes every non-empty key out of the value, leaving the empty text in its place.
ProviderKeys strip_provider_keys(Json& config) {
  ProviderKeys keys;
  for_each_provider_key(config, [&keys](const std::string& id, Json& key) {
    if (!key.get_ref<const std::string&>().empty()) keys[id] = key.get<std::string>();
    key = "";
  });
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
  if (key == kLlmConfigKey) return get_llm_config();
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
  if (key == kLlmConfigKey) return set_llm_config(std::move(value));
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

std::optional<Json> SettingsStore::get_llm_config() {
  std::lock_guard lock(secret_mutex_);
  std::optional<Json> stored = file_->get(kLlmConfigKey);
  if (!stored) return std::nullopt;

  Result<std::optional<std::string>> entry = credentials_.read(kLlmConfigKey);
  ProviderKeys keys = entry && *entry ? parse_provider_keys(**entry) : ProviderKeys{};

  Json stripped = *stored;
  ProviderKeys in_clear = strip_provider_keys(stripped);
  // Keys in the clear come from an older version. They are merged into the entry only when the
  // entry could be read, so that a passing failure never drops the keys of other providers.
  if (!in_clear.empty() && entry) {
    ProviderKeys merged = keys;
    for (const auto& [id, key] : in_clear) merged[id] = key;
    if (write_provider_keys(credentials_, merged)) {
      keys = std::move(merged);
      file_->set(kLlmConfigKey, sort_keys(stripped));
      (void)file_->save();
      stored = std::move(stripped);
    }
  }

  // Fill in the keys; a key still in the clear (its move failed) is answered as it stands.
  Json answer = std::move(*stored);
  for_each_provider_key(answer, [&keys](const std::string& id, Json& key) {
    if (!key.get_ref<const std::string&>().empty()) return;
    if (auto found = keys.find(id); found != keys.end()) key = found->second;
  });
  return answer;
}

Status SettingsStore::set_llm_config(Json value) {
  std::lock_guard lock(secret_mutex_);
  ProviderKeys keys = strip_provider_keys(value);
  TRY(write_provider_keys(credentials_, keys));
  // The stored configuration keeps its members in ascending byte order at every depth.
  file_->set(kLlmConfigKey, sort_keys(value));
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
