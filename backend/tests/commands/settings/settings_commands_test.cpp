// The model configuration, API key and export directory commands, through the dispatcher.

#include <gtest/gtest.h>

#include "services/settings/export_directory.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::redact_api_keys;
using testing::same_secret;
using testing::settings_file;
using testing::write_text;

// Tests the commands that store and read the model configuration, the API key and the export
// directory. Each test runs in an isolated home with a harness whose keyring is in memory;
// settings go to a JSON file in that home while keys go to the keyring, and the tests look at both
// places besides the answers. An older single key, the deepseek_api_key entry, lives beside the
// per-provider keys, and much of the code checks when it is mirrored, used as a fallback or
// removed. Some tests write the settings file by hand before the first command opens it, to get
// states the commands would refuse to store.
const std::string kRefusal = "API Key 无效：请粘贴有效的 sk- 密钥，不要包含中文、空格或标签文字。";

// The key is placed as given, with blanks and other characters, so tests can see where it is
// sanitised. The model follows from the id: "openai" gives "m-openai".
Json provider(const std::string& id, const std::string& key, const std::string& base = "https://p.example/v1") {
  return Json{{"providerId", id}, {"apiKey", key}, {"baseUrl", base}, {"model", "m-" + id}, {"customModels", {"a"}}};
}

// Nothing ties the member names in providers to the providerId inside them, or active to a member.
// Tests use this for mismatched and malformed configurations.
Json config(const std::string& active, Json providers) {
  return Json{{"activeProviderId", active}, {"providers", std::move(providers)}};
}

// What the command answers with nothing stored, and also what set_api_key starts from when the
// stored configuration cannot be read.
Json default_config() {
  return config("deepseek", {{"deepseek",
                              {{"providerId", "deepseek"},
                               {"apiKey", ""},
                               {"baseUrl", "https://api.deepseek.com/v1"},
                               {"model", "deepseek-chat"},
                               {"customModels", Json::array()}}}});
}

// Returns the names in the order the object iterates them, so comparing the result checks the
// member order too.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::optional<std::string> entry(CommandHarness& commands, std::string_view key) {
  Result<std::optional<std::string>> read = commands.credentials().read(key);
  // A failed read and an absent entry both give nullopt, so callers can only tell whether a value
  // was read.
  return read ? *read : std::nullopt;
}

// The settings file as a JSON value with secrets redacted; null when there is no file.
Json saved_settings() {
  // Null means there is no file, which differs from the empty object left after the last setting
  // is cleared.
  if (!fs::exists(settings_file())) return nullptr;
  Json value;
  EXPECT_TRUE(parse_json(read_text(settings_file()), value));
  return testing::redact_settings(value);
}

std::string api_key_of(const Json& answer) {
  // The marker equals none of the keys used here, so a wrong type shows as a failed comparison
  // instead of an exception from get.
  return answer.is_string() ? answer.get<std::string>() : std::string("<not a text>");
}

TEST(SettingsCommandsTest, WithNothingStoredTheDefaultsApply) {
  IsolatedHome home;
  CommandHarness commands;
  Json answer = commands.ok("get_llm_config");
  EXPECT_EQ(answer, default_config());
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"activeProviderId", "providers"}));
  EXPECT_EQ(keys_of(answer["providers"]["deepseek"]),
            (std::vector<std::string>{"providerId", "apiKey", "baseUrl", "model", "customModels"}));
  EXPECT_EQ(commands.ok("get_api_key_status"), (Json{{"configured", false}}));
  EXPECT_EQ(commands.ok("get_api_key"), Json(""));
  EXPECT_FALSE(fs::exists(settings_file())) << "reading writes nothing";
}

