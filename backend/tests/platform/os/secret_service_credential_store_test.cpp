// The credential store on a real Secret Service: gnome-keyring in the private session that
// scripts/test.sh starts, or on a private bus that a test starts itself.

#include "platform/os/secret_service_credential_store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/hash.h"

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::Credentials;
using testing::IsolatedHome;
using testing::PrivateSessionBus;
using testing::read_text;
using testing::same_secret;
using testing::secret_tool_lookup;
using testing::settings_file;
using testing::TempDir;
using testing::write_text;

// The settings file with secrets redacted.
Json saved_settings(const fs::path& file) {
  // A failed parse is recorded with EXPECT because ASSERT needs a function that returns void.
  Json value;
  EXPECT_TRUE(parse_json(read_text(file), value));
  return testing::redact_settings(value);
}

// Takes one entry through write, read, overwrite and remove. The secret mixes ASCII, accented
// Latin and Chinese characters, so the round trip also covers multi-byte UTF-8.
TEST(SecretServiceCredentialStoreTest, EntriesRoundTripAndRemovingAnAbsentOneIsFine) {
  CommandHarness commands(Credentials::SecretService);
  if (!commands.secret_service_ready()) GTEST_SKIP();
  CredentialStore& store = commands.credentials();
  const std::string secret = "sk-ünïcödé-密钥-0123456789";
  ASSERT_TRUE(store.write("deepseek_api_key", secret).ok());
  Result<std::optional<std::string>> read = store.read("deepseek_api_key");
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(same_secret(*read, secret));
  // Looks the entry up a second way, by its two attributes and without the store, so a store that
  // merely remembered its own writes would not pass.
  EXPECT_TRUE(same_secret(secret_tool_lookup({"service", commands.credential_service(), "key", "deepseek_api_key"}),
                          secret))
      << "the entry is found by its service and key";

  ASSERT_TRUE(store.write("deepseek_api_key", "replaced").ok());
  EXPECT_TRUE(same_secret(*store.read("deepseek_api_key"), "replaced"));
  ASSERT_TRUE(store.remove("deepseek_api_key").ok());
  Result<std::optional<std::string>> gone = store.read("deepseek_api_key");
  // An absent entry is a successful read with an empty optional: ok() tells whether the lookup
  // worked, has_value() whether something was found.
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->has_value());
  // The entry is already gone, so this second removal covers the absent case, which counts as
  // success.
  EXPECT_TRUE(store.remove("deepseek_api_key").ok());
}

TEST(SecretServiceCredentialStoreTest, AnOlderKeyInTheClearMovesIntoTheKeyring) {
  IsolatedHome home;
  CommandHarness commands(Credentials::SecretService);
  if (!commands.secret_service_ready()) GTEST_SKIP();
  // The plain key stands beside an ordinary setting, so the check of the file below shows both
  // that the key left and that its neighbour stayed.
  write_text(settings_file(), R"({"deepseek_api_key": "sk-clear-0123456789", "export_directory": "/srv/out"})");

  Json key = commands.ok("get_api_key");
  EXPECT_TRUE(same_secret(key.is_string() ? key.get<std::string>() : "", "sk-clear-0123456789"));
  EXPECT_TRUE(same_secret(secret_tool_lookup({"service", commands.credential_service(), "key", "deepseek_api_key"}),
                          "sk-clear-0123456789"));
  // The whole object is compared, so the key member has to be gone. A member left behind with an
  // empty value would fail.
  EXPECT_EQ(saved_settings(settings_file()), (Json{{"export_directory", "/srv/out"}}));
  EXPECT_EQ(commands.ok("get_api_key_status"), (Json{{"configured", true}}));
}

