/*
 * Scans raw HTML by hand and writes only tags it composes itself, never the source's own tag text.
 * The scan in feed splits its input into text, skipped comments and declarations, and tags; start
 * tags are kept, unwrapped or dropped, and those that need an end go on the stack of open
 * elements. End tags pop that stack, as do the calls made when a Markdown element or the container
 * closes, which keeps the output nested. Text and attribute values are decoded to characters first
 * and then escaped for XML.
 */
#include "services/book_export/raw_html_filter.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "core/text.h"
#include "services/book_export/html_entities.h"
#include "services/book_export/xml_text.h"

namespace lf {
namespace {

// Compares exactly, so tag names must already be in lower case; feed sees to that.
bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is code, media or form state rather than text: dropped whole.
bool drops_content(std::string_view name) {
  return one_of(name, {"script", "style", "iframe", "object", "embed", "applet", "noscript", "template", "svg",
                       "math", "textarea", "select", "option", "title", "head", "frameset", "frame", "noembed",
                       "noframes", "canvas", "audio", "video", "xmp", "plaintext"});
}

// Elements without an end tag. They must not go on the stack, where they would stay open: a pushed
// embed would suppress the text after it until the container ends.
bool is_void(std::string_view name) {
  return one_of(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                       "source", "track", "wbr", "keygen"});
}

// Inline elements kept as they are, with phrasing content.
bool is_kept_phrasing(std::string_view name) {
  return one_of(name, {"abbr", "acronym", "b", "big", "cite", "code", "del", "dfn", "em", "i", "ins", "kbd", "q",
                       "samp", "small", "span", "strong", "sub", "sup", "tt", "var"});
}

bool is_heading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  // The cast matters because tolower is undefined for negative values, which bytes of UTF-8 text
  // can be where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct Attribute {
  std::string name;
  std::string value;  // decoded
};

// Reads the text between the tag name and the closing bracket and accepts malformed input. An
// attribute without "=" gets an empty value: class="x" checked gives class with "x" and checked
// with "".
std::vector<Attribute> parse_attributes(std::string_view text) {
  std::vector<Attribute> attributes;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (is_space(text[i]) || text[i] == '/')) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != '/' && text[i] != '>') ++i;
    // No name can start here, for instance at a lone "=". One character is skipped so that the
    // loop advances.
    if (i == start) {
      ++i;
      continue;
    }
    Attribute attribute{lower_ascii(text.substr(start, i - start)), {}};
    while (i < text.size() && is_space(text[i])) ++i;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && is_space(text[i])) ++i;
      std::string_view value;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        char quote = text[i++];
        std::size_t end = text.find(quote, i);
        // A value whose closing quote is missing runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        value = text.substr(i, end - i);
        i = end < text.size() ? end + 1 : end;
      } else {
        // An unquoted value ends only at white space, so slashes stay in it: src=a/b.png gives
        // "a/b.png".
        std::size_t value_start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        value = text.substr(value_start, i - value_start);
      }
      attribute.value = decode_html_entities(value);
    }
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

// The first of several attributes with the same name wins. The pointer refers into the vector and
// is valid only while that is unchanged.
const Attribute* find_attribute(const std::vector<Attribute>& attributes, std::string_view name) {
  for (const Attribute& attribute : attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

// "title" and "class" on any kept element; nothing else unless the caller adds it.
void append_common_attributes(std::string& out, const std::vector<Attribute>& attributes) {
  for (const char* name : {"class", "title"}) {
    if (const Attribute* attribute = find_attribute(attributes, name)) {
      out += ' ';
      out += name;
      out += "=\"";
      append_xml_attribute(out, attribute->value);
      out += '"';
    }
  }
}

std::optional<char32_t> parse_numeric_reference(std::string_view digits, int base) {
  // Eight digits are the most that fit: FFFFFFFF in base 16 still fills just 32 bits, so the sum
  // cannot overflow. "41" in base 16 goes from 4 to 4 * 16 + 1 = 65, the letter A. The range is
  // left to the caller to check.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char32_t value = 0;
  for (char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<char32_t>(base) + static_cast<char32_t>(digit);
  }
  return value;
}

}  // namespace

bool is_external_link(std::string_view target) {
  std::string lower = lower_ascii(trim(target));
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    // Something must follow the scheme, so a bare "mailto:" is refused. The test runs on the
    // trimmed text, and callers write the trimmed target too.
    if (lower.size() > scheme.size() && lower.compare(0, scheme.size(), scheme) == 0) {
      // White space or control characters inside would make the address ambiguous.
      return std::none_of(lower.begin(), lower.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    }
  }
  return false;
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    std::size_t end = text.find(';', i + 1);
    // With no semicolon within 40 characters the "&" is plain text.
    if (end == std::string_view::npos || end - i > 40) {
      out += text[i++];
      continue;
    }
    std::string_view body = text.substr(i + 1, end - i - 1);
    std::optional<char32_t> code_point;
    if (body.size() > 1 && body[0] == '#') {
      if (body[1] == 'x' || body[1] == 'X') {
        code_point = parse_numeric_reference(body.substr(2), 16);
      } else {
        code_point = parse_numeric_reference(body.substr(1), 10);
      }
      // A number that was read but is no XML character is replaced, while an unreadable one stays
      // as written.
      if (code_point && !is_xml_char(*code_point)) code_point = U'\uFFFD';
    } else {
      code_point = named_html_entity(body);
    }
    // Only the "&" is copied and the scan goes on right behind it, so a later reference is still
    // found: in "a & b &lt;" the first "&" stays and the second becomes "<".
    if (!code_point) {
      out += text[i++];
      continue;
    }
    append_utf8(out, *code_point);
    // Continues after the semicolon, so decoded text is not decoded again: "&amp;lt;" ends as
    // "&lt;".
    i = end + 1;
  }
  return out;
}

