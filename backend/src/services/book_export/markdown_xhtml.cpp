/*
 * Turns Markdown into XHTML in two steps: a cmark-gfm tree is parsed, then walked once while start
 * tags are appended on enter events and end tags on exit events. While a paragraph, heading or
 * table cell is open, a RawHtmlFilter writes to the same string, so raw tags and Markdown tags
 * land in document order. The inline and link depths tie the two together: raw elements are closed
 * before the Markdown element around them ends, and links do not nest. Parsing holds a
 * process-wide lock; rendering works on data owned by the call.
 */
#include "services/book_export/markdown_xhtml.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/text.h"
#include "services/book_export/xml_text.h"

namespace lf {
namespace {

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// The two extensions, looked up once; the registry is read-only afterwards.
struct Extensions {
  // Stays null when the lookup finds nothing; parse then leaves the extension off instead of
  // failing.
  cmark_syntax_extension* table = nullptr;
  cmark_syntax_extension* strikethrough = nullptr;
};

const Extensions& extensions() {
  static Extensions found;
  static std::once_flag once;
  std::call_once(once, [] {
    // Registration has to come first, because the lookups below search the registry it fills.
    cmark_gfm_core_extensions_ensure_registered();
    found.table = cmark_find_syntax_extension("table");
    found.strikethrough = cmark_find_syntax_extension("strikethrough");
  });
  return found;
}

// cmark-gfm adds the extensions' special characters to a table shared by every parser when a
// parse finishes, and takes them out again afterwards; parses running side by side would see each
// other's changes. Parsing is therefore one at a time; walking the finished tree is not.
std::mutex& parse_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<cmark_node, NodeDeleter> parse(std::string_view markdown) {
  const Extensions& found = extensions();
  // Declared before the parser, so the parser is freed while the lock is still held. The returned
  // tree belongs to the caller and is used without the lock.
  std::lock_guard lock(parse_mutex());
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
  if (found.table) cmark_parser_attach_syntax_extension(parser.get(), found.table);
  if (found.strikethrough) cmark_parser_attach_syntax_extension(parser.get(), found.strikethrough);
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

// The extensions' node types get their values at registration, so they cannot be case labels of a
// switch; they are recognised by name instead.
bool has_type(cmark_node* node, const char* name) {
  return std::strcmp(cmark_node_get_type_string(node), name) == 0;
}

const char* literal_of(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal ? literal : "";
}

// The plain text of a subtree, for an image's alternative text.
std::string plain_text(cmark_node* root) {
  std::string text;
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
  cmark_event_type event;
  while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(iter.get());
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
      // Only leaves add text, so emphasis and link markup vanishes: "a **b** `c`" gives "a b c".
      // Raw inline HTML adds nothing.
      case CMARK_NODE_CODE: text += literal_of(node); break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: text += ' '; break;
      default: break;
    }
  }
  return text;
}

class XhtmlWriter {
 public:
  XhtmlWriter(std::string& out, const ExportLinkPolicy& policy) : out_(out), policy_(policy) {}

