#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "services/settings/llm_config.records.h"

namespace lf {

inline constexpr std::string_view kDeepSeekProviderId = "deepseek";
inline constexpr std::string_view kOllamaProviderId = "ollama";
inline constexpr std::string_view kCustomProviderId = "custom";

// The stored form: every object's members in ascending byte order.
Json llm_config_to_value(const LlmConfig& config);

// The entry used wherever a "deepseek" member has to be added; its key is empty.
LlmProviderConfig default_deepseek_provider();
LlmConfig default_llm_config();

// Trims Unicode white space, then drops every character outside U+0020..U+007E.
std::string sanitize_api_key(std::string_view key);

}  // namespace lf