// Provider keys sit nested in llm_config. Here the member stays in the file with empty text while
// its value moves into a keyring entry, and reading the configuration is what sets off the move.
TEST(SecretServiceCredentialStoreTest, ProviderKeysInTheClearMoveIntoTheKeyring) {
  IsolatedHome home;
  CommandHarness commands(Credentials::SecretService);
  if (!commands.secret_service_ready()) GTEST_SKIP();
  Json provider = {{"apiKey", "oa-clear-key"}, {"baseUrl", "https://o.example/v1"}, {"model", "m"},
                   {"providerId", "openai"}};
  write_text(settings_file(), Json{{"llm_config", {{"activeProviderId", "openai"}, {"providers", {{"openai", provider}}}}}}.dump());

  Json config = commands.ok("get_llm_config");
  EXPECT_TRUE(same_secret(config["providers"]["openai"]["apiKey"].get<std::string>(), "oa-clear-key"));
  Json stored = saved_settings(settings_file());
  EXPECT_EQ(stored["llm_config"]["providers"]["openai"]["apiKey"], "") << "the file holds the empty text";
  // One entry named llm_config holds a JSON object from provider id to key, here {"openai":
  // "oa-clear-key"}.
  std::optional<std::string> entry =
      secret_tool_lookup({"service", commands.credential_service(), "key", "llm_config"});
  Json keys;
  ASSERT_TRUE(entry && parse_json(*entry, keys)) << "the keyring holds the provider keys";
  EXPECT_TRUE(same_secret(keys["openai"].get<std::string>(), "oa-clear-key"));

  Json again = commands.ok("get_llm_config");
  EXPECT_TRUE(same_secret(again["providers"]["openai"]["apiKey"].get<std::string>(), "oa-clear-key"));
  EXPECT_EQ(commands.ok("get_api_key_status"), (Json{{"configured", true}}));
}

// The environment of a lanternfly-invoke run with its own home and the given session bus.
std::vector<std::pair<std::string, std::string>> invoke_environment(const TempDir& home, const std::string& bus) {
  // Config and data directories lie below the given home, so a check of that one directory covers
  // what a run writes to them.
  return {{"HOME", home.path().string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"DBUS_SESSION_BUS_ADDRESS", bus}};
}

TEST(SecretServiceCredentialStoreTest, TheInvokeToolStoresTheKeyInTheKeyring) {
  PrivateSessionBus bus;
  TempDir keyring_home;
  if (!bus.started() || !bus.start_keyring(keyring_home.path())) {
    if (!testing::require_in_ci("dbus-daemon or gnome-keyring-daemon could not be started")) GTEST_SKIP();
  }
  TempDir home;
  auto environment = invoke_environment(home, bus.address());
  // Within the raw string, \n is a JSON escape: the key arrives as a space, the text and a
  // newline. The entry checked below has neither, so the command must trim before it stores.
  ProcessOutput set = testing::run_invoke({"set_api_key", R"({"apiKey":" sk-invoke-0123456789\n"})"}, environment);
  EXPECT_EQ(set.exit_code, 0) << set.stdout_text << set.stderr_text;
  EXPECT_EQ(set.stdout_text, "null\n");
  // The bus address is passed because the environment built above is meant for the tool and does
  // not change this process; without it the lookup would not be told which bus to ask.
  EXPECT_TRUE(same_secret(secret_tool_lookup({"service", "com.lanternfly.app", "key", "deepseek_api_key"},
                                             bus.address()),
                          "sk-invoke-0123456789"));
  fs::path file = home / "config" / "com.lanternfly.app" / "settings.json";
  EXPECT_EQ(saved_settings(file)["llm_config"]["providers"]["deepseek"]["apiKey"], "");
  // Searches the raw text, since the parsed view above is redacted and looks at just one member.
  EXPECT_EQ(read_text(file).find("sk-invoke"), std::string::npos) << "no key in the settings file";

  ProcessOutput status = testing::run_invoke({"get_api_key_status"}, environment);
  EXPECT_EQ(status.stdout_text, "{\n  \"configured\": true\n}\n");
  ProcessOutput key = testing::run_invoke({"get_api_key"}, environment);
  // The output is the key as a JSON string, quotes and newline included. The message adds the exit
  // code and not the output, which would put the key into the log.
  EXPECT_TRUE(same_secret(key.stdout_text, "\"sk-invoke-0123456789\"\n")) << "exit code " << key.exit_code;
}