RawHtmlFilter::RawHtmlFilter(std::string& out, Context context, const ExportLinkPolicy& policy,
                             const int& link_depth)
    : out_(out), base_context_(context), policy_(policy), link_depth_(link_depth) {}

// The innermost kept element decides, since unwrapped and dropped ones are not in the output.
// Inside a kept p the answer is Phrasing, even with an unwrapped section between.
RawHtmlFilter::Context RawHtmlFilter::current_context() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->kind == Kind::Kept) return it->phrasing_content ? Context::Phrasing : Context::Flow;
  }
  return base_context_;
}

void RawHtmlFilter::feed(std::string_view html, int owner_depth) {
  std::size_t i = 0;
  std::size_t text_start = 0;
  // Writes the text from text_start, the first position not yet handled, up to the given end.
  auto flush_text = [&](std::size_t end) {
    if (end > text_start) text(html.substr(text_start, end - text_start));
  };
  while (i < html.size()) {
    if (html[i] != '<') {
      ++i;
      continue;
    }
    std::string_view rest = html.substr(i);
    std::size_t consumed = 0;
    if (rest.substr(0, 4) == "<!--") {
      std::size_t end = rest.find("-->", 4);
      // An unclosed comment swallows the rest of this piece.
      consumed = end == std::string_view::npos ? rest.size() : end + 3;
    } else if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
      std::size_t end = rest.find('>');
      consumed = end == std::string_view::npos ? rest.size() : end + 1;
    } else {
      bool closing = rest.size() > 1 && rest[1] == '/';
      std::size_t name_start = closing ? 2 : 1;
      std::size_t name_end = name_start;
      // A tag name must begin with a letter, so the "<" in "a < b" or "<3" remains text.
      if (name_end < rest.size() && std::isalpha(static_cast<unsigned char>(rest[name_end]))) {
        while (name_end < rest.size() &&
               (std::isalnum(static_cast<unsigned char>(rest[name_end])) || rest[name_end] == '-')) {
          ++name_end;
        }
      }
      std::size_t close = name_end > name_start ? rest.find('>', name_end) : std::string_view::npos;
      if (close != std::string_view::npos) {
        // Earlier text goes out before the tag takes effect; otherwise text in front of a script
        // would be suppressed with it.
        flush_text(i);
        std::string name = lower_ascii(rest.substr(name_start, name_end - name_start));
        std::string_view inside = rest.substr(name_end, close - name_end);
        if (closing) {
          end_tag(name, owner_depth);
        } else {
          bool self_closing = !inside.empty() && inside.back() == '/';
          start_tag(name, inside, self_closing, owner_depth);
        }
        i += close + 1;
        text_start = i;
        continue;
      }
      // Not a tag: the "<" is text.
      ++i;
      continue;
    }
    flush_text(i);
    i += consumed;
    text_start = i;
  }
  flush_text(html.size());
}

void RawHtmlFilter::text(std::string_view raw) {
  if (suppressing()) return;
  // References are resolved before escaping because XML itself defines only five named entities; a
  // name such as nbsp would not be well-formed without a DTD.
  append_xml_text(out_, decode_html_entities(raw));
}

