// The language-model configuration as read from a command argument or the settings file and written
// back: unknown keys dropped, an absent model list read as empty, any other gap or wrong type refused
// without ever showing a key.

#include <gtest/gtest.h>

#include "services/settings/llm_config.h"

namespace lf {
namespace {

// Builds a complete provider, so a test can spoil one field and know that nothing else is wrong.
// The key may be empty, as it is for ollama below.
Json provider_json(const char* id, const char* key) {
  return Json{{"providerId", id}, {"apiKey", key}, {"baseUrl", "https://api.example/v1"}, {"model", "m-1"},
              {"customModels", Json::array({"m-1", "m-2"})}};
}

Json config_json() {
  return Json{{"activeProviderId", "deepseek"},
              {"providers", Json{{"deepseek", provider_json("deepseek", "sk-secret-123456")}, {"ollama", provider_json("ollama", "")}}}};
}

TEST(LlmConfigRecords, ReadsAndWritesBackTheConfigurationDroppingUnknownKeys) {
  Json stored = config_json();
  // One unknown key is put at the top level and one inside a provider, since both levels have to
  // drop them.
  stored["theme"] = "dark";
  stored["providers"]["ollama"]["temperature"] = 0.5;
  Result<LlmConfig> read = read_llm_config(stored);
  ASSERT_TRUE(read.ok()) << app_error_display(read.error());
  EXPECT_EQ(read->active_provider_id, "deepseek");
  ASSERT_EQ(read->providers.size(), 2u);
  EXPECT_EQ(read->providers.at("deepseek").api_key, "sk-secret-123456");
  EXPECT_EQ(read->providers.at("ollama").custom_models, (std::vector<std::string>{"m-1", "m-2"}));
  // Written in field order; the stored form sorts every object's members.
  EXPECT_EQ(to_json(*read), config_json());
  // Comparing the dumped texts makes the order of the members part of the check.
  EXPECT_EQ(llm_config_to_value(*read).dump(), sort_keys(config_json()).dump());
  EXPECT_EQ(read_llm_config(to_json(*read)).value(), *read);
}

TEST(LlmConfigRecords, AnAbsentModelListReadsAsEmpty) {
  Json value = config_json();
  // Absent and null are different: a missing list reads as empty, while a null one is refused in
  // the next test.
  value["providers"]["deepseek"].erase("customModels");
  Result<LlmConfig> read = read_llm_config(value);
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read->providers.at("deepseek").custom_models.empty());
  EXPECT_EQ(to_json(*read)["providers"]["deepseek"]["customModels"], Json::array()) << "always written";
}

TEST(LlmConfigRecords, RefusesGapsAndWrongTypesWithoutShowingTheKey) {
  struct Case {
    const char* name;
    // Changes one thing in a valid configuration. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*spoil)(Json&);
    const char* error;
  };
  // Messages normally quote the wrong value, such as integer `1` for a model. For apiKey they name
  // the type alone, so 12345678 gives "integer" and a list holding the key gives "sequence".
  const Case cases[] = {
      {"no active provider", [](Json& v) { v.erase("activeProviderId"); }, "missing field `activeProviderId`"},
      {"no providers", [](Json& v) { v.erase("providers"); }, "missing field `providers`"},
      {"providers as a list", [](Json& v) { v["providers"] = Json::array(); }, "invalid type: sequence, expected a map"},
      {"a provider that is no object", [](Json& v) { v["providers"]["ollama"] = "x"; },
       "invalid type: string \"x\", expected struct LlmProviderConfig"},
      {"a provider without its model", [](Json& v) { v["providers"]["ollama"].erase("model"); }, "missing field `model`"},
      {"a null model list", [](Json& v) { v["providers"]["ollama"]["customModels"] = nullptr; },
       "invalid type: null, expected a sequence"},
      {"a model that is no text", [](Json& v) { v["providers"]["ollama"]["customModels"] = Json::array({1}); },
       "invalid type: integer `1`, expected a string"},
      {"a key that is a number", [](Json& v) { v["providers"]["deepseek"]["apiKey"] = 12345678; },
       "invalid type: integer, expected a string"},
      {"a key given as a list of its text", [](Json& v) { v["providers"]["deepseek"]["apiKey"] = Json::array({"sk-secret-123456"}); },
       "invalid type: sequence, expected a string"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // The configuration is built anew because spoil changes it in place.
    Json value = config_json();
    item.spoil(value);
    Result<LlmConfig> read = read_llm_config(value);
    ASSERT_FALSE(read.ok());
    std::string error = read.error().detail;
    EXPECT_EQ(error, item.error);
    // The equality above already covers this for the present texts. These two searches still fail
    // if someone changes an expected message so that it shows a key.
    EXPECT_EQ(error.find("12345678"), std::string::npos);
    EXPECT_EQ(error.find("sk-secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace lf
