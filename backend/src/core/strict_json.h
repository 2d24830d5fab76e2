#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// A JSON reader for records with fixed fields. Unlike `parse_json` it remembers where every value
// began, so a bad field is reported with its line and column; it refuses a key given twice; and it
// keeps number literals as written, so an unsigned field can refuse signs, fractions and exponents
// instead of silently converting them.
struct JsonMember;

struct JsonNode {
  enum class Type { Null, Boolean, Number, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  std::string text;  // a string's decoded value, or a number's literal as written
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;  // in document order
  std::size_t line = 1;    // 1-based line where the value begins
  std::size_t column = 1;  // 1-based byte column where the value begins

  const JsonNode* find(std::string_view key) const;
};

// A key and its value. A struct of its own rather than std::pair, whose conditional explicitness
// asks whether the still incomplete JsonNode is default-constructible (clang refuses that).
struct JsonMember {
  JsonMember(std::string key, JsonNode node) : first(std::move(key)), second(std::move(node)) {}
  std::string first;
  JsonNode second;
};

// Parses one complete document; only white space may follow it. Fails on any syntax error, on a
// key given twice in one object and on nesting deeper than 128 levels.
bool parse_json_strict(std::string_view text, JsonNode& out, JsonParseFailure* failure);

// A key that one object of a text holds twice.
struct DuplicateKey {
  std::vector<std::string> path;  // the keys leading to the object that holds it, outermost first
  std::string key;
};

// The first key, in document order, that an object holds twice, at any depth (objects inside
// arrays included; an array adds nothing to the path): the strict reader's refusal of it. Nothing
// for a text without one, and for a text the strict reader refuses first for another cause. The
// JSON value type keeps the last of such keys silently, so a command's arguments are checked on
// their text, before they become a value.
std::optional<DuplicateKey> find_duplicate_key(std::string_view text);

// The refusal of a command whose arguments hold a key twice: `duplicate` found in the arguments
// object's own text. Named as an argument failure: "invalid args `{argument}` for command
// `{command}`: duplicate field `{key}`".
std::string duplicate_argument_text(std::string_view command, const DuplicateKey& duplicate);

// The failure as a JSON error of the application: "{description} at line {l} column {c}".
AppError json_read_error(const JsonParseFailure& failure);

// Reads the fields of one record object. The first problem (the node is not an object, a required
// field is missing, a value has the wrong type or range) is kept; later reads then return empty
// values, so a reader can read every field and check `ok()` once at the end.
class RecordFields {
 public:
  RecordFields(const JsonNode& node, std::string_view record_name, JsonParseFailure& failure, bool& failed);

  std::string text(std::string_view key);
  std::uint32_t u32(std::string_view key);
  // Any JSON number, integers included, as a 64-bit floating-point value.
  double number(std::string_view key);
  std::vector<std::string> text_list(std::string_view key);
  // Missing and null both give nothing.
  std::optional<std::string> optional_text(std::string_view key);
  std::optional<std::uint32_t> optional_u32(std::string_view key);
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key);
  // The items of a required array (empty after a failure).
  const std::vector<JsonNode>& array(std::string_view key);
  // The items of an array that may be missing (empty then); null is refused.
  const std::vector<JsonNode>& optional_array(std::string_view key);

  // A reader of one nested record (the generated positioned readers have this form).
  template <typename T>
  using NodeReader = T (*)(const JsonNode&, JsonParseFailure&, bool&);

  // A required nested record.
  template <typename T>
  T record(std::string_view key, NodeReader<T> read) {
    const JsonNode* value = required(key);
    if (!value) return {};
    return read(*value, failure_, failed_);
  }
  // The records of a required array, read up to the first failure (none then).
  template <typename T>
  std::vector<T> list(std::string_view key, NodeReader<T> read) {
    std::vector<T> items;
    for (const JsonNode& item : array(key)) {
      items.push_back(read(item, failure_, failed_));
      if (failed_) return {};
    }
    return items;
  }
  // Missing and null both give nothing.
  template <typename T>
  std::optional<std::vector<T>> optional_list(std::string_view key, NodeReader<T> read) {
    if (failed_) return std::nullopt;
    const JsonNode* value = node_.find(key);
    if (!value || value->type == JsonNode::Type::Null) return std::nullopt;
    std::vector<T> items = list(key, read);
    if (failed_) return std::nullopt;
    return items;
  }

  bool ok() const { return !failed_; }

 private:
  const JsonNode* required(std::string_view key);
  void fail(const JsonNode& at, std::string description);

  const JsonNode& node_;
  JsonParseFailure& failure_;
  bool& failed_;
};

// The node form of a value already parsed (a command argument), so that one record reader serves
// files and arguments alike. Positions are all 1:1; numbers keep their shortest written form.
JsonNode node_from_json(const Json& value);

// Reads a command argument with a node reader `Record read(const JsonNode&, JsonParseFailure&,
// bool& failed)`. The refusal is a JSON error holding the reader's description alone: an argument
// has no lines to point at.
template <typename Record, typename Read>
Result<Record> read_record_value(const Json& value, Read read) {
  JsonNode node = node_from_json(value);
  JsonParseFailure failure;
  bool failed = false;
  Record record = read(node, failure, failed);
  if (failed) return AppError::json(failure.description);
  return record;
}

// Reads a whole JSON text with a node reader: the record, or nothing with the failure (of the
// parse or of the reader) and where it was found.
template <typename Record>
std::optional<Record> read_record_text(std::string_view text, RecordFields::NodeReader<Record> read,
                                       JsonParseFailure& failure) {
  JsonNode node;
  if (!parse_json_strict(text, node, &failure)) return std::nullopt;
  bool failed = false;
  Record record = read(node, failure, failed);
  if (failed) return std::nullopt;
  return record;
}

// Checks that `node` is an array, recording the failure otherwise; `expected` names what was wanted.
bool expect_array(const JsonNode& node, std::string_view expected, JsonParseFailure& failure, bool& failed);

}  // namespace lf
