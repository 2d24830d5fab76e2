#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Standard Base64 (RFC 4648, with padding).
std::string base64_encode(std::string_view bytes);

// Decodes standard Base64; padding may be left out. Nullopt for a character outside the alphabet.
std::optional<std::string> base64_decode(std::string_view text);

// Standard Base64, strict: "=" padding required, the unused low bits of the last symbol zero, and
// no other character (white space and line breaks included). Nothing when the text is not exactly
// that; "" decodes to no bytes. For data whose sender promises canonical Base64.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace lf
