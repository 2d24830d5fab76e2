/*
 * Reads the members of a JSON object into typed outputs and words each mismatch as what was found
 * against what was expected. The strict readers fail on a missing or mistyped member, the optional
 * ones let an absent member pass but still check the type of a present one, and the loose ones
 * drop whatever does not fit and report success. Most readers get their member through one of two
 * lookups, which differ in whether null counts as present.
 */
#include "core/json_read.h"

#include <limits>

namespace lf {

// For a value of the wrong kind: true read as a u32 gives "invalid type: boolean `true`, expected
// u32".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// For a number of the right kind but out of range: -1 read as a u32 gives "invalid value: integer
// `-1`, expected u32".
std::string invalid_value(const Json& value, std::string_view expected) {
  return "invalid value: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// Accepts integers from 0 to max. A fraction, even 3.0, is a floating point value to the library
// and so fails as a wrong type, not as a wrong value.
Result<std::uint64_t> read_json_unsigned(const Json& value, std::string_view expected, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > max) return AppError::json(invalid_value(value, expected));
    return number;
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    // The sign is tested before the cast, because -1 cast to 64 unsigned bits is
    // 18446744073709551615 and would pass a u64 limit.
    if (number < 0 || static_cast<std::uint64_t>(number) > max) return AppError::json(invalid_value(value, expected));
    return static_cast<std::uint64_t>(number);
  }
  return AppError::json(invalid_type(value, expected));
}

// Without this check a value that is no object would fail later as a missing field, since a lookup
// in it finds nothing.
Result<JsonFields> JsonFields::of(const Json& value, std::string_view record) {
  if (!value.is_object()) return AppError::json(invalid_type(value, "struct " + std::string(record)));
  return JsonFields(value);
}

// A member that is null counts as present here, so it is the caller's type check that refuses it:
// "invalid type: null, expected a string".
Result<const Json*> JsonFields::required(std::string_view key) const {
  auto found = object_->find(std::string(key));
  if (found == object_->end()) return AppError::json("missing field `" + std::string(key) + "`");
  return &*found;
}

// Absent and null both give a null pointer, so a caller cannot tell them apart through this
// lookup.
const Json* JsonFields::optional(std::string_view key) const {
  auto found = object_->find(std::string(key));
  if (found == object_->end() || found->is_null()) return nullptr;
  return &*found;
}

Result<const Json*> JsonFields::array(std::string_view key) const {
  TRY_ASSIGN(const Json* value, required(key));
  if (!value->is_array()) return AppError::json(invalid_type(*value, "a sequence"));
  return value;
}

Status JsonFields::text(std::string_view key, std::string& out) const {
  TRY_ASSIGN(const Json* value, required(key));
  if (!value->is_string()) return AppError::json(invalid_type(*value, "a string"));
  out = value->get<std::string>();
  return {};
}

// Differs from text only in its error, which names the kind alone: a number given here is reported
// as "integer", without its digits.
Status JsonFields::secret_text(std::string_view key, std::string& out) const {
  TRY_ASSIGN(const Json* value, required(key));
  if (!value->is_string()) return AppError::json("invalid type: " + describe_json_kind(*value) + ", expected a string");
  out = value->get<std::string>();
  return {};
}

Status JsonFields::u32(std::string_view key, std::uint32_t& out) const {
  TRY_ASSIGN(const Json* value, required(key));
  TRY_ASSIGN(std::uint64_t number, read_json_unsigned(*value, "u32", std::numeric_limits<std::uint32_t>::max()));
  // The limit passed above keeps the number within 32 bits, so the cast loses nothing.
  out = static_cast<std::uint32_t>(number);
  return {};
}

Status JsonFields::u64(std::string_view key, std::uint64_t& out) const {
  TRY_ASSIGN(const Json* value, required(key));
  TRY_ASSIGN(out, read_json_unsigned(*value, "u64", std::numeric_limits<std::uint64_t>::max()));
  return {};
}

Status JsonFields::i64(std::string_view key, std::int64_t& out) const {
  TRY_ASSIGN(const Json* value, required(key));
  if (!value->is_number_integer()) return AppError::json(invalid_type(*value, "i64"));
  out = value->get<std::int64_t>();
  return {};
}

