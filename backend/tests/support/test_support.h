#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "core/json.h"
#include "core/process.h"
#include "core/thread_pool.h"
#include "platform/os/secret_service_credential_store.h"
#include "services/account/account_client_options.h"
#include "services/desktop/file_manager.h"
#include "services/settings/credential_store.h"
#include "services/settings/settings_store.h"

namespace lf::testing {

// A fresh folder under the system's temporary folder, removed when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

void write_text(const std::filesystem::path& path, std::string_view text);  // creates parent folders
std::string read_text(const std::filesystem::path& path);

// Whether `text` is a time as the back end writes one (core/time.h): RFC 3339 in UTC, "+00:00",
// with 3, 6 or 9 fractional digits or none.
bool is_written_time(std::string_view text);

// Sets environment variables for the test's lifetime and restores the old values afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::map<std::string, std::optional<std::string>> values);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Points HOME and XDG_DATA_HOME (and XDG_CONFIG_HOME) at a private temporary folder.
class IsolatedHome {
 public:
  IsolatedHome();
  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path default_data_dir() const { return home_.path() / "data" / "Lanternfly"; }

 private:
  TempDir home_;
  ScopedEnv env_;
};

// Records what the file manager was asked to do instead of starting it.
class RecordingFileManager final : public FileManager {
 public:
  Status reveal_file(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;
  std::vector<std::string> calls;  // "reveal <path>" or "open <path>"
  std::optional<AppError> fail_with;
};

// Which credential store a harness gives its commands.
enum class Credentials {
  Memory,         // entries in memory; nothing reaches the user's keyring
  SecretService,  // the Secret Service of the session bus, in a part of the keyring of this harness alone
};

// The real dispatcher over every bound command, with a private runtime, a recording file manager,
// a settings store at the standard place under the current XDG_CONFIG_HOME (an IsolatedHome's,
// created before the harness) and the chosen credential store; `invoke` sends one command as the
// page would and waits for its answer.
class CommandHarness {
 public:
  explicit CommandHarness(Credentials credentials = Credentials::Memory);
  ~CommandHarness();
  // nullopt when the name is not handled ("Command … not found").
  std::optional<CommandAnswer> invoke(const std::string& name, const Json& args = Json::object());
  // The answer's value on success; fails the test otherwise.
  Json ok(const std::string& name, const Json& args = Json::object());
  // The error text on failure; fails the test otherwise.
  std::string error(const std::string& name, const Json& args = Json::object());

  // With Credentials::SecretService: whether the Secret Service answers. When it does not, this
  // fails the test under CI (CI=true) and otherwise only says so; the caller then skips.
  bool secret_service_ready();
  // The part of the keyring this harness writes to (Credentials::SecretService), for secret-tool.
  std::string credential_service() const;

  CredentialStore& credentials();
  SharedSettingsStore& settings() { return settings_; }
  RecordingFileManager file_manager;
  MemoryCredentialStore memory_credentials;
  // How the account commands reach the service; tests point them at a stand-in.
  AccountClientOptions account_client;

 private:
  std::unique_ptr<SecretServiceCredentialStore> secret_service_;
  SharedSettingsStore settings_;
  Runtime runtime_;
  Dispatcher dispatcher_;
};

// The settings file under the current XDG_CONFIG_HOME.
std::filesystem::path settings_file();

// Whether a Secret Service answers through `store` (a write, read and removal of a probe entry).
bool secret_service_answers(CredentialStore& store);

// Fails the test under CI (CI=true), where every suite must run; elsewhere prints why it skips.
// Returns false so that the caller can `GTEST_SKIP()`.
bool require_in_ci(const std::string& what_is_missing);

// Compares two secrets without printing either of them.
::testing::AssertionResult same_secret(const std::optional<std::string>& actual, const std::string& expected);

// A copy of a language-model configuration with every non-empty `apiKey` replaced by "<key>", so
// that records holding keys can be compared and printed.
Json redact_api_keys(Json config);

// A copy of a settings file's content with every secret replaced by "<secret>" (the secret text
// keys and the keys inside `llm_config`), for comparisons that print on failure.
Json redact_settings(Json settings);

// The text `secret-tool lookup` finds for the attributes (nullopt when none), on the given bus
// (the session bus when empty).
std::optional<std::string> secret_tool_lookup(const std::vector<std::string>& attributes,
                                              const std::string& bus_address = {});

// A private D-Bus session bus whose configuration activates no service, so nothing provides
// org.freedesktop.secrets until `start_keyring` runs gnome-keyring-daemon on it (unlocked, with its
// keyring under `home`). The bus daemon is stopped when the object goes away, and the keyring
// daemon with it.
class PrivateSessionBus {
 public:
  // `services`: bus names the bus may activate, each with the command line that it starts.
  explicit PrivateSessionBus(const std::vector<std::pair<std::string, std::string>>& services = {});
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool started() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  bool start_keyring(const std::filesystem::path& home);
  void stop();

 private:
  TempDir folder_;
  std::string address_;
  int pid_ = 0;
};

// A book folder of the current data directory, made by the outline command (book writers accept
// no other folder).
std::filesystem::path make_data_book(CommandHarness& commands, const std::string& id = "b",
                                     const std::string& source = "/src/fixture");

// A settings store over a file in a fresh temporary folder (`relative_file` below it), with
// credentials in memory.
struct TempSettings {
  explicit TempSettings(const std::filesystem::path& relative_file = "settings.json");
  TempSettings(const TempSettings&) = delete;
  TempSettings& operator=(const TempSettings&) = delete;

  // The saved file with its secrets redacted; a file that is missing or not JSON fails the test.
  Json on_disk() const;
  // The credential stored under `key`, if any.
  std::optional<std::string> entry(std::string_view key);

  TempDir dir;
  std::filesystem::path file;
  MemoryCredentialStore credentials;
  SharedSettingsStore settings;
};

// The real git in `folder`, with a fixed author, no commit signing and file:// transport allowed
// (for repositories the tests build and clone locally). A git that cannot start fails the test.
ProcessOutput git(const std::filesystem::path& folder, std::vector<std::string> arguments);
// The same, failing the test unless git succeeds.
void git_ok(const std::filesystem::path& folder, std::vector<std::string> arguments);
// Stages and commits everything in the working tree.
void commit_all(const std::filesystem::path& folder, const std::string& message);

// Runs the lanternfly-invoke tool with the given environment additions.
ProcessOutput run_invoke(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace lf::testing