// The bus runs without a keyring, so nothing owns the Secret Service name, and the bus's own error
// text comes back on stdout behind the store error prefix.
TEST(SecretServiceCredentialStoreTest, WithoutASecretServiceSetApiKeyFailsAndWritesNothing) {
  PrivateSessionBus bus;
  if (!bus.started()) {
    if (!testing::require_in_ci("dbus-daemon could not be started")) GTEST_SKIP();
  }
  TempDir home;
  auto environment = invoke_environment(home, bus.address());
  ProcessOutput set = testing::run_invoke({"set_api_key", R"({"apiKey":"sk-nowhere-0123456789"})"}, environment);
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_EQ(set.stdout_text,
            "Store error: The name org.freedesktop.secrets was not provided by any .service files\n");
  // The home has to stay completely empty: a refused key must not fall back to the settings file,
  // and not even a directory may be created.
  EXPECT_TRUE(fs::is_empty(home.path())) << "nothing was written to disk";

  // Reading counts the keyring as empty.
  ProcessOutput status = testing::run_invoke({"get_api_key_status"}, environment);
  EXPECT_EQ(status.stdout_text, "{\n  \"configured\": false\n}\n");
  // The line break in the raw string is plain JSON whitespace. rfind with position 0 can match
  // only at the start, so a result of 0 means the output begins with the prefix.
  EXPECT_EQ(testing::run_invoke({"set_llm_config", R"({"config":{"activeProviderId":"x","providers":{"x":{
      "providerId":"x","apiKey":"k-0123456789","baseUrl":"","model":"m"}}}})"}, environment).stdout_text.rfind("Store error: ", 0),
            0u);
  EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST(SecretServiceCredentialStoreTest, WithoutASessionBusSetApiKeyFailsAndWritesNothing) {
  TempDir home;
  // Names a socket that does not exist in the empty home, so the failure comes from connecting and
  // not from a bus that lacks the service.
  auto environment = invoke_environment(home, "unix:path=" + (home / "no-bus").string());
  ProcessOutput set = testing::run_invoke({"set_api_key", R"({"apiKey":"sk-nowhere-0123456789"})"}, environment);
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_EQ(set.stdout_text.rfind("Store error: ", 0), 0u) << set.stdout_text;
  EXPECT_TRUE(fs::is_empty(home.path())) << "nothing was written to disk";
}

TEST(SecretServiceCredentialStoreTest, ACallThatGetsNoAnswerEndsAtTheWaitLimit) {
  // The bus starts a program for the Secret Service's name that never takes it, so every call
  // waits, as it would behind an unlock prompt that nobody answers.
  PrivateSessionBus bus({std::pair<std::string, std::string>("org.freedesktop.secrets", "/bin/sleep 5")});
  if (!bus.started()) {
    if (!testing::require_in_ci("dbus-daemon could not be started")) GTEST_SKIP();
  }
  // The check runs in a fresh process, whose first session bus connection goes to this bus.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test binary again and runs this test up to here, so the child
  // has a bus of its own to stop. Both calls must end with the 300 ms text, well before the 5
  // second sleep is over. The parent then wants exit code 0 and the verdict on stderr.
  EXPECT_EXIT(
      {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        SecretServiceCredentialStore store("com.lanternfly.app.test-" + uuid_v4(), std::chrono::milliseconds(300));
        const std::string expected =
            "Store error: the credential store did not answer within 300 ms (is the keyring waiting to be unlocked?)";
        Status written = store.write("deepseek_api_key", "never-stored");
        Result<std::optional<std::string>> read = store.read("deepseek_api_key");
        bool ended = !written.ok() && app_error_display(written.error()) == expected && !read.ok() &&
                     app_error_display(read.error()) == expected;
        if (!ended) {
          std::fprintf(stderr, "write: %s\nread: %s\n", written ? "ok" : app_error_display(written.error()).c_str(),
                       read ? "ok" : app_error_display(read.error()).c_str());
        }
        std::fprintf(stderr, "%s\n", ended ? "ended at the limit" : "did not end as expected");
        // This process's bus goes with it (_Exit runs no destructors). GLib ends a process whose
        // shared session bus connection closes by raising SIGTERM on its worker thread, which
        // could land before _Exit; the verdict is already written, so that signal is ignored.
        std::signal(SIGTERM, SIG_IGN);
        bus.stop();
        std::_Exit(ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "ended at the limit");
}

}  // namespace
}  // namespace lf