namespace {

std::optional<std::string> loose_text_of(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint32_t> loose_u32_of(const Json* value) {
  if (!value) return std::nullopt;
  // The range rules are those of the strict reader, but its error is dropped: -1, 4294967296 and
  // "3" all come out as nothing.
  Result<std::uint64_t> number = read_json_unsigned(*value, "u32", std::numeric_limits<std::uint32_t>::max());
  if (!number) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

std::optional<std::int64_t> loose_i64_of(const Json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

}  // namespace

// Overwrites the output every time, so an absent, null or mistyped member clears what it held. The
// loose number readers with an optional output do the same.
Status JsonFields::loose_text(std::string_view key, std::optional<std::string>& out) const {
  out = loose_text_of(optional(key));
  return {};
}

// Assigns only when a text was found, so a default set by the caller beforehand survives an absent
// or mistyped member. The plain number overloads below keep their defaults in the same way.
Status JsonFields::loose_text(std::string_view key, std::string& out) const {
  if (std::optional<std::string> text = loose_text_of(optional(key))) out = std::move(*text);
  return {};
}

Status JsonFields::loose_u32(std::string_view key, std::optional<std::uint32_t>& out) const {
  out = loose_u32_of(optional(key));
  return {};
}

Status JsonFields::loose_u32(std::string_view key, std::uint32_t& out) const {
  if (std::optional<std::uint32_t> number = loose_u32_of(optional(key))) out = *number;
  return {};
}

Status JsonFields::loose_i64(std::string_view key, std::optional<std::int64_t>& out) const {
  out = loose_i64_of(optional(key));
  return {};
}

Status JsonFields::loose_i64(std::string_view key, std::int64_t& out) const {
  if (std::optional<std::int64_t> number = loose_i64_of(optional(key))) out = *number;
  return {};
}

Status JsonFields::boolean(std::string_view key, bool& out) const {
  TRY_ASSIGN(const Json* value, required(key));
  if (!value->is_boolean()) return AppError::json(invalid_type(*value, "a boolean"));
  out = value->get<bool>();
  return {};
}

// The output is filled as the items are checked: ["a", 1] fails at the 1 with "a" already stored,
// so the list must not be used after an error.
Status JsonFields::text_list(std::string_view key, std::vector<std::string>& out) const {
  TRY_ASSIGN(const Json* items, array(key));
  out.clear();
  out.reserve(items->size());
  for (const Json& item : *items) {
    if (!item.is_string()) return AppError::json(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return {};
}

// Only an absent key keeps the caller's default. A null goes on to the strict reader and fails
// there, unlike in the overload with an optional output; the boolean and text list versions below
// follow the same rule.
Status JsonFields::optional_u32(std::string_view key, std::uint32_t& out) const {
  if (object_->find(std::string(key)) == object_->end()) return {};
  return u32(key, out);
}

Status JsonFields::optional_boolean(std::string_view key, bool& out) const {
  if (object_->find(std::string(key)) == object_->end()) return {};
  return boolean(key, out);
}

Status JsonFields::optional_text_list(std::string_view key, std::vector<std::string>& out) const {
  if (object_->find(std::string(key)) == object_->end()) return {};
  return text_list(key, out);
}

// Absent and null both clear the output, while a value of another type fails and leaves it as it
// was.
Status JsonFields::optional_text(std::string_view key, std::optional<std::string>& out) const {
  const Json* value = optional(key);
  if (!value) {
    out.reset();
    return {};
  }
  if (!value->is_string()) return AppError::json(invalid_type(*value, "a string"));
  out = value->get<std::string>();
  return {};
}

Status JsonFields::optional_u32(std::string_view key, std::optional<std::uint32_t>& out) const {
  // Cleared first, so the output is empty after a failure as well as for an absent or null member.
  out.reset();
  if (!optional(key)) return {};
  std::uint32_t number = 0;
  TRY(u32(key, number));
  out = number;
  return {};
}

Status JsonFields::optional_text_list(std::string_view key, std::optional<std::vector<std::string>>& out) const {
  out.reset();
  if (!optional(key)) return {};
  // The items are gathered in a local list, so a failure halfway leaves the output empty rather
  // than holding part of the array.
  std::vector<std::string> items;
  TRY(text_list(key, items));
  out = std::move(items);
  return {};
}

}  // namespace lf
