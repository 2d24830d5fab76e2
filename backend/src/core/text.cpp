/*
 * Checks, decodes, repairs, trims, lower-cases and splits UTF-8 text held as bytes. One strict
 * sequence check underlies validation, decoding and lossy conversion, and the trimming functions
 * stand on the decoder, so they move by whole code points. Functions that return string views copy
 * nothing: the results point into the caller's bytes and live only as long as those do. No state
 * is kept between calls.
 */
#include "core/text.h"

#include <cstring>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace lf {

// U+200B and U+FEFF are outside these ranges, so trimming keeps them.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// Length of a valid UTF-8 sequence starting at `pos`, or 0 when the bytes there are malformed.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos, char32_t* out) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail
  // the range tests below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    if (out) *out = lead;
    return 1;
  }
  std::size_t length;
  char32_t value;
  // Bounds for the second byte only. E0 and F0 raise the lower one to refuse overlong forms, ED
  // lowers the upper one to refuse surrogates, and F4 lowers it to stop at U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed; this also keeps the loop within
  // bounds.
  if (pos + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char b = byte(pos + i);
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3Fu);
  }
  if (out) *out = value;
  return length;
}

}  // namespace

// `pos` must be below the text's size, as the lead byte is read unchecked. Every call advances by
// at least one byte, so scanning loops end even on malformed input.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  char32_t value = 0;
  std::size_t length = valid_sequence_length(text, pos, &value);
  if (length == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return value;
}

// Expects a Unicode scalar value; the range is not checked. U+00E9 gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII, most of a source or chapter file, are passed over eight bytes at a time.
    std::uint64_t eight = 0;
    // The size test must come before the copy. memcpy allows any alignment, and the mask tests the
    // top bit of each byte, so byte order does not matter.
    if (pos + 8 <= bytes.size() && (std::memcpy(&eight, bytes.data() + pos, 8), (eight & 0x8080808080808080ull) == 0)) {
      pos += 8;
      continue;
    }
    std::size_t length = valid_sequence_length(bytes, pos, nullptr);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

namespace {

// Bytes of the longest start of a valid sequence at `pos` (at least 1): the "maximal subpart"
// that the WHATWG decoder replaces by one U+FFFD. "E2 82 41" gives 2, so it reads as U+FFFD "A".
std::size_t maximal_subpart_length(std::string_view s, std::size_t pos) {
  // These ranges must agree with valid_sequence_length, which has already refused the bytes when
  // utf8_lossy calls this.
  auto lead = static_cast<unsigned char>(s[pos]);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  // E0 80 gives 1, because 80 is below A0; the 80 is then judged afresh as a lead byte.
  std::size_t taken = 1;
  while (taken < length && pos + taken < s.size()) {
    auto b = static_cast<unsigned char>(s[pos + taken]);
    bool fits = taken == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
    ++taken;
  }
  return taken;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a first guess: one bad byte can grow into the three bytes of U+FFFD.
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t length = valid_sequence_length(bytes, pos, nullptr);
    if (length == 0) {
      append_utf8(out, 0xFFFD);
      pos += maximal_subpart_length(bytes, pos);
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string_view strip_utf8_bom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

std::string path_to_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decoding moves a copy, so `pos` stays in front of the first code point that is not white
    // space.
    std::size_t next = pos;
    if (!is_unicode_white_space(next_code_point(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t probe = start;
    char32_t c = next_code_point(text, probe);
    // Decoding must end exactly at `end`. For the bytes 20 80 the step back reaches the space, but
    // decoding stops one byte short, so the stray 80 and the space are both kept.
    if (probe != end || !is_unicode_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

std::string to_lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view other) {
  // ASCII lowering never changes the length, so unequal sizes settle the answer without building
  // copies.
  return text.size() == other.size() && to_lower_ascii(text) == to_lower_ascii(other);
}

// The root locale keeps the result independent of the user's language. The byte length may change,
// and the size must fit in int32_t.
std::string to_lower_unicode(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = feed;
    // Only one CR is dropped: "a\r\r\n" gives "a\r". The `end > start` test keeps an empty first
    // line from reading before the text.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = feed + 1;
  }
  return lines;
}

// Must follow the same rule as split_lines: "a\nb" gives 2, "a\n" gives 1.
std::size_t count_lines(std::string_view text) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    ++count;
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // A malformed byte counts as one code point, and a valid sequence is never cut in two.
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) next_code_point(text, pos);
  return text.substr(0, pos);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match without moving `start`, and the loop would never end.
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    // The search resumes behind the match in the source, so inserted text is not scanned again:
    // "aaa" with "aa" replaced by "b" gives "ba".
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace lf