// A key loses blanks and non-ASCII characters before it is measured. The active entry needs 6
// characters and the older key 8, which is why "abcde" and "sk-abcd" are returned but do not count
// as configured. The entries ollama, and custom with an address, count as configured without a key
// and answer their own name as the key.
TEST(SettingsCommandsTest, StatusAndKeyFollowTheActiveProviderThenTheOlderKey) {
  struct Case {
    const char* name;
    std::optional<Json> llm_config;
    std::optional<std::string> legacy;
    bool configured;
    std::string api_key;
  } cases[] = {
      {"6-character key of the active entry", config("openai", {{"openai", provider("openai", " abcdef ")}}),
       std::nullopt, true, "abcdef"},
      {"5-character key of the active entry", config("openai", {{"openai", provider("openai", "abcde")}}),
       std::nullopt, false, "abcde"},
      {"older key of 7 characters", std::nullopt, "sk-abcd", false, "sk-abcd"},
      {"older key of 8 characters", std::nullopt, " sk-abcde\n", true, "sk-abcde"},
      {"local server without a key", config("ollama", {{"ollama", provider("ollama", "")}}), std::nullopt, true,
       "ollama"},
      {"custom gateway with a blank address", config("custom", {{"custom", provider("custom", "abcde", " \t")}}),
       std::nullopt, false, "abcde"},
      {"custom gateway with a blank address and an older key",
       config("custom", {{"custom", provider("custom", "abcde", " ")}}), "sk-12345678", true, "abcde"},
      {"custom gateway with an address", config("custom", {{"custom", provider("custom", "")}}), std::nullopt, true,
       "custom"},
      {"active identifier naming no member", config("gone", {{"openai", provider("openai", "abcdefgh")}}),
       "sk-12345678", true, "sk-12345678"},
      {"special cases look at the member's own providerId",
       config("ollama", {{"ollama", provider("openai", "")}}), std::nullopt, false, ""},
      {"stored configuration that is a text", Json("oops"), "sk-12345678", true, "sk-12345678"},
      {"stored configuration without providers", Json{{"activeProviderId", "x"}}, std::nullopt, false, ""},
      {"key with Chinese characters and tabs", config("openai", {{"openai", provider("openai", "ab中\tcdé")}}),
       std::nullopt, false, "abcd"},
  };
  for (const Case& test : cases) {
    IsolatedHome home;
    CommandHarness commands;
    // Written straight to the file because several cases have shapes that set_llm_config refuses.
    // The keys lie in the file here too, and they are expected to be used from there.
    if (test.llm_config) write_text(settings_file(), Json{{"llm_config", *test.llm_config}}.dump());
    if (test.legacy) {
      ASSERT_TRUE(commands.credentials().write("deepseek_api_key", *test.legacy).ok());
    }
    EXPECT_EQ(commands.ok("get_api_key_status"), (Json{{"configured", test.configured}})) << test.name;
    // same_secret gives a bool, so a failed check prints the case name but not the key.
    EXPECT_TRUE(same_secret(api_key_of(commands.ok("get_api_key")), test.api_key)) << test.name;
  }
}

// One key ends up in two forms: the provider entry keeps " sk-ab\tcd中1234 " exactly as sent, while
// the mirror in the older entry becomes "sk-abcd1234". The settings file gets neither, only an
// empty apiKey.
TEST(SettingsCommandsTest, SetLlmConfigStoresTheRecordAndMirrorsTheDeepSeekKey) {
  IsolatedHome home;
  CommandHarness commands;
  Json incoming = config("openai", {{"deepseek", provider("deepseek", " sk-ab\tcd中1234 ")},
                                    {"openai", provider("openai", "oa-key-1")}});
  incoming["providers"]["openai"]["extra"] = "dropped";
  incoming["ignored"] = true;
  EXPECT_EQ(commands.ok("set_llm_config", {{"config", incoming}}), Json(nullptr));

  EXPECT_TRUE(same_secret(entry(commands, "deepseek_api_key"), "sk-abcd1234")) << "the mirror is sanitised";
  Json saved = saved_settings();
  EXPECT_EQ(keys_of(saved), (std::vector<std::string>{"llm_config"})) << "no secret in the file";
  EXPECT_EQ(keys_of(saved["llm_config"]["providers"]["openai"]),
            (std::vector<std::string>{"apiKey", "baseUrl", "customModels", "model", "providerId"}))
      << "stored with sorted members and without unknown ones";
  EXPECT_EQ(saved["llm_config"]["providers"]["openai"]["apiKey"], "");

  Json answer = commands.ok("get_llm_config");
  // Members that the command does not know are dropped when it stores, so they are taken out of
  // the expected value before the comparison.
  incoming["providers"]["openai"].erase("extra");
  incoming.erase("ignored");
  EXPECT_EQ(redact_api_keys(answer), redact_api_keys(incoming));
  EXPECT_TRUE(same_secret(answer["providers"]["deepseek"]["apiKey"].get<std::string>(), " sk-ab\tcd中1234 "))
      << "keys come back as stored, not sanitised";
  EXPECT_TRUE(same_secret(answer["providers"]["openai"]["apiKey"].get<std::string>(), "oa-key-1"));
}

