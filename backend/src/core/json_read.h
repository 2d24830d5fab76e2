#pragma once

// Strict reading of fixed-field records from JSON values, with the wording the command
// arguments use ("missing field `fileCount`", "invalid type: string \"3\", expected u32").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// Refusals naming the value as describe_json_value does: "invalid type: map, expected u32".
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_value(const Json& value, std::string_view expected);

// The fields of one JSON object. Every reader fails with a JSON-kind AppError naming the first
// problem; keys that no reader asks for are ignored.
class JsonFields {
 public:
  // Refuses a value that is not an object: "invalid type: …, expected struct <record>".
  static Result<JsonFields> of(const Json& value, std::string_view record);

  Status text(std::string_view key, std::string& out) const;
  Status u32(std::string_view key, std::uint32_t& out) const;
  Status u64(std::string_view key, std::uint64_t& out) const;
  // Any whole number in 64 bits, given as the general reader's cast gives it (a value above the
  // largest i64 wraps), as the written layout's reader reads it.
  Status i64(std::string_view key, std::int64_t& out) const;
  Status boolean(std::string_view key, bool& out) const;
  Status text_list(std::string_view key, std::vector<std::string>& out) const;

  // A text that must never be echoed (a key, a token): a refusal names the value's type only.
  Status secret_text(std::string_view key, std::string& out) const;

  // Absent keys leave `out` as it is; a null leaves an optional empty.
  Status optional_u32(std::string_view key, std::uint32_t& out) const;
  Status optional_boolean(std::string_view key, bool& out) const;
  Status optional_text_list(std::string_view key, std::vector<std::string>& out) const;
  Status optional_text(std::string_view key, std::optional<std::string>& out) const;

  // Absent or null: none; otherwise the value must have the type.
  Status optional_u32(std::string_view key, std::optional<std::uint32_t>& out) const;
  Status optional_text_list(std::string_view key, std::optional<std::vector<std::string>>& out) const;

  // A nested record object read by `read`.
  template <typename T>
  Status record(std::string_view key, T& out, Result<T> (*read)(const Json&)) const {
    TRY_ASSIGN(const Json* value, required(key));
    TRY_ASSIGN(out, read(*value));
    return {};
  }

  // A list of records that may be absent or null (none then).
  template <typename T>
  Status optional_list(std::string_view key, std::optional<std::vector<T>>& out, Result<T> (*read)(const Json&)) const {
    out.reset();
    if (!optional(key)) return {};
    std::vector<T> items;
    TRY(list(key, items, read));
    out = std::move(items);
    return {};
  }

  // An object from key to record, each value read by `read`.
  template <typename T>
  Status map(std::string_view key, std::map<std::string, T>& out, Result<T> (*read)(const Json&)) const {
    TRY_ASSIGN(const Json* value, required(key));
    if (!value->is_object()) return AppError::json(invalid_type(*value, "a map"));
    out.clear();
    for (const auto& [name, item] : value->items()) {
      TRY_ASSIGN(T record, read(item));
      out.insert_or_assign(name, std::move(record));
    }
    return {};
  }

  // A member of a stored file that a hand edit may have left of another type: a value that is
  // absent, null or of another type reads as none, or leaves a defaulted member as it is.
  Status loose_text(std::string_view key, std::optional<std::string>& out) const;
  Status loose_text(std::string_view key, std::string& out) const;
  Status loose_u32(std::string_view key, std::optional<std::uint32_t>& out) const;
  Status loose_u32(std::string_view key, std::uint32_t& out) const;
  Status loose_i64(std::string_view key, std::optional<std::int64_t>& out) const;
  Status loose_i64(std::string_view key, std::int64_t& out) const;

  // A record whose members stand among this object's own (a file's stamp in its entry).
  template <typename T>
  Status inline_record(T& out, Result<T> (*read)(const Json&)) const {
    TRY_ASSIGN(out, read(*object_));
    return {};
  }
  // The same when it may be left out: none unless every one of its members reads.
  template <typename T>
  Status optional_inline_record(std::optional<T>& out, Result<T> (*read)(const Json&)) const {
    Result<T> record = read(*object_);
    if (record) {
      out = std::move(*record);
    } else {
      out.reset();
    }
    return {};
  }

  // A list trusted only whole: one item that does not read leaves it empty. With `required` false
  // a value that is absent or no list leaves it empty too.
  template <typename T>
  Status all_or_none_list(std::string_view key, std::vector<T>& out, Result<T> (*read)(const Json&),
                          bool required = true) const {
    out.clear();
    const Json* items = nullptr;
    if (required) {
      TRY_ASSIGN(items, array(key));
    } else {
      items = optional(key);
      if (!items || !items->is_array()) return {};
    }
    out.reserve(items->size());
    for (const Json& item : *items) {
      Result<T> record = read(item);
      if (!record) {
        out.clear();
        return {};
      }
      out.push_back(std::move(*record));
    }
    return {};
  }

  // A list whose elements are read by `read` (a record reader such as read_language_stat).
  template <typename T>
  Status list(std::string_view key, std::vector<T>& out, Result<T> (*read)(const Json&)) const {
    TRY_ASSIGN(const Json* items, array(key));
    out.clear();
    out.reserve(items->size());
    for (const Json& item : *items) {
      TRY_ASSIGN(T record, read(item));
      out.push_back(std::move(record));
    }
    return {};
  }

 private:
  explicit JsonFields(const Json& object) : object_(&object) {}
  Result<const Json*> required(std::string_view key) const;
  const Json* optional(std::string_view key) const;  // nullptr when absent or null
  Result<const Json*> array(std::string_view key) const;
  const Json* object_;
};

// A whole number that fits `max` ("u32", "u64" name the expected type in refusals).
Result<std::uint64_t> read_json_unsigned(const Json& value, std::string_view expected, std::uint64_t max);

}  // namespace lf
