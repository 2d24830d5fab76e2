#include "services/settings/llm_config.h"

#include "core/text.h"

namespace lf {

Json llm_config_to_value(const LlmConfig& config) { return sort_keys(to_json(config)); }

LlmProviderConfig default_deepseek_provider() {
  return {std::string(kDeepSeekProviderId), "", LANTERNFLY_DEEPSEEK_BASE_URL, "deepseek-chat", {}};
}

LlmConfig default_llm_config() {
  LlmConfig config;
  config.active_provider_id = std::string(kDeepSeekProviderId);
  config.providers.emplace(std::string(kDeepSeekProviderId), default_deepseek_provider());
  return config;
}

std::string sanitize_api_key(std::string_view key) {
  std::string_view trimmed = trim(key);
  std::string out;
  out.reserve(trimmed.size());
  for (char byte : trimmed) {
    // Every byte of a multi-byte UTF-8 sequence lies above 0x7F, so a byte test drops the whole
    // character.
    if (byte >= 0x20 && byte <= 0x7E) out.push_back(byte);
  }
  return out;
}

}  // namespace lf
