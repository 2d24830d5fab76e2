/*
 * Escapes UTF-8 text for XML and tells which code points XML allows. The four functions that write
 * text share append_escaped and differ in whether the double quote is escaped and whether they
 * append to a caller's string or return a new one; is_xml_char stands apart and is not used by
 * them.
 */
#include "services/book_export/xml_text.h"

namespace lf {
namespace {

void append_escaped(std::string& out, std::string_view text, bool attribute) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"':
        if (attribute) {
          out += "&quot;";
          continue;
        }
        // Leaves only the switch, so the quote is still copied below, whereas each `continue` goes
        // on to the next byte.
        break;
      default: break;
    }
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') continue;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      // Skips two of the three bytes; the loop's own increment skips the third.
      i += 2;
      continue;
    }
    out += static_cast<char>(byte);
  }
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) { append_escaped(out, text, false); }
void append_xml_attribute(std::string& out, std::string_view text) { append_escaped(out, text, true); }

std::string xml_text(std::string_view text) {
  std::string out;
  append_xml_text(out, text);
  return out;
}

std::string xml_attribute(std::string_view text) {
  std::string out;
  append_xml_attribute(out, text);
  return out;
}

bool is_xml_char(char32_t code_point) {
  if (code_point == 0x9 || code_point == 0xA || code_point == 0xD) return true;
  // The gap between this range and the next leaves out the surrogates, 0xD800 to 0xDFFF.
  if (code_point >= 0x20 && code_point <= 0xD7FF) return true;
  if (code_point >= 0xE000 && code_point <= 0xFFFD) return true;
  return code_point >= 0x10000 && code_point <= 0x10FFFF;
}

}  // namespace lf
