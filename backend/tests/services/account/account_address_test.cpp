/*
 * Checks how the base address of the account service is chosen. The development switch in the
 * environment wins and leads to the local port; without it the stored setting is used once
 * cleaned; the built-in address stands in when the setting is absent, unusable or unreadable.
 * Fixture pairs a settings store with client options, and resolve() works from both, so a change
 * shows at the next call. Tests that resolve pin the switch with ScopedEnv, or the developer's own
 * variable would decide the result.
 */
#include "services/account/account_address.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

using testing::ScopedEnv;
using testing::write_text;

struct Fixture : testing::TempSettings {
  AccountClientOptions options;

  std::string resolve() { return resolve_api_base(settings, options); }
  // Writes the file directly, past the store, so a test can put in values of any JSON type.
  void store_file(const Json& content) { write_text(file, content.dump()); }
};

TEST(AccountAddressTest, BuiltInAddressIsHttpsWithoutTrailingSlash) {
  const std::string base = builtin_account_api_base();
  EXPECT_EQ(base.rfind("https://", 0), 0u) << base;
  EXPECT_NE(base.back(), '/');
  EXPECT_EQ(local_account_api_base(8787), "http://127.0.0.1:8787");
}

TEST(AccountAddressTest, DevelopmentSwitchTakesOnlyOneAndTrueInAnyCase) {
  struct Case {
    std::optional<std::string> value;
    bool local;
  };
  // No trimming is done and the whole text has to match, so " true" and "11" leave the switch off.
  // The last value has a byte that is not valid UTF-8 and must simply count as off.
  const Case cases[] = {
      {"TRUE", true},   {"True", true},   {"1", true},     {"tRuE", true},       {"true", true},
      {" true", false}, {"true ", false}, {"yes", false},  {"on", false},        {"0", false},
      {"", false},      {"11", false},    {"truee", false}, {std::nullopt, false}, {"tru\xff", false},
  };
  Fixture fixture;
  fixture.store_file({{"account_api_base", "https://127.0.0.1:9443"}});
  for (const Case& test : cases) {
    ScopedEnv env({{"LANTERNFLY_LOCAL_API", test.value}});
    EXPECT_EQ(local_api_switch_on(test.value), test.local) << test.value.value_or("<unset>");
    EXPECT_EQ(fixture.resolve(), test.local ? "http://127.0.0.1:8787" : "https://127.0.0.1:9443")
        << test.value.value_or("<unset>");
  }
  ScopedEnv env({{"LANTERNFLY_LOCAL_API", std::optional<std::string>("1")}});
  fixture.options.local_port = 18787;
  EXPECT_EQ(fixture.resolve(), "http://127.0.0.1:18787") << "tests may move the development port";
}

TEST(AccountAddressTest, StoredAddressIsCleanedOrFallsBackToTheBuiltInAddress) {
  ScopedEnv env({{"LANTERNFLY_LOCAL_API", std::nullopt}});
  const std::string builtin = builtin_account_api_base();
  struct Case {
    Json stored;  // the settings key's JSON value; null: key absent
    std::string expected;
  };
  const Case cases[] = {
      {" https://svc.example// ", "https://svc.example"},
      {"\u3000https://svc.example/api/\t", "https://svc.example/api"},
      {"https://svc.example", "https://svc.example"},
      {" // \t", builtin},
      {" / / ", builtin},
      {"https://svc.example/ / ", "https://svc.example"},
      {"", builtin},
      {8787, builtin},
      {Json::object(), builtin},
      {nullptr, builtin},
      {"127.0.0.1:8787", builtin},
      {"http://127.0.0.1:8787/", builtin},
      {"https://localhost:8787/prefix", builtin},
      {"ws://proxy/127.0.0.1:8787x", builtin},
      {"http://LOCALHOST:8787", "http://LOCALHOST:8787"},
      {"http://127.0.0.1:9000/", "http://127.0.0.1:9000"},
      {"http://localhost:87870", builtin},
      {"svc.example", "svc.example"},
  };
  for (const Case& test : cases) {
    Fixture fixture;
    fixture.store_file(test.stored.is_null() ? Json::object() : Json{{"account_api_base", test.stored}});
    EXPECT_EQ(fixture.resolve(), test.expected) << test.stored.dump();
  }
}

TEST(AccountAddressTest, UnreadableSettingsGiveTheBuiltInAddressWhileWritesFail) {
  ScopedEnv env({{"LANTERNFLY_LOCAL_API", std::nullopt}});
  Fixture fixture;
  write_text(fixture.file, "{ not json");
  EXPECT_EQ(fixture.resolve(), builtin_account_api_base());
  // An unreadable file is tolerated when resolving, but a write has to fail, or it would replace
  // text that could not be read.
  Status write = store_set_and_save(fixture.settings, "account_api_base", "https://svc.example");
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(app_error_display(write.error()).rfind("Store error: ", 0), 0u) << app_error_display(write.error());
}

TEST(AccountAddressTest, ChangedSettingAppliesToTheNextCall) {
  ScopedEnv env({{"LANTERNFLY_LOCAL_API", std::nullopt}});
  Fixture fixture;
  EXPECT_EQ(fixture.resolve(), builtin_account_api_base());
  ASSERT_TRUE(store_set_and_save(fixture.settings, "account_api_base", "https://a.example/").ok());
  EXPECT_EQ(fixture.resolve(), "https://a.example");
  ASSERT_TRUE(store_set_and_save(fixture.settings, "account_api_base", "https://b.example").ok());
  EXPECT_EQ(fixture.resolve(), "https://b.example");
}

}  // namespace
}  // namespace lf
