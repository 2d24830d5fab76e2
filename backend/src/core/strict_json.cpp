/*
 * Parses JSON text into a tree of nodes that know their line and column, refusing an object that
 * repeats a key, and reads typed record members out of such a tree. StrictParser builds the tree
 * in one forward pass and stops at its first error. RecordFields objects look up members by key
 * and report into a failure and a flag owned by the caller; once the flag is set, readers give
 * empty values and the first failure stands, so a caller can read a whole record and check once. A
 * tree can also be made from an already parsed Json.
 */
#include "core/strict_json.h"

#include "core/text.h"

namespace lf {

// Scans the members in document order. The pointer leads into `members`, so it holds only until
// that list changes.
const JsonNode* JsonNode::find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

namespace {

// The top value is read at depth 0 and each array or object adds one, so this many nested
// containers are accepted and one more is refused. This bounds the recursion of parse_value.
constexpr int kMaxDepth = kMaxJsonDepth;

// A recursive descent parser. pos_ is the next unread byte and only moves forward. A method that
// returns false has already reported its failure, and its callers return at once, so one parse
// reports at most one failure. The text is only viewed and must outlive the parser.
class StrictParser {
 public:
  StrictParser(std::string_view text, JsonParseFailure* failure, std::optional<DuplicateKey>* duplicate = nullptr)
      : text_(text), failure_(failure), duplicate_(duplicate) {}

  bool parse_document(JsonNode& out) {
    skip_white_space();
    if (!parse_value(out, 0)) return false;
    skip_white_space();
    if (pos_ != text_.size()) return fail("trailing characters");
    return true;
  }

 private:
  bool fail(std::string description) { return fail_at(pos_, std::move(description)); }

  bool fail_at(std::size_t at, std::string description) {
    if (failure_) {
      std::size_t line = 1, line_start = 0;
      for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
          ++line;
          line_start = i + 1;
        }
      }
      failure_->description = std::move(description);
      failure_->line = line;
      failure_->column = at - line_start + 1;
    }
    return false;
  }

  // Values are placed in text order, so `at` does not fall behind the cached offset and only the
  // bytes since the last value are scanned. The cache depends on that order.
  void place(JsonNode& node, std::size_t at) const {
    std::size_t line = 1, line_start = 0;
    // Positions are computed from the last known line start to keep parsing linear.
    if (at >= cached_offset_) {
      line = cached_line_;
      line_start = cached_line_start_;
      for (std::size_t i = cached_offset_; i < at; ++i) {
        if (text_[i] == '\n') {
          ++line;
          line_start = i + 1;
        }
      }
    }
    cached_offset_ = at;
    cached_line_ = line;
    cached_line_start_ = line_start;
    node.line = line;
    node.column = at - line_start + 1;
  }

  void skip_white_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool parse_value(JsonNode& node, int depth) {
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    // Placed before reading, so that a later refusal of this value points at its first byte.
    place(node, pos_);
    char c = text_[pos_];
    switch (c) {
      case '{':
        return parse_object(node, depth + 1);
      case '[':
        return parse_array(node, depth + 1);
      case '"':
        node.type = JsonNode::Type::String;
        return parse_string(node.text);
      case 't':
      case 'f':
      case 'n':
        return parse_literal(node);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(node);
        return fail("expected value");
    }
  }

