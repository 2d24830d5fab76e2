#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Unicode White_Space (U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000); not the C locale's isspace.
bool is_unicode_white_space(char32_t code_point);

// Trim Unicode white space from both ends (or one end) of UTF-8 text.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Empty after trimming.
bool is_blank(std::string_view text);

// ASCII-only case folding for protocol tokens (URL schemes, header names, file suffixes); every
// other byte stays as it is.
std::string to_lower_ascii(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view text, std::string_view other);

// Full Unicode lower-case mapping (ICU root locale), e.g. "İ" becomes "i̇", "ẞ" becomes "ß".
std::string to_lower_unicode(std::string_view text);

// The line rule: split at LF, a CR directly before the LF belongs to the break, the text after the
// last LF is a line only when it is not empty. "" has no lines; "\n" has one empty line.
std::vector<std::string_view> split_lines(std::string_view text);
std::size_t count_lines(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The text without a leading UTF-8 byte-order mark (EF BB BF), if it has one.
std::string_view strip_utf8_bom(std::string_view text);

// Bytes taken as UTF-8, each maximal invalid subpart replaced by one U+FFFD (the WHATWG decoder).
std::string utf8_lossy(std::string_view bytes);

// A path as text: its bytes as UTF-8, invalid sequences replaced by U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

// Decode one code point at `pos` (advancing it); malformed input yields U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t code_point);

// The first `count` code points of UTF-8 text (the whole text when it is shorter).
std::string_view first_code_points(std::string_view text, std::size_t count);

// Every occurrence of `from` (scanned left to right, without overlap) replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace lf
