/*
 * Builds one HTML string by appending its parts in reading order: head and styles, cover, table of
 * contents, sections, watermark. The contents and the sections come from two loops over the same
 * vector, and the shared index ties each link to its target. The print step that would take the
 * string only returns a failure here.
 */
#include "services/pdf_print/print_document.h"

#include "services/book_export/epub_export.h"
#include "services/book_export/section_html.h"
#include "services/book_export/xml_text.h"

namespace lf {

std::string assemble_print_document(std::string_view title, const std::vector<BookExportSection>& sections,
                                    const std::map<std::string, std::string>& embedded_diagrams,
                                    const ExportTexts& texts) {
  const MermaidImages images{MermaidImages::Form::Embedded, embedded_diagrams};
  std::string document = "<!DOCTYPE html>\n<html lang=\"" + xml_attribute(texts.language) +
                         "\">\n<head>\n<meta charset=\"UTF-8\" />\n<title>";
  document += xml_text(title);
  document += "</title>\n<style>\n";
  document += kExportStylesheet;
  // Placed after the shared stylesheet, so at equal specificity these rules win.
  document +=
      ".cover { page-break-after: always; text-align: center; padding-top: 30vh; }\n"
      ".toc { page-break-after: always; }\n"
      ".section { page-break-before: always; }\n"
      "@page { @bottom-center { content: \"Lanternfly · ";
  document += texts.generated_book;  // fixed words without quotes: safe in the CSS string
  document += "\"; color: #94a3b8; font-size: 10px; } }\n</style>\n</head>\n<body>\n";
  document += "<section class=\"cover\"><h1>" + xml_text(title) + "</h1><p>" +
              xml_text(fill_number(texts.section_count, sections.size())) + "</p></section>\n";
  document += "<nav class=\"toc\"><h2>" + xml_text(texts.contents_title) + "</h2><ol>\n";
  for (std::size_t index = 0; index < sections.size(); ++index) {
    // Anchors use the position, not the title: the first entry links to "#section-0", the id
    // written below for the same index, so two sections with equal titles stay apart.
    document += "<li><a href=\"#section-" + std::to_string(index) + "\">" + xml_text(sections[index].title) +
                "</a></li>\n";
  }
  document += "</ol></nav>\n";
  for (std::size_t index = 0; index < sections.size(); ++index) {
    document += "<section class=\"section\" id=\"section-" + std::to_string(index) + "\">\n";
    document += render_section_html(sections[index].markdown, images, texts);
    document += "\n</section>\n";
  }
  document += export_watermark_line(texts, "footer");
  document += "\n</body>\n</html>\n";
  return document;
}

// The reason text must stay equal to the one export_book_pdf compares with; otherwise that caller
// would report this refusal as a general export failure.
Status print_html_to_pdf(std::string_view /*document*/, const std::filesystem::path& /*destination*/,
                         std::string_view /*title*/) {
  return AppError::message(std::string(kPdfPrintUnsupported)).with_facts({.reason = "pdfPrintUnavailable"});
}

}  // namespace lf
