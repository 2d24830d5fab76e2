/*
 * Builds a complete EPUB from a book folder and writes it as one file. write_epub drives the flow:
 * it collects the sections, decodes the diagram images, settles the destination path, renders each
 * section to a page and hands pages and images to an EpubPackage, whose bytes are written last.
 * The ExportTexts found while collecting supply both the navigation title and the watermark on the
 * section pages, so these stay in one language.
 */
#include "services/book_export/epub_export.h"

#include <re2/re2.h>

#include <chrono>

#include "core/base64.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/json_file.h"
#include "core/text.h"
#include "services/book_export/epub_package.h"
#include "services/book_export/export_destination.h"
#include "services/book_export/section_html.h"
#include "services/book_export/xml_text.h"
#include "services/storage/book_folder.h"

namespace lf {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope is otherwise private to its source file. The class export-watermark must match the one
// written by export_watermark_line.
const std::string_view kExportStylesheet =
    "body {\n"
    "  font-family: \"PingFang SC\", \"Microsoft YaHei\", serif;\n"
    "  line-height: 1.7;\n"
    "  color: #1f2937;\n"
    "  margin: 1em;\n"
    "}\n"
    ".export-watermark {\n"
    "  text-align: center;\n"
    "  color: #94a3b8;\n"
    "  font-size: 12px;\n"
    "  letter-spacing: 0.08em;\n"
    "  margin: 0 0 1.2em;\n"
    "  padding-bottom: 0.8em;\n"
    "  border-bottom: 1px solid #e5e7eb;\n"
    "}\n"
    ".export-watermark strong {\n"
    "  color: #64748b;\n"
    "}\n"
    "h1, h2, h3 { line-height: 1.3; margin-top: 1.4em; }\n"
    "pre, code {\n"
    "  font-family: Consolas, \"Cascadia Code\", monospace;\n"
    "  background: #f3f4f6;\n"
    "  border-radius: 6px;\n"
    "}\n"
    "pre {\n"
    "  padding: 12px;\n"
    "  overflow-x: auto;\n"
    "  white-space: pre-wrap;\n"
    "}\n"
    "blockquote {\n"
    "  border-left: 4px solid #93c5fd;\n"
    "  margin: 0;\n"
    "  padding-left: 16px;\n"
    "  color: #4b5563;\n"
    "}\n"
    "a.fact-link { color: #2563eb; text-decoration: none; font-weight: 600; }\n"
    ".inference { color: #b45309; font-style: italic; }\n"
    ".mermaid-export {\n"
    "  margin: 1.2em 0;\n"
    "  text-align: center;\n"
    "}\n"
    ".mermaid-export img {\n"
    "  max-width: 100%;\n"
    "  height: auto;\n"
    "}\n";

namespace {

// Used by write_epub for archive and write failures only; errors from its earlier steps reach the
// caller with their own text.
AppError epub_error(const AppError& failure) { return AppError::message("EPUB 导出失败：" + failure.detail); }

}  // namespace

std::string escape_html(std::string_view text) {
  // The attribute escaping replaces exactly these four; it also drops the characters XML forbids,
  // which would make the page unreadable.
  return xml_attribute(text);
}

// The ordered map makes write_epub add the images in id order, whatever order the assets arrived
// in.
std::map<std::string, std::string> decode_diagram_images(const BookExportInput* input) {
  std::map<std::string, std::string> images;
  if (!input) return images;
  for (const MermaidExportAsset& asset : input->mermaid_assets) {
    // An id outside the marker's alphabet could name a path outside images/; no marker can use it.
    if (!is_diagram_id(asset.id)) continue;
    // An asset that fails to decode is skipped without an error, so one bad image does not stop
    // the export.
    if (auto bytes = decode_base64_strict(asset.png_base64)) images[asset.id] = std::move(*bytes);
  }
  return images;
}

// The element name goes into both tags unescaped, so it must be a plain tag name.
std::string export_watermark_line(const ExportTexts& texts, std::string_view element) {
  std::string line = "<" + std::string(element) + " class=\"export-watermark\"><strong>Lanternfly</strong> ";
  line += xml_text(watermark_text(texts));
  line += "</" + std::string(element) + ">";
  return line;
}

// Title and language are escaped here, but the fragment is inserted as it stands and must already
// be well-formed XHTML: one unclosed tag would make the whole page invalid XML.
std::string render_epub_page(std::string_view title, std::string_view fragment, std::string_view language,
                             const ExportTexts& texts) {
  std::string page;
  page.reserve(fragment.size() + 700);
  page += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  page += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n";
  page += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + xml_attribute(language) + "\">\n";
  page += "<head>\n";
  page += "  <meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\" />\n";
  page += "  <title>" + escape_html(title) + "</title>\n";
  page += "  <link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" />\n";
  page += "</head>\n<body>\n  ";
  page += export_watermark_line(texts, "p");
  page += "\n  <div class=\"export-body\">";
  page += fragment;
  page += "</div>\n</body>\n</html>";
  return page;
}

std::string book_language_from_meta(const std::filesystem::path& book) {
  Result<BookMeta> meta = read_book_meta_file(book);
  // The whole value must match: "en-US" passes, while "en_US" fails at the underscore and gives
  // "zh-CN". An unreadable meta file or an absent language gives the same default, so the language
  // does not stop an export.
  if (meta && meta->book_language && RE2::FullMatch(*meta->book_language, "[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*")) {
    return *meta->book_language;
  }
  return "zh-CN";
}

Result<ExportResult> write_epub(const std::filesystem::path& book, const std::optional<std::string>& directory,
                                const BookExportInput* input) {
  TRY(ensure_book_dirs(book));
  // Collecting comes before the destination is resolved, so a book with nothing to export fails
  // before resolve_export_path can create a folder.
  TRY_ASSIGN(ExportMaterial material, collect_export_sections(book, input));
  std::map<std::string, std::string> images = decode_diagram_images(input);
  std::string file_name = export_file_name(material.title, "epub", std::chrono::system_clock::now());
  TRY_ASSIGN(std::filesystem::path path, resolve_export_path(book, file_name, directory));

  const std::string language = book_language_from_meta(book);
  const ExportTexts& texts = *material.texts;
  // A fresh UUID makes each export a publication of its own, even for the same book.
  EpubPackage package("urn:uuid:" + uuid_v4(), language);
  package.set_navigation_title(std::string(texts.navigation_title));
  package.set_title(material.title);
  package.add_author("Lanternfly");
  package.set_stylesheet(std::string(kExportStylesheet));
  // Copied rather than moved, because the same map is given to the renderer below.
  for (const auto& [id, bytes] : images) package.add_resource("images/" + id + ".png", bytes, "image/png");

  const MermaidImages diagram_files{MermaidImages::Form::ImageFiles, images};
  for (std::size_t index = 0; index < material.sections.size(); ++index) {
    const BookExportSection& section = material.sections[index];
    // Pads to two digits: index 3 gives section-03.xhtml, 12 gives section-12.xhtml and 100 gives
    // section-100.xhtml. Reading order comes from the add_content calls, not from these names.
    std::string file = (index < 10 ? "section-0" : "section-") + std::to_string(index) + ".xhtml";
    std::string fragment = render_section_html(section.markdown, diagram_files, texts);
    package.add_content(file, render_epub_page(section.title, fragment, language, texts), section.title);
  }

  Result<std::string> archive = package.generate();
  if (!archive) return epub_error(archive.error());
  // A temporary file in the same folder, renamed over the name when complete: a failed export
  // leaves no partial book, and an earlier export of the same name stays whole until then.
  if (Status written = write_file_atomic(path, archive.value()); !written) {
    return epub_error(AppError::message("error writing to file: " + written.error().detail));
  }
  return ExportResult{path_to_text(path), "epub"};
}

}  // namespace lf