  bool parse_literal(JsonNode& node) {
    for (std::string_view word : {"true", "false", "null"}) {
      // Only the word itself is matched: "truex" reads as true and leaves the x for the caller to
      // refuse.
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        node.type = word == "null" ? JsonNode::Type::Null : JsonNode::Type::Boolean;
        node.boolean = word == "true";
        return true;
      }
    }
    return fail("expected value");
  }

  bool parse_number(JsonNode& node) {
    std::size_t start = pos_;
    auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
    if (text_[pos_] == '-') ++pos_;
    if (!digit()) return fail("invalid number");
    // A leading zero must stand alone before any fraction or exponent: "0.5" and "-0" pass, "01"
    // does not.
    if (text_[pos_] == '0') {
      ++pos_;
      if (digit()) return fail("invalid number");
    } else {
      while (digit()) ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digit()) return fail("invalid number");
      while (digit()) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digit()) return fail("invalid number");
      while (digit()) ++pos_;
    }
    node.type = JsonNode::Type::Number;
    // The number stays as written, so that the readers can tell 1 from 1.0 and each checks the
    // range of its own type.
    node.text = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  bool parse_hex4(std::uint32_t& value) {
    // Checked once for all four digits, so the loop below can index without looking at the end.
    if (pos_ + 4 > text_.size()) return fail("EOF while parsing a string");
    value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid escape");
      }
    }
    return true;
  }

  // Expects pos_ on the opening quote and leaves it just after the closing one. `out` receives the
  // decoded text, with escapes resolved.
  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    while (true) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      // Unsigned, because with a signed char the bytes of non-ASCII text would be negative and
      // pass for control characters below.
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      char escape = text_[pos_++];
      switch (escape) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!parse_hex4(unit)) return false;
          char32_t code_point = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") return fail("lone leading surrogate in hex escape");
            pos_ += 2;
            if (!parse_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return fail("lone trailing surrogate in hex escape");
          }
          append_utf8(out, code_point);
          break;
        }
        default:
          return fail("invalid escape");
      }
    }
  }

  bool parse_array(JsonNode& node, int depth) {
    if (depth > kMaxDepth) return fail(kJsonTooDeep);
    node.type = JsonNode::Type::Array;
    ++pos_;
    skip_white_space();
    // The empty array is settled here, since the loop below demands a value on each round.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_white_space();
      // The item is added before it is read, so a failed parse leaves a partly filled tree.
      node.items.emplace_back();
      if (!parse_value(node.items.back(), depth)) return false;
      skip_white_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing a list");
      if (text_[pos_] == ',') {
        ++pos_;
        skip_white_space();
        // Caught here to name the comma; parse_value would only say that a value was expected.
        if (pos_ < text_.size() && text_[pos_] == ']') return fail("trailing comma");
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return fail("expected `,` or `]`");
    }
  }

  bool parse_object(JsonNode& node, int depth) {
    if (depth > kMaxDepth) return fail(kJsonTooDeep);
    node.type = JsonNode::Type::Object;
    ++pos_;
    skip_white_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_white_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] != '"') return fail("key must be a string");
      // Kept so that a repeated key is reported at its own opening quote, not after its end.
      std::size_t key_start = pos_;
      std::string key;
      if (!parse_string(key)) return false;
      if (node.find(key)) {
        if (duplicate_) {
          DuplicateKey& found = duplicate_->emplace();
          // The path holds the keys of the enclosing members only, and arrays add no step:
          // {"a":[{"b":1,"b":2}]} gives the path a and the key b. It is empty for a repeat in the
          // outermost object.
          for (const std::string* open : open_keys_) found.path.push_back(*open);
          found.key = key;
        }
        return fail_at(key_start, "duplicate field `" + key + "`");
      }
      skip_white_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] != ':') return fail("expected `:`");
      ++pos_;
      skip_white_space();
      node.members.emplace_back(std::move(key), JsonNode{});
      // The member stays where it is while its value is read: only that value's own lists grow.
      open_keys_.push_back(&node.members.back().first);
      if (!parse_value(node.members.back().second, depth)) return false;
      // Dropped before the next member is added, because growing `members` may move the key this
      // pointer leads to. After a failure it may stay, as parsing ends there.
      open_keys_.pop_back();
      skip_white_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] == ',') {
        ++pos_;
        skip_white_space();
        if (pos_ < text_.size() && text_[pos_] == '}') return fail("trailing comma");
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return fail("expected `,` or `}`");
    }
  }

  std::string_view text_;
  JsonParseFailure* failure_;
  std::optional<DuplicateKey>* duplicate_;
  std::vector<const std::string*> open_keys_;  // the keys of the members being read, outermost first
  std::size_t pos_ = 0;
  mutable std::size_t cached_offset_ = 0;
  mutable std::size_t cached_line_ = 1;
  mutable std::size_t cached_line_start_ = 0;
};

// How an unexpected value is named in a description, e.g. "string \"x\"", "integer `-1`".
std::string describe_unexpected(const JsonNode& node) {
  switch (node.type) {
    case JsonNode::Type::Null:
      return "null";
    case JsonNode::Type::Boolean:
      return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
    case JsonNode::Type::Number:
      // Decided by the spelling, not the value: 1e3 counts as floating point although it is whole.
      if (node.text.find_first_of(".eE") != std::string::npos) return "floating point `" + node.text + "`";
      return "integer `" + node.text + "`";
    case JsonNode::Type::String:
      return "string " + dump_compact(Json(node.text));
    case JsonNode::Type::Array:
      return "sequence";
    case JsonNode::Type::Object:
      return "map";
  }
  return "value";
}

// Later failures are ignored while `failed` is set, including those from other records that share
// the flag, so the caller sees the earliest problem.
void record_failure(JsonParseFailure& failure, bool& failed, const JsonNode& at, std::string description) {
  if (failed) return;
  failed = true;
  failure.description = std::move(description);
  failure.line = at.line;
  failure.column = at.column;
}

