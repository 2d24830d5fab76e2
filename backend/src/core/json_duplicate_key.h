#pragma once

// Finding a key given twice in one object of a JSON text. The JSON value type keeps the last of
// them silently, so a command's arguments are checked on their text, before they become a value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

struct DuplicateKey {
  std::vector<std::string> path;  // the keys leading to the object that holds it, outermost first
  std::string key;
};

// The first key, in document order, that an object holds twice, at any depth (objects inside
// arrays included; an array adds nothing to the path). Nothing for a text without one, and for a
// text that is not JSON (its reader reports that).
std::optional<DuplicateKey> find_duplicate_key(std::string_view text);

// The refusal of a command whose arguments hold a key twice: `duplicate` found in the arguments
// object's own text. Named as an argument failure: "invalid args `{argument}` for command
// `{command}`: duplicate field `{key}`".
std::string duplicate_argument_text(std::string_view command, const DuplicateKey& duplicate);

}  // namespace lf
