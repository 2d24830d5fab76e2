#include "services/pdf_print/pdf_export.h"

#include <chrono>
#include <map>

#include "services/book_export/export_destination.h"
#include "services/pdf_print/print_document.h"
#include "services/storage/book_folder.h"

namespace lf {

Status export_book_pdf(const std::filesystem::path& book, const std::optional<std::string>& directory,
                       const BookExportInput* input) {
  TRY(ensure_book_dirs(book));
  TRY_ASSIGN(ExportMaterial material, collect_export_sections(book, input));
  // Embedded as sent: the print document carries the front end's Base64 text unchanged.
  std::map<std::string, std::string> diagrams;
  if (input) {
    for (const MermaidExportAsset& asset : input->mermaid_assets) diagrams[asset.id] = asset.png_base64;
  }
  std::string file_name = export_file_name(material.title, "pdf", std::chrono::system_clock::now());
  TRY_ASSIGN(std::filesystem::path path, resolve_export_path(book, file_name, directory));
  std::string document = assemble_print_document(material.title, material.sections, diagrams, *material.texts);
  Status printed = print_html_to_pdf(document, path, material.title);
  if (!printed) {
    // The page words the missing print step itself; any other problem keeps its cause.
    FailureFacts facts = printed.error().facts;
    if (facts.reason != "pdfPrintUnavailable") facts = {.reason = "pdfExportFailed", .cause = app_error_display(printed.error())};
    return AppError::message("PDF 导出失败：" + printed.error().detail).with_facts(std::move(facts));
  }
  return {};
}

}  // namespace lf
