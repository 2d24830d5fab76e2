/*
 * Checks how the settings store divides its values between a JSON file and a credential store:
 * secret texts and the apiKey members of llm_config go to credential entries, the rest to the
 * file. Tests build a Fixture on a temporary folder and compare what get answers, what the file
 * holds and what the credential entry holds. Tests that need earlier content write the file before
 * opening the store, because a second open answers the same object. Reading can also write: a
 * secret found in the file is moved out by get, unless the credential store fails.
 */
#include "services/settings/settings_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::same_secret;
using testing::write_text;

// The settings file one folder down, so that saving has to create its folder.
struct Fixture : testing::TempSettings {
  Fixture() : TempSettings("config/settings.json") {}

  // Goes through settings.open() on each call, so repeated calls reach one store. The check is an
  // EXPECT because the ASSERT macros return without a value and can't stand in a function that
  // returns one. Call it only where opening must succeed; the test of a broken file calls
  // settings.open() itself.
  SettingsStore& store() {
    Result<SettingsStore*> opened = settings.open();
    EXPECT_TRUE(opened.ok()) << (opened ? "" : app_error_display(opened.error()));
    return **opened;
  }
};

// For these keys the whole value is the secret, unlike llm_config, where only the apiKey members
// are.
const std::string kSecretKeys[] = {"deepseek_api_key", "account_access_token", "account_refresh_token"};

TEST(SettingsStoreTest, OpensOnceAndSharesTheStore) {
  Fixture fixture;
  Result<SettingsStore*> first = fixture.settings.open();
  Result<SettingsStore*> second = fixture.settings.open();
  ASSERT_TRUE(first.ok() && second.ok());
  // Compares the two pointers, so it asks for the same object and not just an equal one. The value
  // set through the first is then read through the second with no save in between.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ((*first)->get("export_directory"), std::nullopt);
  ASSERT_TRUE((*first)->set("export_directory", "/tmp/x").ok());
  EXPECT_EQ((*second)->get("export_directory"), Json("/tmp/x"));
}

TEST(SettingsStoreTest, AnUnparsableFileIsReportedOnEveryOpenUntilTheUserMendsIt) {
  Fixture fixture;
  write_text(fixture.file, "{\"export_directory\": ");
  // Two attempts show that a failed open is not remembered as a result, and the open after the
  // file is mended shows that the failure isn't either.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Result<SettingsStore*> opened = fixture.settings.open();
    ASSERT_FALSE(opened.ok());
    // rfind with position 0 matches only at the start, so this pins the prefix and the path and
    // leaves the parser's own wording free.
    EXPECT_EQ(app_error_display(opened.error()).rfind("Store error: cannot parse " + fixture.file.string(), 0), 0u)
        << app_error_display(opened.error());
  }
  // The broken text has to survive the failed opens, or the user would have nothing left to mend.
  EXPECT_EQ(read_text(fixture.file), "{\"export_directory\": ");
  write_text(fixture.file, "{\"export_directory\": \"/srv\"}");
  EXPECT_EQ(fixture.store().get("export_directory"), Json("/srv"));
}

TEST(SettingsStoreTest, TheFileLiesInTheXdgConfigurationFolder) {
  testing::IsolatedHome home;
  // An absolute XDG_CONFIG_HOME is used as it stands. With none, or with a relative one, the path
  // falls back to .config under the home, as the XDG rules call a relative value invalid.
  struct Case {
    std::optional<std::string> config_home;
    fs::path expected;
  } cases[] = {
      {(home.home() / "cfg").string(), home.home() / "cfg" / "com.lanternfly.app" / "settings.json"},
      {std::nullopt, home.home() / ".config" / "com.lanternfly.app" / "settings.json"},
      {"relative/cfg", home.home() / ".config" / "com.lanternfly.app" / "settings.json"},
  };
  for (const Case& test : cases) {
    // The variable changes with each turn, so settings_file_path has to read it on every call and
    // can't keep its first answer.
    testing::ScopedEnv env({{"XDG_CONFIG_HOME", test.config_home}});
    Result<fs::path> path = settings_file_path();
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, test.expected);
  }
}