void RawHtmlFilter::start_tag(std::string_view name, std::string_view attribute_text, bool self_closing,
                              int owner_depth) {
  // Tested before the suppressing return so that nested dropped elements are counted. With a style
  // inside an svg the depth goes 1, 2, then back to 1 at the style's end, and the svg's remaining
  // text is still dropped.
  if (drops_content(name)) {
    if (!is_void(name) && !self_closing) {
      open_.push_back({std::string(name), Kind::Dropped, owner_depth, true});
      ++suppress_depth_;
    }
    return;
  }
  if (suppressing()) return;
  const bool phrasing = current_context() == Context::Phrasing;
  std::vector<Attribute> attributes = parse_attributes(attribute_text);
  if (name == "br") {
    out_ += "<br />";
    return;
  }
  if (name == "hr") {
    // A rule is a block, so where only phrasing content may stand it is left out.
    if (!phrasing) out_ += "<hr />";
    return;
  }
  if (name == "img") {
    const Attribute* source = find_attribute(attributes, "src");
    const Attribute* alternative = find_attribute(attributes, "alt");
    if (source && policy_.accepts_image && policy_.accepts_image(source->value)) {
      out_ += "<img src=\"";
      append_xml_attribute(out_, source->value);
      // XHTML requires alt, so it is written even when the source has none.
      out_ += "\" alt=\"";
      if (alternative) append_xml_attribute(out_, alternative->value);
      out_ += '"';
      if (const Attribute* title = find_attribute(attributes, "title")) {
        out_ += " title=\"";
        append_xml_attribute(out_, title->value);
        out_ += '"';
      }
      out_ += " />";
    } else if (alternative) {
      append_xml_text(out_, alternative->value);
    }
    return;
  }
  // These have no content to wrap; nothing is written and nothing goes on the stack.
  if (is_void(name) || self_closing) return;

  std::string kept;
  bool phrasing_content = true;
  if (is_kept_phrasing(name)) {
    kept = name;
  } else if (name == "a") {
    const Attribute* target = find_attribute(attributes, "href");
    // Requires that neither a Markdown link nor a raw one is open. A refused link falls through to
    // the unwrapped case, which keeps its text.
    if (target && is_external_link(target->value) && link_depth_ == 0 && raw_link_depth_ == 0) {
      out_ += "<a href=\"";
      append_xml_attribute(out_, trim(target->value));
      out_ += '"';
      if (const Attribute* title = find_attribute(attributes, "title")) {
        out_ += " title=\"";
        append_xml_attribute(out_, title->value);
        out_ += '"';
      }
      out_ += '>';
      ++raw_link_depth_;
      open_.push_back({"a", Kind::Kept, owner_depth, true});
      return;
    }
  } else if (!phrasing && (name == "p" || is_heading(name))) {
    kept = name;
  } else if (!phrasing && name == "div") {
    kept = name;
    // Only a div may hold further blocks; in a p or heading, a nested div is unwrapped.
    phrasing_content = false;
  }
  if (kept.empty()) {
    // Unwrapped: the end tag is matched and dropped, the content stays.
    open_.push_back({std::string(name), Kind::Unwrapped, owner_depth, true});
    return;
  }
  out_ += '<';
  out_ += kept;
  append_common_attributes(out_, attributes);
  out_ += '>';
  open_.push_back({kept, Kind::Kept, owner_depth, phrasing_content});
}

// Requires a non-empty stack. Dropped and unwrapped elements write nothing here, as their start
// tags were not written either.
void RawHtmlFilter::close_top() {
  OpenElement element = std::move(open_.back());
  open_.pop_back();
  if (element.kind == Kind::Dropped) {
    --suppress_depth_;
    return;
  }
  if (element.kind == Kind::Unwrapped) return;
  // An unwrapped link has returned above, so this lowers the count only for links that raised it.
  if (element.name == "a") --raw_link_depth_;
  out_ += "</";
  out_ += element.name;
  out_ += '>';
}

void RawHtmlFilter::end_tag(std::string_view name, int owner_depth) {
  // Only an element opened at the same Markdown depth can be closed, so raw tags never cross the
  // Markdown elements around them. While suppressing, only a dropped element's own end counts.
  for (std::size_t index = open_.size(); index-- > 0;) {
    const OpenElement& element = open_[index];
    if (element.owner_depth != owner_depth) break;
    if (suppressing() && element.kind != Kind::Dropped) continue;
    // Elements opened after the match are closed with it: b, i, then the end of b writes the ends
    // of i and b, and a later end of i finds nothing. An end tag without a match is ignored.
    if (element.name == name) {
      while (open_.size() > index) close_top();
      return;
    }
  }
}

// Looking at the top is enough, because the writer calls this whenever its depth falls, so depths
// never decrease towards the top of the stack.
void RawHtmlFilter::close_opened_deeper_than(int owner_depth) {
  while (!open_.empty() && open_.back().owner_depth > owner_depth) close_top();
}

// Also ends suppression, so an unclosed script drops at most the rest of its own container.
void RawHtmlFilter::finish() {
  while (!open_.empty()) close_top();
}

}  // namespace lf