// A deepseek entry with an empty key is not a request to clear: the older key stays and fills the
// gap on reading. Leaving the entry out altogether is what removes it, as the next test shows.
TEST(SettingsCommandsTest, SetLlmConfigWithoutADeepSeekKeyLeavesTheOlderKey) {
  IsolatedHome home;
  CommandHarness commands;
  ASSERT_TRUE(commands.credentials().write("deepseek_api_key", "sk-older-key").ok());
  commands.ok("set_llm_config", {{"config", config("openai", {{"openai", provider("openai", "oa-key-1")},
                                                              {"deepseek", provider("deepseek", "")}})}});
  EXPECT_TRUE(same_secret(entry(commands, "deepseek_api_key"), "sk-older-key"));
  Json answer = commands.ok("get_llm_config");
  EXPECT_TRUE(same_secret(answer["providers"]["deepseek"]["apiKey"].get<std::string>(), "sk-older-key"))
      << "an empty deepseek key is filled from the older key";

}

TEST(SettingsCommandsTest, SetLlmConfigWithoutTheDeepSeekEntryRemovesTheOlderKey) {
  IsolatedHome home;
  CommandHarness commands;
  // A key saved for DeepSeek is mirrored as the older single key; clearing the provider sends the
  // configuration without its entry, and the older key must not keep the cleared key in use.
  commands.ok("set_llm_config", {{"config", config("deepseek", {{"deepseek", provider("deepseek", "sk-saved-12345")},
                                                                {"openai", provider("openai", "oa-key-1")}})}});
  ASSERT_TRUE(same_secret(entry(commands, "deepseek_api_key"), "sk-saved-12345"));
  EXPECT_TRUE(commands.ok("get_api_key_status")["configured"].get<bool>());

  commands.ok("set_llm_config", {{"config", config("deepseek", {{"openai", provider("openai", "oa-key-1")}})}});
  EXPECT_FALSE(entry(commands, "deepseek_api_key").has_value()) << "the older key is gone from the keyring";
  Json answer = commands.ok("get_llm_config");
  EXPECT_FALSE(answer["providers"].contains("deepseek")) << "the older key no longer brings the entry back";
  EXPECT_FALSE(commands.ok("get_api_key_status")["configured"].get<bool>());
  EXPECT_EQ(api_key_of(commands.ok("get_api_key")), "");
  EXPECT_TRUE(same_secret(answer["providers"]["openai"]["apiKey"].get<std::string>(), "oa-key-1")) << "others stay";
}