TEST(SettingsStoreTest, SecretTextsGoToTheCredentialStoreAndNeverToTheFile) {
  for (const std::string& key : kSecretKeys) {
    // A new fixture for each key keeps an entry written for one key from satisfying the checks of
    // the next.
    Fixture fixture;
    SettingsStore& store = fixture.store();
    ASSERT_TRUE(store.set(key, "secret-value-1").ok());
    ASSERT_TRUE(store.set("export_directory", "/tmp/out").ok());
    ASSERT_TRUE(store.save().ok());
    // Secrets are compared inside EXPECT_TRUE because EXPECT_EQ would print both values when it
    // fails.
    EXPECT_TRUE(same_secret(fixture.entry(key), "secret-value-1")) << key;
    // Comparing the whole file is stricter than looking for the secret: it also fails if the key
    // stays behind with an empty text.
    EXPECT_EQ(fixture.on_disk(), (Json{{"export_directory", "/tmp/out"}})) << key;
    std::optional<Json> read = store.get(key);
    ASSERT_TRUE(read && read->is_string()) << key;
    EXPECT_TRUE(same_secret(read->get<std::string>(), "secret-value-1")) << key;

    ASSERT_TRUE(store.remove(key).ok());
    // The entry is gone right after remove, with no save needed.
    EXPECT_FALSE(fixture.entry(key)) << key;
    EXPECT_FALSE(store.get(key)) << key;
    ASSERT_TRUE(store.remove(key).ok()) << "removing an absent secret is fine";
    EXPECT_FALSE(store.set(key, 42).ok()) << "a secret is a text";
  }
}

TEST(SettingsStoreTest, ASecretLeftInTheClearMovesOnFirstRead) {
  for (const std::string& key : kSecretKeys) {
    Fixture fixture;
    write_text(fixture.file, "{\"" + key + "\": \"old-clear-secret\", \"account_api_base\": \"https://a.example\"}");
    SettingsStore& store = fixture.store();
    std::optional<Json> first = store.get(key);
    ASSERT_TRUE(first && first->is_string()) << key;
    EXPECT_TRUE(same_secret(first->get<std::string>(), "old-clear-secret")) << key;
    // The read alone has filled the entry and rewritten the file; the test never calls save. The
    // member that isn't secret has to survive that rewrite.
    EXPECT_TRUE(same_secret(fixture.entry(key), "old-clear-secret")) << key;
    EXPECT_EQ(fixture.on_disk(), (Json{{"account_api_base", "https://a.example"}})) << key;
    std::optional<Json> again = store.get(key);
    ASSERT_TRUE(again && again->is_string());
    EXPECT_TRUE(same_secret(again->get<std::string>(), "old-clear-secret")) << "now from the credential store";
  }
}

// A configuration as the settings page sends it (the file holds its members in byte order).
Json config_with_keys(const std::string& deepseek_key, const std::string& openai_key) {
  // Both providers carry the same five members, and a test makes an invalid configuration by
  // erasing one. With two empty keys this is also the form the file must hold once the keys have
  // moved out.
  return Json{{"activeProviderId", "openai"},
              {"providers",
               {{"deepseek", {{"apiKey", deepseek_key}, {"baseUrl", "https://d.example/v1"}, {"customModels", Json::array()},
                              {"model", "m"}, {"providerId", "deepseek"}}},
                {"openai", {{"apiKey", openai_key}, {"baseUrl", "https://o.example/v1"}, {"customModels", Json::array()},
                            {"model", "g"}, {"providerId", "openai"}}}}}};
}

TEST(SettingsStoreTest, WhenTheCredentialStoreRefusesNothingSecretMovesAndNothingChanges) {
  Fixture fixture;
  write_text(fixture.file, "{\"deepseek_api_key\": \"old-clear-secret\"}");
  fixture.credentials.fail_with("The name org.freedesktop.secrets was not provided by any .service files");
  SettingsStore& store = fixture.store();
  std::optional<Json> read = store.get("deepseek_api_key");
  ASSERT_TRUE(read && read->is_string());
  EXPECT_TRUE(same_secret(read->get<std::string>(), "old-clear-secret")) << "still answered from the file";
  // The move failed, so the clear text is the only copy of the secret and has to stay where it is.
  EXPECT_TRUE(read_text(fixture.file) == "{\"deepseek_api_key\": \"old-clear-secret\"}") << "the file changed";

  // Covers both ways of storing a secret: a whole text, and keys taken out of a configuration.
  for (const std::string& key : {std::string("account_access_token"), std::string("llm_config")}) {
    Json value = key == "llm_config" ? config_with_keys("new-secret", "") : Json("new-secret");
    Status set = store.set(key, value);
    ASSERT_FALSE(set.ok()) << key;
    EXPECT_EQ(app_error_display(set.error()),
              "Store error: The name org.freedesktop.secrets was not provided by any .service files");
    // For llm_config this also shows that set is all or nothing: the configuration is not kept
    // without its keys.
    EXPECT_FALSE(store.get(key)) << key << ": nothing was set";
    // Nothing is stored under the key, yet remove fails, because a refusal is not the same as an
    // absent entry, which remove accepts.
    EXPECT_FALSE(store.remove(key).ok()) << key;
  }
  EXPECT_FALSE(store.get("account_refresh_token")) << "a failed read counts as absent";
}

