#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace lf {

// Lenient reading of free-form records (the front end's metadata, outline, glossary, project map):
// a field that is missing or of another kind counts as absent, and the caller picks the default.

// The member of an object; nothing when `object` is no object or lacks the key.
const Json* json_member(const Json& object, std::string_view key);

// A member that is a JSON string.
std::optional<std::string> json_text(const Json& object, std::string_view key);

// A non-negative whole number (an integer literal, not a fraction).
std::optional<std::uint64_t> json_whole_number(const Json& value);
std::optional<std::uint64_t> json_whole_number(const Json& object, std::string_view key);

// The string elements of a member that is an array (other elements skipped); none otherwise.
std::vector<std::string> json_text_items(const Json& object, std::string_view key);

// The elements of a member that is an array; none otherwise.
const Json& json_array_member(const Json& object, std::string_view key);

}  // namespace lf
