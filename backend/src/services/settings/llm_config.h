#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// One provider's settings, as the front end configures it.
struct LlmProviderConfig {
  std::string provider_id;
  std::string api_key;  // the empty text when none
  std::string base_url;
  std::string model;
  std::vector<std::string> custom_models;
};

// The language-model configuration: the active provider and one entry per configured provider.
struct LlmConfig {
  std::string active_provider_id;
  std::map<std::string, LlmProviderConfig> providers;  // by provider identifier
};

inline constexpr std::string_view kDeepSeekProviderId = "deepseek";
inline constexpr std::string_view kOllamaProviderId = "ollama";
inline constexpr std::string_view kCustomProviderId = "custom";

// Record form, members in field order (command results).
Json to_json(const LlmProviderConfig& provider);
Json to_json(const LlmConfig& config);

// Readers of a command argument or a stored value: unknown members are dropped; a missing
// required member or a value of the wrong type refuses the record.
Result<LlmProviderConfig> read_llm_provider_config(const Json& value);
Result<LlmConfig> read_llm_config(const Json& value);

// The stored form: every object's members in ascending byte order.
Json llm_config_to_value(const LlmConfig& config);

// The entry used wherever a "deepseek" member has to be added; its key is empty.
LlmProviderConfig default_deepseek_provider();
LlmConfig default_llm_config();

// Trims Unicode white space, then drops every character outside U+0020..U+007E.
std::string sanitize_api_key(std::string_view key);

}  // namespace lf