// The argument is checked for shape before the command runs, so the errors carry the prefix for
// invalid arguments. Leaving out customModels is allowed and gives an empty list, but an explicit
// null is refused.
TEST(SettingsCommandsTest, AnUnreadableConfigArgumentIsRefusedBeforeTheBody) {
  IsolatedHome home;
  CommandHarness commands;
  Json wrong_key_type = config("x", {{"x", provider("x", "")}});
  wrong_key_type["providers"]["x"]["apiKey"] = 5;
  Json null_models = config("x", {{"x", provider("x", "")}});
  null_models["providers"]["x"]["customModels"] = nullptr;
  std::vector<Json> unreadable = {
      Json{{"providers", Json::object()}},                                          // no active provider
      Json{{"activeProviderId", 1}, {"providers", Json::object()}},                 // not a text
      config("x", {{"x", {{"providerId", "x"}, {"apiKey", ""}, {"baseUrl", ""}}}}),  // no model
      config("x", Json::array()),
      wrong_key_type,
      null_models,
      Json("text"),
  };
  for (const Json& bad : unreadable) {
    std::string error = commands.error("set_llm_config", {{"config", bad}});
    // Only the prefix is pinned; the detail after it differs from case to case.
    EXPECT_EQ(error.rfind("invalid args `config` for command `set_llm_config`: ", 0), 0u) << error;
  }
  Json no_models = config("x", {{"x", provider("x", "")}});
  no_models["providers"]["x"].erase("customModels");
  commands.ok("set_llm_config", {{"config", no_models}});
  EXPECT_EQ(commands.ok("get_llm_config")["providers"]["x"]["customModels"], Json::array());
  // The configuration stored has no deepseek entry, so no mirror may appear in the keyring.
  EXPECT_FALSE(entry(commands, "deepseek_api_key"));
}

// Length counts after sanitising. The four inputs shrink to 0, 6, 3 and 7 characters; the last,
// "sk-1234", shows that line breaks and tabs do not help a key over the limit.
TEST(SettingsCommandsTest, SetApiKeyRefusesShortKeysAndChangesNothing) {
  IsolatedHome home;
  CommandHarness commands;
  for (const char* key : {"", "  abcdef  ", "sk-中文中文中文中文", "sk-\n\t1234"}) {
    EXPECT_EQ(commands.error("set_api_key", {{"apiKey", key}}), kRefusal);
  }
  // The refusal comes before any write, so neither the file nor the keyring has been touched.
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(commands.memory_credentials.entry_count(), 0u);
}

// set_api_key writes to the deepseek entry and the older key, not to the active provider. A
// missing entry is created from the defaults, hence the model "deepseek-chat", and openai stays
// active.
TEST(SettingsCommandsTest, SetApiKeyFillsTheDeepSeekEntryWhicheverProviderIsActive) {
  IsolatedHome home;
  CommandHarness commands;
  commands.ok("set_llm_config", {{"config", config("openai", {{"openai", provider("openai", "oa-key-1")}})}});
  EXPECT_EQ(commands.ok("set_api_key", {{"apiKey", " sk-12中34\n5678 "}}), Json(nullptr));

  EXPECT_TRUE(same_secret(entry(commands, "deepseek_api_key"), "sk-12345678"));
  Json answer = commands.ok("get_llm_config");
  EXPECT_EQ(answer["activeProviderId"], "openai");
  EXPECT_TRUE(same_secret(answer["providers"]["deepseek"]["apiKey"].get<std::string>(), "sk-12345678"));
  EXPECT_EQ(answer["providers"]["deepseek"]["model"], "deepseek-chat");
  // The key just set is not the one answered, because reading follows the active provider.
  EXPECT_TRUE(same_secret(api_key_of(commands.ok("get_api_key")), "oa-key-1")) << "the active entry's key";
  Json saved = saved_settings();
  EXPECT_EQ(keys_of(saved), (std::vector<std::string>{"llm_config"}));
  EXPECT_EQ(saved["llm_config"]["providers"]["deepseek"]["apiKey"], "");
}

