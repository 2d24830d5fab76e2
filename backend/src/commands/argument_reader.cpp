/*
 * Reads a command's arguments out of its payload one key at a time and turns every mismatch into
 * an invalid-argument error naming the command. The typed overloads share one path: find the
 * value, check its JSON type, then convert it into the output. A check at the end covers payloads
 * of the wrong kind that no lookup has refused.
 */
#include <limits>

#include "commands/command_api.h"
#include "core/json_read.h"

namespace lf {

// Keeps a pointer into the payload, not a copy, so the payload must outlive the reader. The
// pointer is null when the payload holds bytes.
ArgumentReader::ArgumentReader(std::string_view command, const CommandPayload& payload)
    : command_(command), object_(std::get_if<Json>(&payload)) {}

// For key `line` of command `x` the text begins: invalid args `line` for command `x`: and the
// cause follows.
AppError ArgumentReader::invalid(std::string_view key, const std::string& cause) const {
  return AppError::invalid_argument("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                           "`: " + cause);
}

// A null pointer inside a successful result means an optional argument was not given; it cannot
// occur for a required key, which is why the overloads below dereference without a check.
Result<const Json*> ArgumentReader::find(std::string_view key, bool optional) const {
  const std::string name(command_);
  const std::string text_key(key);
  if (!object_) {
    return invalid(key, "command " + name + " expected a value for key " + text_key +
                            " but the IPC call used a bytes payload");
  }
  // A payload that is not an object counts as one lacking the key, so an optional lookup passes
  // here and the final check has to refuse it.
  if (!object_->is_object() || !object_->contains(text_key)) {
    if (!optional) return invalid(key, "command " + name + " missing required key " + text_key);
    return nullptr;
  }
  const Json& value = object_->at(text_key);
  // An explicit null equals absence only for optional arguments. A required null is returned as a
  // value, and the type checks below refuse it.
  if (optional && value.is_null()) return nullptr;
  return &value;
}

Status ArgumentReader::guard_depth(std::string_view key, const Json& value) const {
  if (json_too_deep(value)) return invalid(key, kJsonTooDeep);
  return {};
}

Status ArgumentReader::read(std::string_view key, std::string& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  if (!value->is_string()) return invalid(key, invalid_type(*value, "a string"));
  out = value->get<std::string>();
  return {};
}

Status ArgumentReader::read(std::string_view key, bool& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  if (!value->is_boolean()) return invalid(key, invalid_type(*value, "a boolean"));
  out = value->get<bool>();
  return {};
}

// The maximum handed to the helper is 4294967295, so the narrowing cast loses nothing; 4294967296
// is over the limit.
Status ArgumentReader::read(std::string_view key, std::uint32_t& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  Result<std::uint64_t> number = read_json_unsigned(*value, "u32", std::numeric_limits<std::uint32_t>::max());
  if (!number) return invalid(key, number.error().detail);
  out = static_cast<std::uint32_t>(*number);
  return {};
}

Status ArgumentReader::read(std::string_view key, std::uint64_t& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  Result<std::uint64_t> number = read_json_unsigned(*value, "usize", std::numeric_limits<std::uint64_t>::max());
  if (!number) return invalid(key, number.error().detail);
  out = *number;
  return {};
}

Status ArgumentReader::read(std::string_view key, std::int64_t& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  // Non-negative integers are parsed as unsigned, so -5 is taken here, while 5 goes on to the
  // bounded read, whose limit of 9223372036854775807 keeps the cast from wrapping.
  if (value->is_number_integer() && !value->is_number_unsigned()) {
    out = value->get<std::int64_t>();
    return {};
  }
  Result<std::uint64_t> number =
      read_json_unsigned(*value, "i64", static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!number) return invalid(key, number.error().detail);
  out = static_cast<std::int64_t>(*number);
  return {};
}

Status ArgumentReader::read(std::string_view key, double& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  // Integers count as numbers too, so 3 is accepted and read as 3.0.
  if (!value->is_number()) return invalid(key, invalid_type(*value, "f64"));
  out = value->get<double>();
  return {};
}

Status ArgumentReader::read(std::string_view key, std::vector<std::string>& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  if (!value->is_array()) return invalid(key, invalid_type(*value, "a sequence"));
  out.clear();
  out.reserve(value->size());
  for (const auto& item : *value) {
    // One wrong element fails the whole argument. The elements before it are already in `out`, so
    // callers must not use the output after an error.
    if (!item.is_string()) return invalid(key, invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return {};
}

Status ArgumentReader::read(std::string_view key, Json& out) {
  TRY_ASSIGN(const Json* value, find(key, false));
  // Depth is checked before the keys are sorted, so an overly nested value is refused before that
  // work. Any JSON type is accepted, null included.
  TRY(guard_depth(key, *value));
  out = sort_keys(*value);
  return {};
}

// Null passes as a call without arguments; an array or a number is refused. A bytes payload is not
// refused here.
Status ArgumentReader::finish() const {
  // Every argument was optional (or there are none), so nothing above looked at the payload's kind.
  if (object_ && !object_->is_object() && !object_->is_null()) {
    return AppError::invalid_argument("invalid args for command `" + std::string(command_) +
                             "`: expected an object of arguments, found " + describe_json_value(*object_));
  }
  return {};
}

}  // namespace lf
