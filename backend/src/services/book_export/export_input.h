#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/book_export/export_texts.h"

namespace lf {

// One section of an export: a title and its Markdown, in reading order.
struct BookExportSection {
  std::string title;
  std::string markdown;
};

// A diagram's PNG image as the front end rendered it, in standard Base64.
struct MermaidExportAsset {
  std::string id;
  std::string png_base64;
};

// What the front end prepared for an export.
struct BookExportInput {
  std::vector<BookExportSection> sections;
  std::vector<MermaidExportAsset> mermaid_assets;
};

// Reads `exportInput` strictly: every member required, no null for a list or a text; members not
// listed are ignored; each record may also come as an array of its two member values. The error's
// text is the complaint ("missing field `sections`", "invalid type: null, expected a string").
Result<BookExportInput> read_book_export_input(const Json& value);

// The title that names the book in an export: `title` of meta.json when it is a string, else "book".
std::string book_title_from_meta(const std::filesystem::path& book);

// The first "# " or "## " heading line of a section, else the book language's section label
// ("第 {n} 节" for Simplified Chinese).
std::string section_title_from_markdown(std::string_view markdown, std::size_t position, const ExportTexts& texts);

// Splits a merged text at "<!-- chapter-break -->" into titled sections; blank pieces are dropped.
std::vector<BookExportSection> cut_merged_text(std::string_view text, const ExportTexts& texts);

struct ExportMaterial {
  std::string title;
  std::vector<BookExportSection> sections;                  // at least one
  const ExportTexts* texts = &export_texts("");  // the book language's fixed words, never null
};

// The book's title, sections and fixed words: the front end's sections when given, else those of
// full-book.md, else the chapter files under headings in the book's language. "没有可导出的章节内容。" when there is nothing to export.
Result<ExportMaterial> collect_export_sections(const std::filesystem::path& book, const BookExportInput* input);

inline constexpr std::string_view kNothingToExport = "没有可导出的章节内容。";

}  // namespace lf
