#include "core/json.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace lf {

bool json_too_deep(const Json& value) {
  // Each entry: a container and its depth (the outermost container is at depth 1).
  std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (!current->is_structured()) continue;
    if (depth > kMaxJsonDepth) return true;
    for (const Json& item : *current) {
      if (item.is_structured()) pending.emplace_back(&item, depth + 1);
    }
  }
  return false;
}

Json sort_keys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(sort_keys(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<const std::string*> keys;
  keys.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(&it.key());
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  Json out = Json::object();
  for (const std::string* key : keys) out[*key] = sort_keys(value.at(*key));
  return out;
}

Json sort_keys(Json&& value) {
  if (value.is_array()) {
    for (Json& item : value) item = sort_keys(std::move(item));
    return std::move(value);
  }
  if (!value.is_object()) return std::move(value);
  std::vector<std::pair<std::string, Json>> members;
  members.reserve(value.size());
  for (auto& [key, member] : value.items()) members.emplace_back(key, sort_keys(std::move(member)));
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  for (auto& [key, member] : members) out.emplace(std::move(key), std::move(member));
  return out;
}

Json sort_members(Json object) {
  if (!object.is_object()) return object;
  std::vector<std::pair<std::string, Json>> members;
  members.reserve(object.size());
  for (auto& [key, value] : object.items()) members.emplace_back(key, std::move(value));
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  for (auto& [key, value] : members) out.emplace(std::move(key), std::move(value));
  return out;
}

namespace {

// nlohmann's messages look like "[json.exception.parse_error.101] parse error at line 1, column 5: …".
std::string strip_reader_prefix(const std::string& what) {
  std::string text = what;
  if (auto close = text.find("] "); text.rfind("[json.exception.", 0) == 0 && close != std::string::npos) {
    text = text.substr(close + 2);
  }
  if (text.rfind("parse error at line ", 0) == 0) {
    if (auto colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
  } else if (text.rfind("parse error", 0) == 0) {
    if (auto colon = text.find(": "); colon != std::string::npos) text = text.substr(colon + 2);
  }
  return text;
}

// Line and column (both 1-based) of the byte at `offset`.
void place_failure(std::string_view text, std::size_t offset, JsonParseFailure& failure) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  failure.line = line;
  failure.column = offset - line_start + 1;
}

// The offset of the bracket that opens nesting level kMaxJsonDepth + 1, outside strings; npos when
// the text never nests that deep. Syntax is left to the reader.
std::size_t too_deep_offset(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool parse_json(std::string_view text, Json& out, JsonParseFailure* failure) {
  if (std::size_t at = too_deep_offset(text); at != std::string_view::npos) {
    if (failure) {
      failure->description = kJsonTooDeep;
      place_failure(text, at, *failure);
    }
    return false;
  }
  try {
    out = Json::parse(text.begin(), text.end());
    return true;
  } catch (const Json::parse_error& error) {
    if (failure) {
      failure->description = strip_reader_prefix(error.what());
      // `byte` is the 1-based position of the character the reader stopped at.
      place_failure(text, error.byte == 0 ? 0 : std::min<std::size_t>(error.byte - 1, text.size()), *failure);
    }
    return false;
  } catch (const Json::out_of_range& error) {
    // A number too large for a double ("1e999") is refused, not thrown at the caller. The reader
    // quotes the literal but not its place; the place given is the literal's first occurrence.
    if (failure) {
      failure->description = strip_reader_prefix(error.what());
      std::size_t open = failure->description.find('\'');
      std::size_t close = failure->description.rfind('\'');
      std::size_t at = open < close ? text.find(failure->description.substr(open + 1, close - open - 1)) : 0;
      place_failure(text, at == std::string_view::npos ? 0 : at, *failure);
    }
    return false;
  }
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + dump_compact(value);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string describe_json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "floating point";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

namespace {

// The JSON library writes exponents with a sign and two digits at least ("1e+21", "1e-07"); the
// written form has neither a "+" nor leading zeros ("1e21", "1e-7"). Only number exponents change:
// strings are skipped whole, and outside them an "e" after a digit is always one.
std::string plain_exponents(std::string text) {
  // The library's exponents always carry a sign right after the "e": a text without a digit, an
  // "e" and a sign in a row has none, and is kept without a copy (an answer may hold a whole book).
  auto may_hold_exponent = [&text] {
    for (std::string_view mark : {"e+", "e-", "E+", "E-"}) {
      for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        if (at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9') return true;
      }
    }
    return false;
  };
  if (!may_hold_exponent()) return text;
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out += c;
    if (in_string) {
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if ((c != 'e' && c != 'E') || i == 0 || text[i - 1] < '0' || text[i - 1] > '9') continue;
    std::size_t at = i + 1;
    if (at < text.size() && text[at] == '-') out += text[at++];
    else if (at < text.size() && text[at] == '+') ++at;
    while (at + 1 < text.size() && text[at] == '0' && text[at + 1] >= '0' && text[at + 1] <= '9') ++at;
    i = at - 1;
  }
  return out;
}

// A text as the library writes a valid UTF-8 one: only quotes, backslashes and control
// characters escaped, the short forms where JSON has them, lower-case hex otherwise.
void append_escaped(std::string& out, std::string_view text) {
  out += '"';
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(from, i - from));
    from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  }
  out.append(text.substr(from));
  out += '"';
}

void append_text(std::string& out, const std::string& text) {
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// The library's compact form, written directly: its own writer escapes a text a character at a
// time, and an answer may hold a whole book. Scalars other than texts are its own.
void append_compact(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      append_text(out, it.key());
      out += ':';
      append_compact(out, it.value());
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      append_compact(out, *it);
    }
    out += ']';
  } else if (value.is_string()) {
    append_text(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// About the compact form's length, so that it is written into room taken once: growing a large
// text step by step copies it and touches fresh memory at every step.
std::size_t compact_size_hint(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() + 2;
  if (!value.is_structured()) return 8;
  std::size_t size = 2;
  for (auto it = value.begin(); it != value.end(); ++it) {
    size += compact_size_hint(*it) + 1;
    if (value.is_object()) size += it.key().size() + 3;
  }
  return size;
}

}  // namespace

std::string dump_compact(const Json& value) {
  std::string out;
  out.reserve(compact_size_hint(value) + 64);
  append_compact(out, value);
  return plain_exponents(std::move(out));
}

std::string dump_pretty(const Json& value) {
  return plain_exponents(value.dump(2, ' ', false, Json::error_handler_t::replace));
}
}  // namespace lf
