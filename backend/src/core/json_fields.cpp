/*
 * Reads typed members out of one shared JSON object: a value that passes its type check is copied
 * to the output and its key is then erased. A failed check returns before either step, so output
 * and object both stay as they were. Text lists are the exception, since a mixed array is read and
 * yet left in place, and the writer later compares the member with that leftover.
 */
#include "core/json_fields.h"

#include <cstdint>

namespace lf {

namespace {

// The member of an object; nothing when `object` is no object or lacks the key.
const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(key));
  // The pointer leads into the object itself, so the value must be copied out before its key is
  // erased.
  return found == object.end() ? nullptr : &*found;
}

// A non-negative whole number (an integer literal, not a fraction).
std::optional<std::uint64_t> json_whole_number(const Json& value) {
  // The library counts unsigned numbers as integers too, so they are taken first: from 2^63 up
  // they would turn negative as int64_t.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The string elements of a member that is an array (other elements skipped); none otherwise.
std::vector<std::string> json_text_items(const Json& object, std::string_view key) {
  std::vector<std::string> items;
  const Json* array = json_member(object, key);
  if (!array || !array->is_array()) return items;
  for (const Json& item : *array) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace

const Json* OpenFields::find(std::string_view key) const { return json_member(extra_, key); }

void OpenFields::erase(std::string_view key) { extra_.erase(std::string(key)); }

void OpenFields::text(std::string_view key, std::optional<std::string>& out) {
  const Json* value = find(key);
  if (!value || !value->is_string()) return;
  out = value->get<std::string>();
  erase(key);
}

void OpenFields::u32(std::string_view key, std::optional<std::uint32_t>& out) {
  const Json* value = find(key);
  std::optional<std::uint64_t> number = value ? json_whole_number(*value) : std::nullopt;
  // A number above 4294967295 stays in the object whole instead of being cut to 32 bits.
  if (!number || *number > UINT32_MAX) return;
  out = static_cast<std::uint32_t>(*number);
  erase(key);
}

void OpenFields::u64(std::string_view key, std::optional<std::uint64_t>& out) {
  const Json* value = find(key);
  std::optional<std::uint64_t> number = value ? json_whole_number(*value) : std::nullopt;
  if (!number) return;
  out = *number;
  erase(key);
}

void OpenFields::boolean(std::string_view key, std::optional<bool>& out) {
  const Json* value = find(key);
  if (!value || !value->is_boolean()) return;
  out = value->get<bool>();
  erase(key);
}

void OpenFields::json(std::string_view key, std::optional<Json>& out) {
  const Json* value = find(key);
  if (!value || value->is_null()) return;
  out = *value;
  erase(key);
}

void OpenFields::text_list(std::string_view key, std::optional<std::vector<std::string>>& out) {
  const Json* value = find(key);
  if (!value || !value->is_array()) return;
  out = json_text_items(extra_, key);
  // ["a", 1, "b"] gives two texts for three items, so the array stays and the 1 is not lost. An
  // empty array matches at 0 and is erased.
  if (out->size() == value->size()) erase(key);
}

void write_open_text_list(Json& json, std::string_view key, const std::optional<std::vector<std::string>>& member) {
  if (!member) return;
  const Json* kept = json_member(json, key);
  // With ["a", 1, "b"] still in place, a member holding a and b changes nothing; one holding a and
  // c replaces the whole array, the 1 included.
  if (kept && kept->is_array() && json_text_items(json, key) == *member) return;
  json[std::string(key)] = *member;
}

}  // namespace lf
