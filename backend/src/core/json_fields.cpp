#include "core/json_fields.h"

namespace lf {

const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> json_text(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::optional<std::uint64_t> json_whole_number(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::uint64_t> json_whole_number(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return value ? json_whole_number(*value) : std::nullopt;
}

std::vector<std::string> json_text_items(const Json& object, std::string_view key) {
  std::vector<std::string> items;
  const Json& array = json_array_member(object, key);
  for (const Json& item : array) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

const Json& json_array_member(const Json& object, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* value = json_member(object, key);
  return value && value->is_array() ? *value : kEmpty;
}

}  // namespace lf
