#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/settings/credential_store.h"
#include "services/settings/key_value_store.h"
#include "services/settings/llm_config.records.h"

namespace lf {

// Keys of the settings store.
inline constexpr std::string_view kLlmConfigKey = "llm_config";
inline constexpr std::string_view kLegacyApiKeyKey = "deepseek_api_key";
inline constexpr std::string_view kExportDirectoryKey = "export_directory";
inline constexpr std::string_view kAccountApiBaseKey = "account_api_base";
inline constexpr std::string_view kAccountAccessTokenKey = "account_access_token";
inline constexpr std::string_view kAccountRefreshTokenKey = "account_refresh_token";

inline constexpr std::chrono::milliseconds kSettingsAutoSaveDelay{100};

// Keys whose text value lives in the credential store under the same name.
bool is_secret_text_key(std::string_view key);

// `$XDG_CONFIG_HOME/com.lanternfly.app/settings.json` (`~/.config/…` when unset or relative).
Result<std::filesystem::path> settings_file_path();

// The settings file with secrets routed to the credential store: callers read and write the API
// keys and account tokens like any other key, and none of them is ever written to the file.
// Secrets that an older version left in the file are moved to the credential store on first read.
class SettingsStore {
 public:
  SettingsStore(std::unique_ptr<KeyValueStore> file, CredentialStore& credentials);

  // A copy of the value, or nullopt when absent. Secrets come from the credential store; one
  // that cannot be read counts as absent.
  std::optional<Json> get(std::string_view key);

  // Sets the value and arms the automatic save. For a secret key the credential store is written
  // first; when it refuses, its `Store` error is returned and nothing changes.
  Status set(std::string_view key, Json value);

  // Removes the key (absent is fine) and arms the automatic save; secrets leave the credential
  // store first, with the same failure rule as `set`.
  Status remove(std::string_view key);

  // The language-model configuration (`llm_config`) with every provider's key from its credential
  // entry; nothing when absent or of another shape. Keys an older version left in the file move
  // to the entry on first read. `get` and `set` of `llm_config` go through these two, `set`
  // refusing a value that is no configuration.
  std::optional<LlmConfig> llm_config();
  // Sets it with every key in the credential entry (removed when no key is left) and the file
  // holding the empty texts; the credential store's refusal is returned and nothing changes.
  Status set_llm_config(LlmConfig config);

  // Writes the whole file now and cancels a pending automatic save.
  Status save() { return file_->save(); }

  // Drops a copy of a secret key that an older version left in the file; true when one was there.
  bool remove_from_file(std::string_view key);

  const std::filesystem::path& file_path() const { return file_->file(); }

 private:
  std::optional<Json> get_secret_text(std::string_view key);

  std::unique_ptr<KeyValueStore> file_;
  CredentialStore& credentials_;
  std::mutex secret_mutex_;  // one secret routing (file and credential store together) at a time
};

// The one settings store of the process, opened on first use and shared by every command. A file
// that cannot be read or parsed is reported on each attempt and left alone; once it opens, the
// store stays loaded until the process ends.
class SharedSettingsStore {
 public:
  using Locator = std::function<Result<std::filesystem::path>()>;

  explicit SharedSettingsStore(CredentialStore& credentials, Locator locate = settings_file_path,
                               std::chrono::milliseconds auto_save_delay = kSettingsAutoSaveDelay);

  // The shared store, or the `Store` error saying why it cannot be opened.
  Result<SettingsStore*> open();

  CredentialStore& credentials() { return credentials_; }

 private:
  CredentialStore& credentials_;
  Locator locate_;
  std::chrono::milliseconds auto_save_delay_;
  std::mutex mutex_;
  std::unique_ptr<SettingsStore> store_;
};

}  // namespace lf
