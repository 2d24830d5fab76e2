#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace lf {

// One JSON type for the whole back end. It keeps keys in insertion order so that records with
// fixed fields come out in field order; free-form values (a book's metadata, outline, state…)
// pass through `sort_keys` so that they are written in ascending byte order of their keys.
using Json = nlohmann::ordered_json;

// How deep arrays and objects may nest in any JSON the back end reads, from a file or as a command
// argument. Every reader refuses deeper input ("recursion limit exceeded"), so the recursive steps
// after it (key sorting, record reading, writing) never run out of stack, and an argument cannot
// grow into a file many times its size through indentation.
inline constexpr int kMaxJsonDepth = 128;
inline constexpr const char* kJsonTooDeep = "recursion limit exceeded";

// Whether `value` nests arrays and objects deeper than kMaxJsonDepth. Walks without recursion.
bool json_too_deep(const Json& value);

// A copy of `value` with every object's members in ascending byte order of their keys, at every depth.
Json sort_keys(const Json& value);

// `object` with its own members in ascending byte order of their keys (their values as they are).
Json sort_members(Json object);

// Parse one complete JSON document; nullopt-like failure carries the reader's description.
struct JsonParseFailure {
  std::string description;  // the reader's text without its internal prefix
  std::size_t line = 1;     // 1-based
  std::size_t column = 1;   // 1-based, in bytes
};
// Nesting deeper than kMaxJsonDepth is refused before the document is built.
bool parse_json(std::string_view text, Json& out, JsonParseFailure* failure = nullptr);

// How a value is named in complaints about its type, e.g. "integer `-1`", "string \"3\"", "map".
std::string describe_json_value(const Json& value);
// The same without the value ("integer", "string"), for a value that must not be echoed.
std::string describe_json_kind(const Json& value);

// Compact text of a value; invalid UTF-8 inside strings is replaced rather than thrown on.
std::string dump_compact(const Json& value);

// The pretty form every file of the data directory uses: two-space indentation, no final newline.
std::string dump_pretty(const Json& value);

}  // namespace lf
