/*
 * Writes JSON texts with a shortcut for those needing no escapes, and scans such output from a
 * moving position. Each scanner method returns false on anything unexpected and sets its result
 * only on success; a failed number may leave the position advanced, so the scan cannot simply go
 * on from there.
 */
#include "core/written_json.h"

#include "core/json.h"
#include "core/text.h"

namespace lf {

void append_json_text(std::string& out, std::string_view text) {
  bool plain = is_valid_utf8(text);
  for (char c : text) {
    if (!plain) break;
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) plain = false;
  }
  if (!plain) {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out += '"';
  out.append(text);
  out += '"';
}

bool WrittenJsonScanner::literal(std::string_view expected) {
  if (text_.substr(at_, expected.size()) != expected) return false;
  at_ += expected.size();
  return true;
}

bool WrittenJsonScanner::text(std::string& out) {
  if (at_ >= text_.size() || text_[at_] != '"') return false;
  // The first quote found may be an escaped one, but then its backslash lies inside and the loop
  // below refuses the text.
  std::size_t end = text_.find('"', at_ + 1);
  if (end == std::string_view::npos) return false;
  std::string_view inside = text_.substr(at_ + 1, end - at_ - 1);
  for (char c : inside) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  if (!is_valid_utf8(inside)) return false;
  out.assign(inside);
  at_ = end + 1;
  return true;
}

bool WrittenJsonScanner::unsigned_number(std::uint64_t& out) {
  std::size_t start = at_;
  std::uint64_t value = 0;
  while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
    // Tested before multiplying, which would wrap: after 1844674407370955161 a digit 5 still fits,
    // a 6 does not.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++at_;
  }
  if (at_ == start || (text_[start] == '0' && at_ - start > 1)) return false;
  if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
  out = value;
  return true;
}

bool WrittenJsonScanner::signed_number(std::uint64_t& out) {
  if (at_ >= text_.size() || text_[at_] != '-') return unsigned_number(out);
  ++at_;
  std::uint64_t magnitude = 0;
  if (!unsigned_number(magnitude) || magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return false;
  // Unsigned subtraction wraps to two's complement, so "-1" gives UINT64_MAX.
  out = 0 - magnitude;
  return true;
}

}  // namespace lf