TEST(SettingsCommandsTest, SetApiKeyOverAnUnreadableConfigurationStartsFromTheDefault) {
  IsolatedHome home;
  CommandHarness commands;
  // The second setting is there to show that replacing an unusable llm_config leaves the rest of
  // the file alone.
  write_text(settings_file(), R"({"llm_config": "oops", "export_directory": "/srv/books"})");
  commands.ok("set_api_key", {{"apiKey", "sk-12345678"}});
  Json answer = commands.ok("get_llm_config");
  Json expected = default_config();
  // redact_api_keys puts this text in place of a key that is present, so the comparison checks
  // that there is a key without showing it.
  expected["providers"]["deepseek"]["apiKey"] = "<key>";
  EXPECT_EQ(redact_api_keys(answer), expected);
  EXPECT_EQ(saved_settings()["export_directory"], "/srv/books") << "other settings stay";
}

// Clearing acts on two things: the active entry's key and the older key. Here the older key is the
// mirror of the deepseek entry, and that entry keeps its own copy, so DeepSeek still has a key
// afterwards.
TEST(SettingsCommandsTest, ClearApiKeyEmptiesTheActiveEntryAndDropsTheOlderKey) {
  IsolatedHome home;
  CommandHarness commands;
  commands.ok("set_llm_config", {{"config", config("openai", {{"openai", provider("openai", "oa-key-1")},
                                                              {"deepseek", provider("deepseek", "sk-12345678")}})}});
  EXPECT_EQ(commands.ok("clear_api_key"), Json(nullptr));
  EXPECT_FALSE(entry(commands, "deepseek_api_key"));
  Json answer = commands.ok("get_llm_config");
  EXPECT_TRUE(answer["providers"]["openai"]["apiKey"] == "") << "the active entry's key is emptied";
  EXPECT_TRUE(same_secret(answer["providers"]["deepseek"]["apiKey"].get<std::string>(), "sk-12345678"))
      << "only the active entry is emptied";
  Json keys;
  // The keyring holds all provider keys in one JSON object under "llm_config". The check for the
  // entry comes first, so the value is not dereferenced when it is absent.
  ASSERT_TRUE(entry(commands, "llm_config") && parse_json(*entry(commands, "llm_config"), keys));
  // An emptied key is removed from the object instead of being kept as an empty text.
  EXPECT_EQ(keys_of(keys), (std::vector<std::string>{"deepseek"}));
}

TEST(SettingsCommandsTest, ClearApiKeyWithoutAnActiveEntryOnlyDropsTheOlderKey) {
  IsolatedHome home;
  CommandHarness commands;
  Json stored = config("gone", {{"openai", provider("openai", "oa-key-1")}});
  commands.ok("set_llm_config", {{"config", stored}});
  // The older key must be written after set_llm_config: this configuration has no deepseek entry,
  // so that command would have removed it and left nothing for the clear to do.
  ASSERT_TRUE(commands.credentials().write("deepseek_api_key", "sk-12345678").ok());
  commands.ok("clear_api_key");
  EXPECT_FALSE(entry(commands, "deepseek_api_key"));
  EXPECT_EQ(redact_api_keys(commands.ok("get_llm_config")), redact_api_keys(stored));
  EXPECT_TRUE(same_secret(commands.ok("get_llm_config")["providers"]["openai"]["apiKey"].get<std::string>(),
                          "oa-key-1"));

  // An unreadable stored configuration is left as it is.
  IsolatedHome other;
  CommandHarness fresh;
  write_text(settings_file(), R"({"llm_config": 5})");
  fresh.ok("clear_api_key");
  EXPECT_EQ(saved_settings(), (Json{{"llm_config", 5}}));
}