// Gives the readers that return a reference something lasting to refer to when there is no list.
const std::vector<JsonNode>& no_items() {
  static const std::vector<JsonNode> empty;
  return empty;
}

}  // namespace

// Clears `out` first. When the result is false, `out` may hold what was read before the error and
// is not a usable document. `failure` may be null.
bool parse_json_strict(std::string_view text, JsonNode& out, JsonParseFailure* failure) {
  out = JsonNode{};
  StrictParser parser(text, failure);
  return parser.parse_document(out);
}

std::optional<DuplicateKey> find_duplicate_key(std::string_view text) {
  JsonNode document;
  std::optional<DuplicateKey> duplicate;
  StrictParser parser(text, nullptr, &duplicate);
  // The result is ignored on purpose: parsing stops at the first error of any kind, so a key
  // repeated after a syntax error is not found, and text that is broken earlier gives none.
  parser.parse_document(document);
  return duplicate;
}

std::string duplicate_argument_text(std::string_view command, const DuplicateKey& duplicate) {
  // The argument is the outermost key around the repeat. For the path options and the key b in the
  // command save this gives "invalid args `options` for command `save`: duplicate field `b`"; a
  // key repeated at the top is itself the argument.
  const std::string& argument = duplicate.path.empty() ? duplicate.key : duplicate.path.front();
  return "invalid args `" + argument + "` for command `" + std::string(command) + "`: duplicate field `" +
         duplicate.key + "`";
}

AppError json_read_error(const JsonParseFailure& failure) {
  return AppError::json(failure.description + " at line " + std::to_string(failure.line) + " column " +
                        std::to_string(failure.column));
}

// Copies the value recursively into the form the parser builds. Line and column are not set, since
// a parsed Json has no positions to offer.
JsonNode node_from_json(const Json& value) {
  JsonNode node;
  switch (value.type()) {
    case Json::value_t::null:
      node.type = JsonNode::Type::Null;
      break;
    case Json::value_t::boolean:
      node.type = JsonNode::Type::Boolean;
      node.boolean = value.get<bool>();
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      node.type = JsonNode::Type::Number;
      // Written out as text, as the parser keeps it: 3 becomes "3" and 3.0 becomes "3.0", so u32
      // still accepts the first and refuses the second.
      node.text = value.dump();
      break;
    case Json::value_t::string:
      node.type = JsonNode::Type::String;
      node.text = value.get<std::string>();
      break;
    case Json::value_t::array:
      node.type = JsonNode::Type::Array;
      for (const Json& item : value) node.items.push_back(node_from_json(item));
      break;
    case Json::value_t::object:
      node.type = JsonNode::Type::Object;
      for (const auto& [key, member] : value.items()) node.members.emplace_back(key, node_from_json(member));
      break;
    default:
      node.type = JsonNode::Type::Null;
      break;
  }
  return node;
}

bool expect_array(const JsonNode& node, std::string_view expected, JsonParseFailure& failure, bool& failed) {
  if (node.type == JsonNode::Type::Array) return true;
  record_failure(failure, failed, node,
                 "invalid type: " + describe_unexpected(node) + ", expected " + std::string(expected));
  return false;
}

// Keeps references to the node, the failure and the flag, so all three must outlive this object.
// If the node is no object the flag is set here, and the readers then give empty values without
// looking anything up.
RecordFields::RecordFields(const JsonNode& node, std::string_view record_name, JsonParseFailure& failure, bool& failed)
    : node_(node), failure_(failure), failed_(failed) {
  if (node.type != JsonNode::Type::Object) {
    fail(node, "invalid type: " + describe_unexpected(node) + ", expected struct " + std::string(record_name));
  }
}

void RecordFields::fail(const JsonNode& at, std::string description) {
  record_failure(failure_, failed_, at, std::move(description));
}

// Gives nullptr both after an earlier failure and for a missing key. A missing key has no
// position, so it is reported at the object that lacks it. A null member counts as present, and
// the typed readers refuse it.
const JsonNode* RecordFields::required(std::string_view key) {
  if (failed_) return nullptr;
  const JsonNode* value = node_.find(key);
  if (!value) fail(node_, "missing field `" + std::string(key) + "`");
  return value;
}

