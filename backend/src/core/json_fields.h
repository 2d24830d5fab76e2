#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace lf {

// The typed view of a record the page owns (generated readers of open records use it): each call
// takes one key out of `extra` into its member when the value has the member's type, and leaves
// anything else (absent, null, another type) in `extra` as it was, so that writing the member and
// `extra` back gives the value read. A text list takes the texts of any array; when the array
// holds other items too, it also stays in `extra` (see `write_open_text_list`).
class OpenFields {
 public:
  explicit OpenFields(Json& extra) : extra_(extra) {}

  void text(std::string_view key, std::optional<std::string>& out);
  void u32(std::string_view key, std::optional<std::uint32_t>& out);
  void u64(std::string_view key, std::optional<std::uint64_t>& out);
  void boolean(std::string_view key, std::optional<bool>& out);
  void text_list(std::string_view key, std::optional<std::vector<std::string>>& out);
  // Any value but null (which stays in `extra`, as absent).
  void json(std::string_view key, std::optional<Json>& out);

  // A nested open record: an object.
  template <typename T>
  void record(std::string_view key, std::optional<T>& out, T (*read)(const Json&)) {
    const Json* value = find(key);
    if (!value || !value->is_object()) return;
    out = read(*value);
    erase(key);
  }

  // A list of open records: an array, each element read as it is (an element that is no object
  // is kept whole by its record).
  template <typename T>
  void list(std::string_view key, std::optional<std::vector<T>>& out, T (*read)(const Json&)) {
    const Json* value = find(key);
    if (!value || !value->is_array()) return;
    std::vector<T> items;
    items.reserve(value->size());
    for (const Json& item : *value) items.push_back(read(item));
    out = std::move(items);
    erase(key);
  }

 private:
  const Json* find(std::string_view key) const;
  void erase(std::string_view key);
  Json& extra_;
};

// Writes a text list member of an open record into `json` (which starts as the record's `extra`):
// a list read from an array with other items stays as written while the member still holds just
// its texts; otherwise the member replaces it.
void write_open_text_list(Json& json, std::string_view key, const std::optional<std::vector<std::string>>& member);

}  // namespace lf
