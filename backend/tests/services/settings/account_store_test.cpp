/*
 * Checks where account values end up when they are set, read and deleted by key. Plain keys go to
 * the JSON settings file, while the access and refresh tokens go to a credential store. The tests
 * act through the same three functions on a fresh fixture, then look behind them at the file and
 * at the credential entry. Tokens found in the file are moved or dropped on the next read or
 * write, and failures of one storage are kept apart from the other.
 */
#include "services/settings/account_store.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::same_secret;
using testing::write_text;

using Fixture = testing::TempSettings;

TEST(AccountStoreTest, PlainKeysAreTextsInTheSettingsFileSavedBeforeReturning) {
  Fixture fixture;
  EXPECT_EQ(store_get_string(fixture.settings, "account_api_base"), std::nullopt);
  ASSERT_TRUE(store_set_and_save(fixture.settings, "account_api_base", " https://a.example/ ").ok());
  EXPECT_EQ(fixture.on_disk(), (Json{{"account_api_base", " https://a.example/ "}})) << "stored exactly as given";
  EXPECT_EQ(store_get_string(fixture.settings, "account_api_base"), " https://a.example/ ");

  ASSERT_TRUE(store_delete_and_save(fixture.settings, "account_api_base").ok());
  EXPECT_EQ(fixture.on_disk(), Json::object());
  // With the key already gone and the file removed, the next delete has nothing to change but must
  // still succeed.
  fs::remove(fixture.file);
  ASSERT_TRUE(store_delete_and_save(fixture.settings, "account_api_base").ok()) << "deleting an absent key";
  EXPECT_EQ(fixture.on_disk(), Json::object()) << "still saves the store";
}

TEST(AccountStoreTest, OnlyAJsonStringCountsAsAStoredText) {
  Fixture fixture;
  // A number, null and an object read as absent rather than being turned into text. The empty
  // string is a real value, so callers can tell "" from a missing key.
  write_text(fixture.file, R"({"account_api_base": 8787, "a": null, "b": {"x": 1}, "c": ""})");
  for (const char* key : {"account_api_base", "a", "b", "missing"}) {
    EXPECT_EQ(store_get_string(fixture.settings, key), std::nullopt) << key;
  }
  EXPECT_EQ(store_get_string(fixture.settings, "c"), "");
}

TEST(AccountStoreTest, TokensLiveInTheCredentialStore) {
  Fixture fixture;
  for (const char* key : {"account_access_token", "account_refresh_token"}) {
    ASSERT_TRUE(store_set_and_save(fixture.settings, key, "token-value").ok()) << key;
    // A failed EXPECT_TRUE prints the expression, not the value the store returned, which is why
    // tokens are not compared with EXPECT_EQ.
    EXPECT_TRUE(same_secret(fixture.entry(key), "token-value")) << key;
    EXPECT_TRUE(same_secret(store_get_string(fixture.settings, key), "token-value")) << key;
  }
  // Setting "" replaces the earlier token and does not act as a delete.
  ASSERT_TRUE(store_set_and_save(fixture.settings, "account_access_token", "").ok());
  EXPECT_TRUE(same_secret(store_get_string(fixture.settings, "account_access_token"), ""))
      << "an empty token is a stored token";
  EXPECT_FALSE(fs::exists(fixture.file)) << "no token reaches the settings file";

  ASSERT_TRUE(store_delete_and_save(fixture.settings, "account_access_token").ok());
  EXPECT_FALSE(fixture.entry("account_access_token"));
  EXPECT_FALSE(store_get_string(fixture.settings, "account_access_token"));
  EXPECT_EQ(fixture.on_disk(), Json::object());
}

TEST(AccountStoreTest, ATokenFromAnOlderSettingsFileMovesOnFirstRead) {
  Fixture fixture;
  write_text(fixture.file, R"({"account_refresh_token": "old-token", "account_api_base": "https://a.example"})");
  // This read has a side effect: it puts the token into the credential store and takes it out of
  // the file. The checks below depend on it having run, and they show that the plain key beside
  // the token stays.
  EXPECT_TRUE(same_secret(store_get_string(fixture.settings, "account_refresh_token"), "old-token"));
  EXPECT_TRUE(same_secret(fixture.entry("account_refresh_token"), "old-token"));
  EXPECT_EQ(fixture.on_disk(), (Json{{"account_api_base", "https://a.example"}}));
}

TEST(AccountStoreTest, WritingATokenDropsACopyLeftInTheFile) {
  Fixture fixture;
  write_text(fixture.file, R"({"account_access_token": "old-token"})");
  // No read comes first, so the write itself has to remove the old copy; otherwise the old token
  // would stay behind in the file.
  ASSERT_TRUE(store_set_and_save(fixture.settings, "account_access_token", "new-token").ok());
  EXPECT_EQ(fixture.on_disk(), Json::object());
  EXPECT_TRUE(same_secret(store_get_string(fixture.settings, "account_access_token"), "new-token"));
}

TEST(AccountStoreTest, AnUnreadableSettingsFile) {
  Fixture fixture;
  // The closing brace is missing, so the text does not parse.
  const std::string broken = "{\"account_api_base\": \"https://a.example\"";
  write_text(fixture.file, broken);
  EXPECT_EQ(store_get_string(fixture.settings, "account_api_base"), std::nullopt) << "reads give nothing";

  Status set = store_set_and_save(fixture.settings, "account_api_base", "https://b.example");
  ASSERT_FALSE(set.ok());
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message open.
  EXPECT_EQ(app_error_display(set.error()).rfind("Store error: cannot parse", 0), 0u) << app_error_display(set.error());
  EXPECT_FALSE(store_delete_and_save(fixture.settings, "account_api_base").ok());

  // The session does not depend on the settings file.
  ASSERT_TRUE(store_set_and_save(fixture.settings, "account_access_token", "token-value").ok());
  EXPECT_TRUE(same_secret(store_get_string(fixture.settings, "account_access_token"), "token-value"));
  EXPECT_EQ(read_text(fixture.file), broken) << "the file is left for the user";
}

TEST(AccountStoreTest, ACredentialStoreFailureIsAStoreErrorWithItsOwnText) {
  Fixture fixture;
  // The failure covers writing, deleting and reading for both tokens in the loop below.
  fixture.credentials.fail_with("Cannot create an item in a locked collection");
  for (const char* key : {"account_access_token", "account_refresh_token"}) {
    Status set = store_set_and_save(fixture.settings, key, "token-value");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(app_error_display(set.error()), "Store error: Cannot create an item in a locked collection");
    Status removed = store_delete_and_save(fixture.settings, key);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(app_error_display(removed.error()), "Store error: Cannot create an item in a locked collection");
    // A read returns an optional and no error, so a caller cannot tell a locked credential store
    // from a missing token; only set and delete report the cause.
    EXPECT_FALSE(store_get_string(fixture.settings, key)) << "a failed read counts as absent";
  }
  // A token that could not be stored is not written to the settings file instead.
  EXPECT_FALSE(fs::exists(fixture.file));
}

}  // namespace
}  // namespace lf