// An empty result may be a real empty text or a refusal; only the failed flag tells them apart.
std::string RecordFields::text(std::string_view key) {
  const JsonNode* value = required(key);
  if (!value) return {};
  if (value->type != JsonNode::Type::String) {
    fail(*value, "invalid type: " + describe_unexpected(*value) + ", expected a string");
    return {};
  }
  return value->text;
}

// Tells a wrong type from a wrong range: 1.0 is "invalid type: floating point `1.0`, expected
// u32", while -1 is "invalid value: integer `-1`, expected u32".
std::uint32_t RecordFields::u32(std::string_view key) {
  const JsonNode* value = required(key);
  if (!value) return 0;
  if (value->type != JsonNode::Type::Number || value->text.find_first_of(".eE") != std::string::npos) {
    fail(*value, "invalid type: " + describe_unexpected(*value) + ", expected u32");
    return 0;
  }
  std::string_view digits = value->text;
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  std::uint64_t number = 0;
  for (char c : digits) {
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Stopping as soon as the limit is passed keeps the 64-bit sum from wrapping on long digit
    // runs. 4294967295 goes through; 4294967296 stops here and is refused below.
    if (number > 0xFFFFFFFFull) break;
  }
  // A minus sign is refused only before a nonzero number, so -0 reads as 0.
  if ((negative && number != 0) || number > 0xFFFFFFFFull) {
    fail(*value, "invalid value: " + describe_unexpected(*value) + ", expected u32");
    return 0;
  }
  return static_cast<std::uint32_t>(number);
}

// Whole numbers are accepted too, so 3 reads as 3.0. The kept text is converted here by the
// general JSON reader, and a text it does not take as a number is an invalid value.
double RecordFields::number(std::string_view key) {
  const JsonNode* value = required(key);
  if (!value) return 0;
  if (value->type != JsonNode::Type::Number) {
    fail(*value, "invalid type: " + describe_unexpected(*value) + ", expected f64");
    return 0;
  }
  Json parsed;
  if (!parse_json(value->text, parsed) || !parsed.is_number()) {
    fail(*value, "invalid value: " + describe_unexpected(*value) + ", expected f64");
    return 0;
  }
  return parsed.get<double>();
}

std::vector<std::string> RecordFields::text_list(std::string_view key) {
  const JsonNode* value = required(key);
  if (!value) return {};
  std::vector<std::string> items;
  if (!expect_array(*value, "a sequence", failure_, failed_)) return items;
  for (const JsonNode& item : value->items) {
    if (item.type != JsonNode::Type::String) {
      // Reported at the item, not the list, and the items read so far are dropped, so no shortened
      // list is returned.
      fail(item, "invalid type: " + describe_unexpected(item) + ", expected a string");
      return {};
    }
    items.push_back(item.text);
  }
  return items;
}

// Absent and null both read as none. Any other value goes through text(), which refuses a wrong
// type; the flag must be checked before the result is used.
std::optional<std::string> RecordFields::optional_text(std::string_view key) {
  if (failed_) return std::nullopt;
  const JsonNode* value = node_.find(key);
  if (!value || value->type == JsonNode::Type::Null) return std::nullopt;
  return text(key);
}

std::optional<std::uint32_t> RecordFields::optional_u32(std::string_view key) {
  if (failed_) return std::nullopt;
  const JsonNode* value = node_.find(key);
  if (!value || value->type == JsonNode::Type::Null) return std::nullopt;
  std::uint32_t number = u32(key);
  // u32 gives 0 when it refuses a value; this second check turns that into none, so the 0 is not
  // taken for a number that was read.
  if (failed_) return std::nullopt;
  return number;
}

std::optional<std::vector<std::string>> RecordFields::optional_text_list(std::string_view key) {
  if (failed_) return std::nullopt;
  const JsonNode* value = node_.find(key);
  if (!value || value->type == JsonNode::Type::Null) return std::nullopt;
  return text_list(key);
}

// The items are not copied: the reference leads into the node tree and holds only as long as the
// tree does. After a failure it is the shared empty list, so a loop over it does nothing.
const std::vector<JsonNode>& RecordFields::array(std::string_view key) {
  const JsonNode* value = required(key);
  if (!value || !expect_array(*value, "a sequence", failure_, failed_)) return no_items();
  return value->items;
}

const std::vector<JsonNode>& RecordFields::optional_array(std::string_view key) {
  if (failed_) return no_items();
  const JsonNode* value = node_.find(key);
  // Only an absent key reads as empty. A null goes on to expect_array and is refused, unlike in
  // optional_text_list, where null means none.
  if (!value) return no_items();
  if (!expect_array(*value, "a sequence", failure_, failed_)) return no_items();
  return value->items;
}

}  // namespace lf
