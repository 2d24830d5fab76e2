/*
 * Turns one section's Markdown, with its inference, fact and diagram markers, into XHTML.
 * render_section_html first lets replace_export_markers rewrite the text markers, then has
 * split_mermaid_segments cut the result at the diagram markers, and finally appends the output for
 * each segment in document order. Diagram ids tie the steps together: the marker pattern and
 * is_diagram_id must accept the same characters, and the id is also the key into the caller's
 * image map.
 */
#include "services/book_export/section_html.h"

#include <re2/re2.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>

#include "core/text.h"
#include "services/book_export/markdown_xhtml.h"
#include "services/book_export/xml_text.h"

namespace lf {
namespace {

// Compiled once, on the first call, and shared afterwards. Case is ignored, so "[fact: a.rs:3]"
// matches too, and the captured citation runs up to the first "]".
const RE2& fact_marker() {
  static const RE2 pattern(R"((?i)\[FACT:\s*([^\]]+)\])");
  assert(pattern.ok() && "valid FACT regex");
  return pattern;
}

// Unlike the fact pattern this one is case-sensitive. A marker whose id holds a space or another
// character outside the class does not match and stays ordinary Markdown.
const RE2& mermaid_marker() {
  static const RE2 pattern(R"(\[\[MERMAID:([a-zA-Z0-9_-]+)\]\])");
  assert(pattern.ok() && "valid MERMAID marker regex");
  return pattern;
}

// Takes off every leading L, so "LL12" becomes "12". The result may be empty, which
// parse_line_number then refuses.
std::string_view strip_leading_l(std::string_view text) {
  while (!text.empty() && (text.front() == 'L' || text.front() == 'l')) text.remove_prefix(1);
  return text;
}

// An unsigned 32-bit decimal: ASCII digits, optionally after one "+".
std::optional<std::uint32_t> parse_line_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so "12a" yields 12 but fails the end test. 4294967296
  // does not fit and sets the error, and a minus sign or a second "+" is no digit for an unsigned
  // target.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Backslash-escapes the Markdown punctuation that could turn a path into markup.
std::string escape_markdown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\`*_<>[]&~|!").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Works in one pass from left to right, so inserted text is not searched again even if `to`
// contains `from`. `from` must not be empty: it would be found at the same position each time and
// the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t position = 0;
  for (std::size_t found; (found = text.find(from, position)) != std::string::npos; position = found + from.size()) {
    out.append(text, position, found - position);
    out += to;
  }
  out.append(text, position, std::string::npos);
  text = std::move(out);
}

struct FactReference {
  std::string path;
  std::uint32_t first;
  std::uint32_t last;
};

std::optional<FactReference> read_fact_citation(std::string_view citation) {
  citation = trim(citation);
  std::size_t split = citation.rfind('#');
  if (split == std::string_view::npos) split = citation.rfind(':');
  if (split == std::string_view::npos) return std::nullopt;

  std::string path(trim(citation.substr(0, split)));
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  // Tested after the "./" prefixes are gone, so "./:5" counts as having no path.
  if (path.empty()) return std::nullopt;

  std::string_view lines = strip_leading_l(trim(citation.substr(split + 1)));
  std::string_view start = lines;
  std::string_view end = lines;
  // The first dash splits the range and each side is trimmed on its own: "L 12 - L 20" arrives
  // here as " 12 - L 20" and gives "12" and "20". An open range such as "12-" leaves an empty
  // side, and "1-2-3" leaves "2-3"; neither parses, so the citation is refused.
  if (std::size_t dash = lines.find('-'); dash != std::string_view::npos) {
    start = trim(lines.substr(0, dash));
    end = trim(strip_leading_l(trim(lines.substr(dash + 1))));
  } else {
    start = end = trim(lines);
  }
  auto first = parse_line_number(start);
  auto last = parse_line_number(end);
  if (!first || !last) return std::nullopt;
  if (*first > *last) std::swap(first, last);
  return FactReference{std::move(path), *first, *last};
}

std::string reference_text(std::string_view path, std::uint32_t first, std::uint32_t last) {
  std::string text = "📎 ";
  text += path;
  text += ':' + std::to_string(first);
  if (first != last) text += '-' + std::to_string(last);
  return text;
}

}  // namespace

bool is_diagram_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string replace_export_markers(std::string_view markdown, const ExportTexts& texts) {
  std::string text(markdown);
  // Matches this exact case only. It runs before the fact scan, so the inserted label is scanned
  // as well.
  replace_all(text, "[INFERENCE]", texts.inference_label);

  std::string out;
  out.reserve(text.size());
  re2::StringPiece input(text);
  re2::StringPiece groups[2];
  std::size_t position = 0;
  while (position <= text.size() && fact_marker().Match(input, position, text.size(), RE2::UNANCHORED, groups, 2)) {
    // The groups point into `text`, so the pointer difference is an offset. `text` must therefore
    // stay unchanged while the loop runs.
    std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    out.append(text, position, start - position);
    if (auto reference = read_fact_citation(std::string_view(groups[1].data(), groups[1].size()))) {
      out += reference_text(escape_markdown(reference->path), reference->first, reference->last);
    } else {
      out.append(groups[0].data(), groups[0].size());
    }
    // A match holds at least its brackets, so the position advances each time and goes no further
    // than text.size().
    position = start + groups[0].size();
  }
  out.append(text, std::min(position, text.size()), std::string::npos);
  return out;
}

std::vector<ExportSegment> split_mermaid_segments(std::string_view text) {
  std::vector<ExportSegment> segments;
  // Blank stretches are dropped, so two adjacent markers give two diagram segments with no empty
  // Markdown between them.
  auto add_markdown = [&](std::string_view piece) {
    piece = trim(piece);
    if (!piece.empty()) segments.push_back({ExportSegment::Kind::Markdown, std::string(piece)});
  };
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  std::size_t position = 0;
  while (position <= text.size() &&
         mermaid_marker().Match(input, position, text.size(), RE2::UNANCHORED, groups, 2)) {
    std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    add_markdown(text.substr(position, start - position));
    segments.push_back({ExportSegment::Kind::Mermaid, std::string(groups[1].data(), groups[1].size())});
    position = start + groups[0].size();
  }
  add_markdown(text.substr(std::min(position, text.size())));
  return segments;
}

std::string render_section_html(std::string_view markdown, const MermaidImages& images, const ExportTexts& texts) {
  ExportLinkPolicy policy;
  if (images.form == MermaidImages::Form::ImageFiles) {
    // Only the diagram files the package carries.
    policy.accepts_image = [&images](std::string_view source) {
      constexpr std::string_view prefix = "images/";
      constexpr std::string_view suffix = ".png";
      // The length test comes first because prefix and suffix together take 11 characters:
      // "images/.png" has no id and is refused, while "images/a.png" has 12 and gives "a". It also
      // keeps the subtractions below from wrapping around.
      if (source.size() <= prefix.size() + suffix.size() || source.substr(0, prefix.size()) != prefix ||
          source.substr(source.size() - suffix.size()) != suffix) {
        return false;
      }
      std::string id(source.substr(prefix.size(), source.size() - prefix.size() - suffix.size()));
      // The character check rules out slashes and dots, so "images/../a.png" fails before the map
      // is asked.
      return is_diagram_id(id) && images.images.count(id) > 0;
    };
  } else {
    policy.accepts_image = [](std::string_view source) {
      return source.rfind("https://", 0) == 0 || source.rfind("http://", 0) == 0;
    };
  }

  std::string html;
  // Each segment owns a copy of its text, so the loop does not depend on the temporary string that
  // replace_export_markers returns.
  for (const ExportSegment& segment : split_mermaid_segments(replace_export_markers(markdown, texts))) {
    if (segment.kind == ExportSegment::Kind::Markdown) {
      html += render_markdown_xhtml(segment.text, policy);
      continue;
    }
    auto image = images.images.find(segment.text);
    if (image == images.images.end()) continue;
    if (images.form == MermaidImages::Form::ImageFiles) {
      // The id needs no escaping here, since the marker pattern admits only letters, digits, "_"
      // and "-".
      html += "<p class=\"mermaid-export\"><img src=\"images/" + segment.text + ".png\" alt=\"";
      append_xml_attribute(html, texts.diagram_alt);
      html += "\" /></p>";
    } else {
      // The front end's text goes in as it came, escaped so that it cannot leave the attribute.
      html += "<figure class=\"mermaid-export\"><img src=\"data:image/png;base64,";
      append_xml_attribute(html, image->second);
      html += "\" alt=\"";
      append_xml_attribute(html, texts.diagram_alt);
      html += "\" /></figure>";
    }
  }
  return html;
}

}  // namespace lf
