#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Standard Base64 (RFC 4648, with padding).
std::string base64_encode(std::string_view bytes);

// Decodes standard Base64; padding may be left out. Nullopt for a character outside the alphabet.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lf