TEST(SettingsStoreTest, LlmConfigKeepsItsKeysInOneCredentialEntry) {
  Fixture fixture;
  SettingsStore& store = fixture.store();
  // Only deepseek has a key here, so the entry becomes an object with the one member deepseek,
  // while the file gets both providers with an empty apiKey.
  ASSERT_TRUE(store.set("llm_config", config_with_keys("ds-key-123", "")).ok());
  ASSERT_TRUE(store.save().ok());
  Json on_disk = fixture.on_disk();
  EXPECT_EQ(on_disk["llm_config"], config_with_keys("", "")) << "every apiKey is empty in the file";
  Json entry;
  ASSERT_TRUE(fixture.entry("llm_config") && parse_json(*fixture.entry("llm_config"), entry));
  EXPECT_EQ(entry.size(), 1u) << "an empty key stays out of the entry";
  EXPECT_TRUE(same_secret(entry["deepseek"].get<std::string>(), "ds-key-123"));

  std::optional<Json> read = store.get("llm_config");
  ASSERT_TRUE(read);
  // Any text that isn't empty will do for the first key, since both sides are redacted before
  // EXPECT_EQ could print them.
  EXPECT_EQ(testing::redact_api_keys(*read), testing::redact_api_keys(config_with_keys("x", "")));
  EXPECT_TRUE(same_secret((*read)["providers"]["deepseek"]["apiKey"].get<std::string>(), "ds-key-123"));

  // A set replaces the entry and does not merge with it: empty keys here delete the earlier
  // ds-key-123.
  ASSERT_TRUE(store.set("llm_config", config_with_keys("", "")).ok());
  EXPECT_FALSE(fixture.entry("llm_config")) << "no key left: the entry goes";
  ASSERT_TRUE(store.set("llm_config", config_with_keys("ds-key-123", "oa-key-456")).ok());
  ASSERT_TRUE(store.remove("llm_config").ok());
  EXPECT_FALSE(fixture.entry("llm_config"));
  EXPECT_FALSE(store.get("llm_config"));
}

TEST(SettingsStoreTest, LlmConfigKeysLeftInTheClearMoveOnFirstReadAndMergeWithTheEntry) {
  Fixture fixture;
  // The entry starts with an older openai key and a key for a provider that the file doesn't name,
  // so that the merge has one conflict and one bystander.
  ASSERT_TRUE(fixture.credentials.write("llm_config", R"({"openai":"oa-old","other":"ot-key"})").ok());
  // The older file lists its members in no particular order.
  Json unordered = config_with_keys("ds-clear", "oa-clear");
  unordered["providers"]["deepseek"].erase("apiKey");
  unordered["providers"]["deepseek"]["apiKey"] = "ds-clear";
  write_text(fixture.file, Json{{"llm_config", unordered}}.dump());
  SettingsStore& store = fixture.store();
  std::optional<Json> read = store.get("llm_config");
  ASSERT_TRUE(read);
  EXPECT_TRUE(same_secret((*read)["providers"]["deepseek"]["apiKey"].get<std::string>(), "ds-clear"));
  EXPECT_TRUE(same_secret((*read)["providers"]["openai"]["apiKey"].get<std::string>(), "oa-clear"));
  EXPECT_FALSE((*read)["providers"].contains("other")) << "entry keys of absent providers are ignored";

  EXPECT_EQ(fixture.on_disk()["llm_config"], config_with_keys("", "")) << "the file is saved without the keys";
  // The eight spaces are four levels of two: the root, llm_config, providers and the provider that
  // holds apiKey.
  EXPECT_NE(read_text(fixture.file).find("{\n        \"apiKey\": \"\",\n        \"baseUrl\""), std::string::npos)
      << "members are written in ascending byte order";
  Json entry;
  ASSERT_TRUE(parse_json(*fixture.entry("llm_config"), entry));
  // Two members from the entry and two from the file share openai, which leaves three: deepseek
  // with ds-clear, openai with oa-clear and other with ot-key.
  EXPECT_EQ(entry.size(), 3u);
  EXPECT_TRUE(same_secret(entry["openai"].get<std::string>(), "oa-clear")) << "the clear key replaces the entry's";
  EXPECT_TRUE(same_secret(entry["other"].get<std::string>(), "ot-key")) << "other providers' keys stay";

  // The file now holds empty keys, so this answer has to be put together from the file and the
  // entry.
  std::optional<Json> again = store.get("llm_config");
  ASSERT_TRUE(again);
  EXPECT_TRUE(same_secret((*again)["providers"]["deepseek"]["apiKey"].get<std::string>(), "ds-clear"));
}

