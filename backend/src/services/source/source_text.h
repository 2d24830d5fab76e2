#pragma once

// Reading a file of a source tree as text, whatever its character encoding.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lf {

// Bytes to UTF-8 text: valid UTF-8 (a leading byte-order mark dropped); UTF-16LE/BE after their
// byte-order mark; UTF-8 with replacements when it starts with the UTF-8 mark; otherwise GB18030
// when it decodes without a fault, else UTF-8 with replacements. Never fails.
std::string decode_source_bytes(std::string_view bytes);

// The WHATWG decoders on their own. `malformed` (when given) is set when any input was replaced
// by U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian);
std::string decode_gb18030(std::string_view bytes, bool* malformed = nullptr);

// read_file_bytes (regular files only), then decode_source_bytes.
Result<std::string> read_text_file(const std::filesystem::path& path);

// read_text_file for a file of the tree at `root`: refused unless the file, with every link
// followed, lies inside the tree (a link in the tree pointing out of it is not read).
Result<std::string> read_tree_text_file(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace lf