// Covers two sources of failure, a settings file that does not parse and a keyring that refuses.
// Both give the "Store error: " prefix, and in both cases nothing may be half written.
TEST(SettingsCommandsTest, StoreFailuresAnswerTheStoreText) {
  IsolatedHome home;
  CommandHarness commands;
  const std::string broken = "{\"llm_config\": {";
  // Must be in place before the first command, which is when the harness opens the settings store.
  write_text(settings_file(), broken);
  for (const char* name : {"get_llm_config", "get_api_key_status", "get_api_key", "clear_api_key"}) {
    std::string error = commands.error(name);
    EXPECT_EQ(error.rfind("Store error: cannot parse " + settings_file().string(), 0), 0u) << name << ": " << error;
  }
  EXPECT_EQ(commands.error("set_api_key", {{"apiKey", "sk-12345678"}}).rfind("Store error: ", 0), 0u);
  EXPECT_EQ(read_text(settings_file()), broken) << "the file is left for the user";
  // set_api_key must fail on the file before it puts the key in the keyring, or a key would be
  // left without its configuration.
  EXPECT_EQ(commands.memory_credentials.entry_count(), 0u);

  IsolatedHome other;
  CommandHarness locked;
  // With the keyring failing, all three commands that write pass its text on unchanged after the
  // prefix.
  locked.memory_credentials.fail_with("Cannot create an item in a locked collection");
  EXPECT_EQ(locked.error("set_api_key", {{"apiKey", "sk-12345678"}}),
            "Store error: Cannot create an item in a locked collection");
  EXPECT_EQ(locked.error("set_llm_config", {{"config", config("x", {{"x", provider("x", "k")}})}}),
            "Store error: Cannot create an item in a locked collection");
  EXPECT_EQ(locked.error("clear_api_key"), "Store error: Cannot create an item in a locked collection");
  // This looks in the second home, where no file was written by hand, so a file here could only
  // come from one of the failed commands.
  EXPECT_FALSE(fs::exists(settings_file())) << "a failed command writes nothing";
}

// Blanks are trimmed at the ends only, so the one inside "my exports" stays. Both folder levels
// are created, and the trimmed path is what gets stored.
TEST(SettingsCommandsTest, ExportDirectoryIsTrimmedCreatedAndRemembered) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path chosen = home.home() / "my exports" / "books";
  EXPECT_EQ(commands.ok("set_export_directory", {{"directory", "  " + chosen.string() + "\n"}}), Json(nullptr));
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(saved_settings(), (Json{{"export_directory", chosen.string()}}));

  Json settings = commands.ok("get_export_settings");
  EXPECT_EQ(keys_of(settings), (std::vector<std::string>{"exportDirectory", "defaultMode", "defaultDirectoryHint"}));
  EXPECT_EQ(settings["exportDirectory"], chosen.string());
  EXPECT_EQ(settings["defaultMode"], "data_exports");
  fs::path exports = home.default_data_dir() / "exports";
  EXPECT_EQ(settings["defaultDirectoryHint"],
            "未单独指定时，默认集中归档到数据目录下的 exports/ 文件夹（" + exports.string() + "）");
  EXPECT_TRUE(fs::is_directory(exports)) << "reading the settings creates the exports folder";
  // The service function that other code calls must agree with the command's answer.
  EXPECT_EQ(configured_export_directory(commands.settings()), chosen.string());

  EXPECT_EQ(commands.ok("clear_export_directory"), Json(nullptr));
  EXPECT_EQ(commands.ok("get_export_settings")["exportDirectory"], Json(nullptr));
  // Clearing removes the member instead of storing null, so the file is left as an empty object.
  EXPECT_EQ(saved_settings(), Json::object());
  // With the file gone saved_settings would give null, so finding an empty object afterwards
  // proves that the command wrote the file again.
  fs::remove(settings_file());
  EXPECT_EQ(commands.ok("clear_export_directory"), Json(nullptr));
  EXPECT_EQ(saved_settings(), Json::object()) << "clearing nothing still saves";
}