  void write(cmark_node* root) {
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event == CMARK_EVENT_ENTER) {
        enter(iter.get(), node);
      } else {
        exit(node);
      }
    }
  }

 private:
  // Containers whose content is inline text get their own raw-HTML filter.
  void open_inline_container(RawHtmlFilter::Context context = RawHtmlFilter::Context::Phrasing) {
    // The link depth is handed over by reference, so the filter also sees Markdown links opened
    // after it was created. The inline depth restarts at 0 because owner depths count within one
    // container.
    filter_.emplace(out_, context, policy_, link_depth_);
    inline_depth_ = 0;
  }
  void close_inline_container() {
    // Must run before the container's end tag is written, or raw elements left open would overlap
    // it.
    if (filter_) filter_->finish();
    filter_.reset();
  }
  bool suppressing() const { return filter_ && filter_->suppressing(); }

  void text(const char* literal) {
    // The parser has already decoded character references in text nodes, so the literal is only
    // escaped. Decoding it again would turn "&amp;lt;" in the source into a "<" instead of a
    // visible "&lt;".
    if (!suppressing()) append_xml_text(out_, literal);
  }

  void open_inline(const char* tag) {
    out_ += '<';
    out_ += tag;
    out_ += '>';
    ++inline_depth_;
  }
  void close_inline(const char* tag) {
    // The depth drops first, so that raw elements opened inside this element count as deeper. In
    // "**<b>x**" the b is opened at owner depth 1; here the depth becomes 0, and as 1 > 0 the b is
    // closed before the strong.
    --inline_depth_;
    if (filter_) filter_->close_opened_deeper_than(inline_depth_);
    out_ += "</";
    out_ += tag;
    out_ += '>';
  }

  // Whether the paragraph is a direct child of an item in a tight list, where its text stands in
  // the item without a p element. Enter and exit both ask this, so the p tags stay paired.
  static bool in_tight_list(cmark_node* paragraph) {
    cmark_node* item = cmark_node_parent(paragraph);
    if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node* list = cmark_node_parent(item);
    return list && cmark_node_get_list_tight(list);
  }

  static bool is_header_row(cmark_node* row) { return cmark_gfm_extensions_get_table_row_is_header(row) != 0; }
  // The extension names a header row "table_header" and every other row "table_row".
  static bool is_row(cmark_node* node) { return has_type(node, "table_row") || has_type(node, "table_header"); }

  void enter(cmark_iter* iter, cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_DOCUMENT: return;
      case CMARK_NODE_BLOCK_QUOTE:
        quote_starts_.push_back(out_.size());
        out_ += "<blockquote>\n";
        return;
      case CMARK_NODE_LIST:
        // A start number has no attribute in XHTML 1.1; the list is numbered from 1.
        out_ += cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? "<ol>\n" : "<ul>\n";
        return;
      case CMARK_NODE_ITEM: out_ += "<li>"; return;
      case CMARK_NODE_CODE_BLOCK: {
        std::string info = cmark_node_get_fence_info(node) ? cmark_node_get_fence_info(node) : "";
        // The first word of the info string: "cpp numbered" gives "cpp". Without a blank the
        // search returns npos and substr takes the whole string.
        std::string language = info.substr(0, info.find_first_of(" \t"));
        out_ += "<pre><code";
        if (!language.empty()) {
          out_ += " class=\"language-";
          append_xml_attribute(out_, language);
          out_ += '"';
        }
        out_ += '>';
        append_xml_text(out_, literal_of(node));
        out_ += "</code></pre>\n";
        return;
      }
      case CMARK_NODE_HTML_BLOCK: {
        std::string html;
        // An HTML block is filtered into its own string and finished at once, so nothing stays
        // open across blocks: a div opened in one block is closed there, and an end tag standing
        // in a later block matches nothing and is dropped.
        RawHtmlFilter block(html, RawHtmlFilter::Context::Flow, policy_, link_depth_);
        block.feed(literal_of(node));
        block.finish();
        // Wrapped, so that text of the block stands where a block quote allows only blocks.
        if (html.find_first_not_of(" \t\r\n") != std::string::npos) {
          out_ += "<div>";
          out_ += html;
          out_ += "</div>\n";
        }
        return;
      }
      case CMARK_NODE_PARAGRAPH:
        if (!in_tight_list(node)) out_ += "<p>";
        open_inline_container();
        return;
      case CMARK_NODE_HEADING:
        out_ += "<h" + std::to_string(cmark_node_get_heading_level(node)) + ">";
        open_inline_container();
        return;
      case CMARK_NODE_THEMATIC_BREAK: out_ += "<hr />\n"; return;
      case CMARK_NODE_TEXT: text(literal_of(node)); return;
      case CMARK_NODE_SOFTBREAK:
        if (!suppressing()) out_ += '\n';
        return;
      case CMARK_NODE_LINEBREAK:
        if (!suppressing()) out_ += "<br />\n";
        return;
      case CMARK_NODE_CODE:
        if (!suppressing()) {
          out_ += "<code>";
          append_xml_text(out_, literal_of(node));
          out_ += "</code>";
        }
        return;
      case CMARK_NODE_HTML_INLINE:
        if (filter_) filter_->feed(literal_of(node), inline_depth_);
        return;
      case CMARK_NODE_EMPH: open_inline("em"); return;
      case CMARK_NODE_STRONG: open_inline("strong"); return;
      case CMARK_NODE_LINK: {
        const char* url = cmark_node_get_url(node);
        // Kept only for an external target outside both Markdown and raw links, since XHTML
        // forbids an a inside an a. The answer is stored because exit must write the end tag for
        // exactly the links that got a start tag.
        bool kept = url && is_external_link(url) && link_depth_ == 0 && !(filter_ && filter_->inside_link());
        links_.push_back(kept);
        if (!kept) return;
        out_ += "<a href=\"";
        append_xml_attribute(out_, trim(std::string_view(url)));
        out_ += '"';
        const char* title = cmark_node_get_title(node);
        if (title && *title) {
          out_ += " title=\"";
          append_xml_attribute(out_, title);
          out_ += '"';
        }
        out_ += '>';
        // Counted here by hand, as the attributes rule out open_inline; exit undoes both counters.
        // A link that is not kept changes neither, so raw tags in it belong to the surrounding
        // depth.
        ++inline_depth_;
        ++link_depth_;
        return;
      }
      case CMARK_NODE_IMAGE: {
        const char* url = cmark_node_get_url(node);
        // Collected with a separate iterator, which leaves the walk's own position untouched until
        // the reset below.
        std::string alternative = plain_text(node);
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);  // skips the children and the exit
        if (suppressing()) return;
        // An unset policy function accepts no image; calling an empty std::function would throw.
        if (url && policy_.accepts_image && policy_.accepts_image(url)) {
          out_ += "<img src=\"";
          append_xml_attribute(out_, url);
          out_ += "\" alt=\"";
          append_xml_attribute(out_, alternative);
          out_ += '"';
          const char* title = cmark_node_get_title(node);
          if (title && *title) {
            out_ += " title=\"";
            append_xml_attribute(out_, title);
            out_ += '"';
          }
          out_ += " />";
        } else {
          append_xml_text(out_, alternative);
        }
        return;
      }
      default: break;
    }
    if (has_type(node, "table")) {
      out_ += "<table>\n";
    } else if (is_row(node)) {
      // The neighbours decide the group tags. A header and two rows give thead around the first
      // row, tbody opened before the second and closed after the third; exit makes the matching
      // choice for the end tags.
      cmark_node* previous = cmark_node_previous(node);
      cmark_node* next = cmark_node_next(node);
      if (is_header_row(node)) {
        // A table of only its header row has no body; the row then stands in the body, since
        // XHTML 1.1 requires one.
        out_ += next ? "<thead>\n" : "<tbody>\n";
      } else if (!previous || is_header_row(previous)) {
        out_ += "<tbody>\n";
      }
      out_ += "<tr>\n";
    } else if (has_type(node, "table_cell")) {
      cmark_node* row = cmark_node_parent(node);
      cmark_node* table = row ? cmark_node_parent(row) : nullptr;
      int column = 0;
      // The column index is the number of cells before this one, so the third cell gets 2.
      for (cmark_node* cell = cmark_node_previous(node); cell; cell = cmark_node_previous(cell)) ++column;
      char alignment = 0;
      // The alignment array has one entry per column, hence the bound. A column without alignment
      // matches none of the letters below and gets no attribute.
      if (table && column < cmark_gfm_extensions_get_table_columns(table)) {
        if (uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(table)) {
          alignment = static_cast<char>(alignments[column]);
        }
      }
      out_ += is_header_row(row) ? "<th" : "<td";
      if (alignment == 'l') out_ += " align=\"left\"";
      if (alignment == 'c') out_ += " align=\"center\"";
      if (alignment == 'r') out_ += " align=\"right\"";
      out_ += '>';
      open_inline_container();
    } else if (has_type(node, "strikethrough")) {
      open_inline("del");
    }
  }

  void exit(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_BLOCK_QUOTE: {
        // XHTML 1.1 wants at least one block in a quote; one left empty (nothing written, or
        // only raw HTML that was filtered away) is dropped.
        std::size_t start = quote_starts_.back();
        quote_starts_.pop_back();
        if (out_.find_first_not_of(" \t\r\n", start + std::strlen("<blockquote>\n")) == std::string::npos) {
          out_.resize(start);
        } else {
          out_ += "</blockquote>\n";
        }
        return;
      }
      case CMARK_NODE_LIST:
        out_ += cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? "</ol>\n" : "</ul>\n";
        return;
      case CMARK_NODE_ITEM: out_ += "</li>\n"; return;
      case CMARK_NODE_PARAGRAPH:
        close_inline_container();
        out_ += in_tight_list(node) ? "\n" : "</p>\n";
        return;
      case CMARK_NODE_HEADING:
        close_inline_container();
        out_ += "</h" + std::to_string(cmark_node_get_heading_level(node)) + ">\n";
        return;
      case CMARK_NODE_EMPH: close_inline("em"); return;
      case CMARK_NODE_STRONG: close_inline("strong"); return;
      case CMARK_NODE_LINK: {
        // Links exit in reverse order of entry, so the last flag belongs to this node.
        bool kept = links_.back();
        links_.pop_back();
        if (!kept) return;
        --link_depth_;
        close_inline("a");
        return;
      }
      default: break;
    }
    if (has_type(node, "table")) {
      out_ += "</table>\n";
    } else if (is_row(node)) {
      out_ += "</tr>\n";
      cmark_node* next = cmark_node_next(node);
      if (is_header_row(node)) {
        // Mirrors enter: a header row without a successor was placed in tbody and closes that
        // instead of thead.
        out_ += next ? "</thead>\n" : "</tbody>\n";
      } else if (!next) {
        out_ += "</tbody>\n";
      }
    } else if (has_type(node, "table_cell")) {
      close_inline_container();
      out_ += is_header_row(cmark_node_parent(node)) ? "</th>\n" : "</td>\n";
    } else if (has_type(node, "strikethrough")) {
      close_inline("del");
    }
  }

  std::string& out_;
  const ExportLinkPolicy& policy_;
  // Present only between the start and end of a paragraph, heading or table cell; empty elsewhere,
  // where suppressing reports false.
  std::optional<RawHtmlFilter> filter_;
  // Markdown inline elements written and still open in the current container; passed to the filter
  // as the owner depth of raw tags.
  int inline_depth_ = 0;
  // Counts kept Markdown links only, so it is 0 or 1. Filters hold a reference to it.
  int link_depth_ = 0;
  // One flag per open link node, true where an a element was written.
  std::vector<bool> links_;
  std::vector<std::size_t> quote_starts_;  // where each open block quote's start tag begins
};

}  // namespace

std::string render_markdown_xhtml(std::string_view markdown, const ExportLinkPolicy& policy) {
  std::string out;
  auto document = parse(markdown);
  // Without a tree the result is an empty string.
  if (!document) return out;
  XhtmlWriter(out, policy).write(document.get());
  return out;
}

}  // namespace lf
