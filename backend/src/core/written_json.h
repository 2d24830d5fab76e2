#pragma once

// Reading JSON laid out exactly as this program writes it (`dump_pretty`): a reader of a large
// record file matches its expected text piece by piece instead of building a document, and hands
// anything else (an escaped character, another layout, a hand edit) to the general reader.

#include <cstdint>
#include <string>
#include <string_view>

namespace lf {

// Appends `text` as a quoted JSON text exactly as `dump_pretty` writes it: escapes where the
// general writer puts them, malformed UTF-8 replaced.
void append_json_text(std::string& out, std::string_view text);

class WrittenJsonScanner {
 public:
  explicit WrittenJsonScanner(std::string_view text) : text_(text) {}

  // Takes `expected` when the text goes on with it.
  bool literal(std::string_view expected);
  // A quoted text without escapes or control characters, in valid UTF-8.
  bool text(std::string& out);
  // Digits without a leading zero (a lone "0" aside), fitting 64 bits, with no fraction or exponent.
  bool unsigned_number(std::uint64_t& out);
  // The same, negative ones allowed down to the least 64-bit value, given as their 64 bits (two's
  // complement), the way the general reader's casts give them.
  bool signed_number(std::uint64_t& out);
  bool at_end() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace lf