// The text is trimmed first, so blank input gets its own message. What remains must be an absolute
// path; "~" is not expanded and counts as relative.
TEST(SettingsCommandsTest, ExportDirectoryRefusals) {
  IsolatedHome home;
  CommandHarness commands;
  struct Case {
    std::string directory;
    std::string error;
  } cases[] = {
      {"", "导出目录不能为空。"},
      {" \t\n", "导出目录不能为空。"},
      {"relative/books", "请选择有效的绝对路径目录。"},
      {"~/books", "请选择有效的绝对路径目录。"},
      {"./books", "请选择有效的绝对路径目录。"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(commands.error("set_export_directory", {{"directory", test.directory}}), test.error) << test.directory;
  }
  write_text(home.home() / "a-file", "x");
  // "a-file" is a regular file, so a folder cannot be created below it. The path itself is valid,
  // which is why an IO error comes back and not a refusal.
  std::string error = commands.error("set_export_directory", {{"directory", (home.home() / "a-file" / "sub").string()}});
  EXPECT_EQ(error.rfind("IO error: ", 0), 0u) << error;
  EXPECT_FALSE(fs::exists(settings_file())) << "nothing stored";
}

TEST(SettingsCommandsTest, StoredExportDirectoriesThatAreNotAbsoluteTextsCountAsNone) {
  // Each item is JSON source pasted into the file, so the first is a text of two blanks and the
  // third a number. A value that set_export_directory would not store reads as not set, without an
  // error.
  for (const char* stored : {R"("  ")", R"("relative")", R"(42)", R"(null)", R"({"a": 1})"}) {
    IsolatedHome home;
    CommandHarness commands;
    write_text(settings_file(), std::string("{\"export_directory\": ") + stored + "}");
    EXPECT_EQ(commands.ok("get_export_settings")["exportDirectory"], Json(nullptr)) << stored;
    EXPECT_EQ(configured_export_directory(commands.settings()), std::nullopt) << stored;
  }
  IsolatedHome home;
  CommandHarness commands;
  // Blanks are trimmed on reading too, so a path edited by hand works.
  write_text(settings_file(), R"({"export_directory": "  /srv/out  "})");
  EXPECT_EQ(commands.ok("get_export_settings")["exportDirectory"], "/srv/out");
  write_text(settings_file(), "not json");
  // A second harness is needed because the first has already opened its store and would not meet
  // the broken file while opening. Reading then answers null, but clearing, which has to save,
  // reports the error.
  CommandHarness unreadable;
  EXPECT_EQ(unreadable.ok("get_export_settings")["exportDirectory"], Json(nullptr)) << "the store does not open";
  EXPECT_EQ(unreadable.error("clear_export_directory").rfind("Store error: cannot parse", 0), 0u);
}

TEST(SettingsCommandsTest, AFailedSaveOfTheExportDirectoryHasItsOwnText) {
  IsolatedHome home;
  CommandHarness commands;
  // The order matters: the store must be open before its folder's place is taken, so that the
  // failure comes from the save and not from opening.
  commands.ok("get_export_settings");  // opens the store while its folder does not exist yet
  // A regular file now has the folder's name, so the folder cannot be created when the store
  // saves.
  write_text(settings_file().parent_path(), "a file where the settings folder belongs");
  fs::path chosen = home.home() / "out";
  std::string error = commands.error("set_export_directory", {{"directory", chosen.string()}});
  EXPECT_EQ(error.rfind("保存导出目录失败：cannot create ", 0), 0u) << error;
  // The value stays in the open store although the save failed, so the same harness still answers
  // it.
  EXPECT_EQ(commands.ok("get_export_settings")["exportDirectory"], chosen.string()) << "kept for the next save";
  error = commands.error("clear_export_directory");
  EXPECT_EQ(error.rfind("清除导出目录失败：cannot create ", 0), 0u) << error;
}

TEST(SettingsCommandsTest, ExportsDirFollowsTheDataDirectory) {
  IsolatedHome home;
  Result<fs::path> exports = exports_dir();
  ASSERT_TRUE(exports.ok());
  EXPECT_EQ(*exports, home.default_data_dir() / "exports");
  EXPECT_TRUE(fs::is_directory(*exports));
  // Removing the folder between the calls shows that exports_dir does not rely on having created
  // it once.
  fs::remove_all(*exports);
  ASSERT_TRUE(exports_dir().ok());
  EXPECT_TRUE(fs::is_directory(*exports)) << "created again on every call";
}

}  // namespace
}  // namespace lf
