#include "services/settings/llm_config.h"

#include "core/text.h"

namespace lf {

namespace {

AppError missing(std::string_view record, std::string_view field) {
  return AppError::json("missing field `" + std::string(field) + "` in " + std::string(record));
}

AppError wrong_type(std::string_view record, std::string_view field, std::string_view expected) {
  return AppError::json("invalid type of `" + std::string(field) + "` in " + std::string(record) + ", expected " +
                        std::string(expected));
}

Result<std::string> required_text(const Json& object, std::string_view record, const char* field) {
  auto found = object.find(field);
  if (found == object.end()) return missing(record, field);
  if (!found->is_string()) return wrong_type(record, field, "a string");
  return found->get<std::string>();
}

}  // namespace

Json to_json(const LlmProviderConfig& provider) {
  Json out = Json::object();
  out["providerId"] = provider.provider_id;
  out["apiKey"] = provider.api_key;
  out["baseUrl"] = provider.base_url;
  out["model"] = provider.model;
  out["customModels"] = provider.custom_models;
  return out;
}

Json to_json(const LlmConfig& config) {
  Json out = Json::object();
  out["activeProviderId"] = config.active_provider_id;
  Json providers = Json::object();
  for (const auto& [id, provider] : config.providers) providers[id] = to_json(provider);
  out["providers"] = std::move(providers);
  return out;
}

Result<LlmProviderConfig> read_llm_provider_config(const Json& value) {
  constexpr std::string_view record = "LlmProviderConfig";
  if (!value.is_object()) return AppError::json("LlmProviderConfig must be an object");
  LlmProviderConfig provider;
  TRY_ASSIGN(provider.provider_id, required_text(value, record, "providerId"));
  TRY_ASSIGN(provider.api_key, required_text(value, record, "apiKey"));
  TRY_ASSIGN(provider.base_url, required_text(value, record, "baseUrl"));
  TRY_ASSIGN(provider.model, required_text(value, record, "model"));
  if (auto models = value.find("customModels"); models != value.end()) {
    if (!models->is_array()) return wrong_type(record, "customModels", "a sequence of strings");
    for (const Json& model : *models) {
      if (!model.is_string()) return wrong_type(record, "customModels", "a sequence of strings");
      provider.custom_models.push_back(model.get<std::string>());
    }
  }
  return provider;
}

Result<LlmConfig> read_llm_config(const Json& value) {
  constexpr std::string_view record = "LlmConfig";
  if (!value.is_object()) return AppError::json("LlmConfig must be an object");
  LlmConfig config;
  TRY_ASSIGN(config.active_provider_id, required_text(value, record, "activeProviderId"));
  auto providers = value.find("providers");
  if (providers == value.end()) return missing(record, "providers");
  if (!providers->is_object()) return wrong_type(record, "providers", "a map");
  for (const auto& [id, provider] : providers->items()) {
    TRY_ASSIGN(LlmProviderConfig read, read_llm_provider_config(provider));
    config.providers.insert_or_assign(id, std::move(read));
  }
  return config;
}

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
