#pragma once

#include <string>
#include <string_view>

namespace lf {

// Appends UTF-8 text as XML character data: "&", "<" and ">" become references, and the characters
// XML 1.0 does not allow (C0 controls other than tab, line feed and carriage return; U+FFFE and
// U+FFFF) are dropped, so that the result is always well-formed.
void append_xml_text(std::string& out, std::string_view text);

// The same for an attribute value in double quotes: the double quote becomes "&quot;" as well.
void append_xml_attribute(std::string& out, std::string_view text);

std::string xml_text(std::string_view text);
std::string xml_attribute(std::string_view text);

// Whether a code point may appear in an XML 1.0 document.
bool is_xml_char(char32_t code_point);

}  // namespace lf
