#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lf {

// Where rendered content may point to. Links and images that fail these checks lose their element
// and keep their text, so a page never refers to a script, a missing file or another document.
struct ExportLinkPolicy {
  // Whether an image source is one the document carries (for the EPUB, its own diagram files).
  std::function<bool(std::string_view source)> accepts_image;
};

// A link target a reader may follow out of a book: http, https or mailto.
bool is_external_link(std::string_view target);

// Raw HTML from a chapter, filtered into well-formed XHTML of a small safe subset.
//
// Kept: phrasing elements (b, i, em, strong, code, kbd, sub, sup, small, span, del, ins, q, …),
// br, p, div, h1-h6 and hr where blocks may stand, links to external targets and images the
// policy accepts; with only the title and class attributes besides href, src and alt. Dropped with
// their content: script, style, iframe, object, embed, svg, math, template and the like. Every
// other element is unwrapped (its text stays). Comments, declarations and processing instructions
// are dropped; entities become characters; a stray "<" or "&" becomes text. Event handlers, style
// and id attributes never pass.
//
// One filter serves one container of the Markdown tree (a paragraph, heading, table cell or HTML
// block): `finish` closes what the raw HTML left open, so the container's own end tag nests.
class RawHtmlFilter {
 public:
  enum class Context { Flow, Phrasing };

  RawHtmlFilter(std::string& out, Context context, const ExportLinkPolicy& policy, const int& link_depth);

  // A piece of raw HTML (an inline tag, or a whole HTML block). `owner_depth` is the number of
  // Markdown inline elements (emphasis, links, …) open around it.
  void feed(std::string_view html, int owner_depth = 0);

  // Closes raw elements opened inside a Markdown inline element that is about to close.
  void close_opened_deeper_than(int owner_depth);

  // True while inside an element whose content is dropped (script, style, …): Markdown text in the
  // same container is then dropped too.
  bool suppressing() const { return suppress_depth_ > 0; }

  // True inside a raw link, where a Markdown link must not open another.
  bool inside_link() const { return raw_link_depth_ > 0; }

  void finish();

 private:
  enum class Kind { Kept, Unwrapped, Dropped };
  struct OpenElement {
    std::string name;
    Kind kind;
    int owner_depth;
    bool phrasing_content;  // what may stand inside a kept element
  };

  void start_tag(std::string_view name, std::string_view attributes, bool self_closing, int owner_depth);
  void end_tag(std::string_view name, int owner_depth);
  void text(std::string_view raw);
  Context current_context() const;
  void close_top();

  std::string& out_;
  Context base_context_;
  const ExportLinkPolicy& policy_;
  const int& link_depth_;
  std::vector<OpenElement> open_;
  int suppress_depth_ = 0;
  int raw_link_depth_ = 0;
};

// Decodes the character references of HTML text ("&amp;", "&nbsp;", "&#8212;", "&#x1F4CE;").
// An unknown or malformed reference stays as written; a number outside Unicode or naming a
// character XML forbids becomes U+FFFD.
std::string decode_html_entities(std::string_view text);

}  // namespace lf
