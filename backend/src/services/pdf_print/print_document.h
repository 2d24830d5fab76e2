#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/book_export/export_input.h"

namespace lf {

// The one HTML document a PDF is printed from: a cover, the table of contents, every section with
// its diagrams embedded, and the watermark in the footer; the fixed words in the book's language.
std::string assemble_print_document(std::string_view title, const std::vector<BookExportSection>& sections,
                                    const std::map<std::string, std::string>& embedded_diagrams,
                                    const ExportTexts& texts);

// Prints the document into a PDF at `destination`. Printing HTML is not available on this
// platform, so the answer is always the refusal text, without touching anything.
Status print_html_to_pdf(std::string_view document, const std::filesystem::path& destination,
                         std::string_view title);

inline constexpr std::string_view kPdfPrintUnsupported = "PDF 导出（HTML 打印）当前仅支持 Windows。";

}  // namespace lf
