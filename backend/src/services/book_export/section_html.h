#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/book_export/export_texts.h"

namespace lf {

// The diagram images a caller supplies for the diagram markers of a section.
struct MermaidImages {
  enum class Form {
    ImageFiles,  // id -> PNG bytes; the page refers to "images/{id}.png" next to it
    Embedded,    // id -> the PNG as the front end's Base64 text, embedded as a data URI
  };
  Form form;
  const std::map<std::string, std::string>& images;
};

// Whether a text is a diagram id as a diagram marker writes it: ASCII letters, digits, "_", "-".
bool is_diagram_id(std::string_view id);

// Replaces "[INFERENCE]" with the book language's bold inference label, and every fact marker the references can be made for
// ("[FACT:src\\a.rs#L30-L12]" gives "📎 src/a.rs:12-30"); a marker without a path and readable
// line numbers stays as written. The path in a reference is escaped for Markdown, so a path
// holding "_", "*" or "<" shows as written.
std::string replace_export_markers(std::string_view markdown, const ExportTexts& texts);

struct ExportSegment {
  enum class Kind { Markdown, Mermaid };
  Kind kind;
  std::string text;  // trimmed Markdown, never empty; or the diagram id
};

// Cuts a text at its diagram markers "[[MERMAID:id]]".
std::vector<ExportSegment> split_mermaid_segments(std::string_view text);

// A section's Markdown as an XHTML fragment: markers replaced, each piece between diagram markers
// rendered on its own, diagrams as images where the caller has them (dropped otherwise), their alt
// text in the book's language.
std::string render_section_html(std::string_view markdown, const MermaidImages& images, const ExportTexts& texts);

}  // namespace lf
