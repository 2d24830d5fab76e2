#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/book_export/book_export.records.h"
#include "services/book_export/export_input.h"

namespace lf {

// The stylesheet every exported page links.
extern const std::string_view kExportStylesheet;

// "&", "<", ">" and the double quote as references; nothing else is replaced (characters XML
// does not allow are dropped).
std::string escape_html(std::string_view text);

// Diagram id -> PNG bytes for every asset whose id is a diagram-marker id and whose Base64 decodes
// strictly; a later asset with the same id replaces an earlier one.
std::map<std::string, std::string> decode_diagram_images(const BookExportInput* input);

// The watermark as one element ("p" on a page, "footer" in the print document), in the book's
// language: "<p class="export-watermark"><strong>Lanternfly</strong> · AI 生成书籍 · 全书导出</p>".
std::string export_watermark_line(const ExportTexts& texts, std::string_view element);

// One section's XHTML 1.1 page: the watermark line above the section's fragment.
std::string render_epub_page(std::string_view title, std::string_view fragment, std::string_view language,
                             const ExportTexts& texts);

// The book's language for the package: meta.json's `bookLanguage` when it is a language tag,
// else "zh-CN".
std::string book_language_from_meta(const std::filesystem::path& book);

// The whole EPUB export: book folders, sections, images, pages and package, written to a temporary
// file in the export folder and renamed into place when complete.
Result<ExportResult> write_epub(const std::filesystem::path& book, const std::optional<std::string>& directory,
                                const BookExportInput* input);

}  // namespace lf
