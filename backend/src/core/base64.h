#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lf {

// Standard Base64 (RFC 4648, "+" and "/"), strict: "=" padding required, the unused low bits of
// the last symbol zero, and no other character (white space and line breaks included). Nothing
// when the text is not exactly that; "" decodes to no bytes.
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace lf