TEST(SettingsStoreTest, LlmConfigKeysStayInTheClearWhileTheCredentialStoreFails) {
  Fixture fixture;
  // The text is kept so that the file can be compared byte for byte after the failed move.
  std::string content = Json{{"llm_config", config_with_keys("ds-clear", "")}}.dump();
  write_text(fixture.file, content);
  fixture.credentials.fail_with("locked");
  SettingsStore& store = fixture.store();
  std::optional<Json> read = store.get("llm_config");
  ASSERT_TRUE(read);
  EXPECT_TRUE(same_secret((*read)["providers"]["deepseek"]["apiKey"].get<std::string>(), "ds-clear"));
  EXPECT_TRUE(read_text(fixture.file) == content) << "the file changed";

  // Lifts the failure on the store that is already open, so the move is tried again at a later
  // read without reopening.
  fixture.credentials.fail_with(std::nullopt);
  ASSERT_TRUE(store.get("llm_config"));
  EXPECT_EQ(fixture.on_disk()["llm_config"], config_with_keys("", "")) << "the next read moves the key";
}

TEST(SettingsStoreTest, OnlyAConfigurationIsStoredAsTheLlmConfigAndAnotherShapeIsLeftAlone) {
  Fixture fixture;
  SettingsStore& store = fixture.store();
  Json missing_model = config_with_keys("ds-key-123", "");
  missing_model["providers"]["openai"].erase("model");
  // Each value breaks the shape in its own way. The last one has a usable deepseek key, but openai
  // lacks its model, and that is enough to refuse the whole configuration.
  for (const Json& value : {Json("a text"), Json(42), Json{{"providers", "not an object"}}, Json::array(), missing_model}) {
    Status refused = store.set("llm_config", value);
    ASSERT_FALSE(refused.ok()) << value.dump();
    EXPECT_EQ(app_error_display(refused.error()), "Store error: llm_config holds only a language-model configuration");
    EXPECT_FALSE(store.get("llm_config")) << value.dump();
    EXPECT_FALSE(fixture.entry("llm_config")) << "no key of a refused value reaches the credential store";
  }
  // A value of another shape that an older version stored is answered as absent and not rewritten.
  std::string content = Json{{"llm_config", {{"providers", {{"x", {{"apiKey", "k"}}}}}}}}.dump();
  write_text(fixture.dir / "shaped" / "settings.json", content);
  // The fixture's own store is already open on another file, so a second holder is needed to read
  // this one. Both share the same credentials.
  SharedSettingsStore shaped(fixture.credentials, [&fixture]() -> Result<fs::path> {
    return fixture.dir / "shaped" / "settings.json";
  });
  Result<SettingsStore*> reopened = shaped.open();
  ASSERT_TRUE(reopened.ok());
  EXPECT_FALSE((*reopened)->get("llm_config"));
  // The typed accessor has to agree with get that there is no configuration.
  EXPECT_FALSE((*reopened)->llm_config());
  EXPECT_TRUE(read_text(fixture.dir / "shaped" / "settings.json") == content) << "the file changed";

  write_text(fixture.dir / "other" / "settings.json", "{\"deepseek_api_key\": 7}");
  SharedSettingsStore other(fixture.credentials, [&fixture]() -> Result<fs::path> {
    return fixture.dir / "other" / "settings.json";
  });
  Result<SettingsStore*> opened = other.open();
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE((*opened)->get("deepseek_api_key")) << "a number is no secret to move";
}

TEST(SettingsStoreTest, ConcurrentCommandsLeaveOneConsistentState) {
  Fixture fixture;
  SettingsStore& store = fixture.store();
  std::vector<std::thread> threads;
  // Eight threads of 40 rounds make 320 rounds of three sets each. Rounds 0, 8, 16, 24 and 32 also
  // save, so 40 saves run among the writes.
  for (int thread = 0; thread < 8; ++thread) {
    threads.emplace_back([&store, thread] {
      for (int round = 0; round < 40; ++round) {
        std::string value = "value-" + std::to_string(thread) + "-" + std::to_string(round);
        EXPECT_TRUE(store.set("deepseek_api_key", value).ok());
        EXPECT_TRUE(store.set("llm_config", config_with_keys(value, "")).ok());
        EXPECT_TRUE(store.set("export_directory", "/" + value).ok());
        // This thread has already set a configuration, so some value must be there, though it may
        // be another thread's.
        EXPECT_TRUE(store.get("llm_config").has_value());
        if (round % 8 == 0) {
          EXPECT_TRUE(store.save().ok());
        }
      }
    });
  }
  // The threads use the store by reference, and the final save must come after their last write.
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(store.save().ok());
  Json saved = fixture.on_disk();
  EXPECT_EQ(saved["llm_config"], config_with_keys("", ""));
  EXPECT_FALSE(saved.contains("deepseek_api_key"));
  Json entry;
  ASSERT_TRUE(fixture.entry("llm_config") && parse_json(*fixture.entry("llm_config"), entry));
  // Which thread writes last is open, so the value isn't checked. Every configuration has only a
  // deepseek key, so the entry has one member whoever wins.
  EXPECT_EQ(entry.size(), 1u);
}

}  // namespace
}  // namespace lf
