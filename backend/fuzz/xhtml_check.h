#pragma once

// What both export renderers promise whatever their input: tags the output carries never name an
// element that runs or embeds something, and never carry an event handler, a style or a script
// link. Text and attribute values escape "<", so every "<" starts a tag.

#include <cctype>
#include <string>
#include <string_view>

namespace lf::fuzz {

inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// False on the first unsafe tag.
inline bool tags_are_safe(std::string_view out, bool allow_style_attribute) {
  for (std::size_t at = out.find('<'); at != std::string_view::npos; at = out.find('<', at + 1)) {
    std::size_t i = at + 1;
    if (i < out.size() && out[i] == '/') ++i;
    std::size_t name_start = i;
    while (i < out.size() && std::isalnum(static_cast<unsigned char>(out[i]))) ++i;
    std::string name = lower(out.substr(name_start, i - name_start));
    for (const char* forbidden : {"script", "style", "iframe", "object", "embed", "svg", "math", "template",
                                  "form", "input", "link", "meta", "base"}) {
      if (name == forbidden) return false;
    }
    // Attributes: name="value" pairs up to the tag's end.
    while (i < out.size() && out[i] != '>') {
      while (i < out.size() && (out[i] == ' ' || out[i] == '/')) ++i;
      std::size_t attr_start = i;
      while (i < out.size() && out[i] != '=' && out[i] != '>' && out[i] != ' ') ++i;
      std::string attribute = lower(out.substr(attr_start, i - attr_start));
      if (attribute.rfind("on", 0) == 0 || (attribute == "style" && !allow_style_attribute)) return false;
      if (i < out.size() && out[i] == '=') {
        ++i;
        if (i >= out.size() || out[i] != '"') return false;
        std::size_t value_end = out.find('"', i + 1);
        if (value_end == std::string_view::npos) return false;
        std::string value = lower(out.substr(i + 1, value_end - i - 1));
        if (attribute == "href" && !(value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0 ||
                                     value.rfind("mailto:", 0) == 0 || value.rfind("#", 0) == 0)) {
          return false;
        }
        i = value_end + 1;
      }
    }
  }
  return true;
}

}  // namespace lf::fuzz
