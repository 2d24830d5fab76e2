/*
 * Turns an in-memory description of a book into the bytes of an EPUB archive. Callers first fill
 * in texts, resources and pages; generate then renders the package document, the NCX and the
 * contents page from that state and zips everything. Stored paths carry no top folder: generate
 * puts "OEBPS/" before them in the archive, while the rendered documents use them as they are,
 * since they sit in that folder themselves. The order of pages_ is the reading order.
 */
#include "services/book_export/epub_package.h"

#include "core/text.h"
#include "services/book_export/xml_text.h"
#include "services/book_export/zip_writer.h"

namespace lf {
namespace {

// Readers start from this full-path, so it must name the entry under which generate stores the
// package document.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

// Stored under META-INF for reading apps that look for such a file; the option asks them to honour
// the fonts named in the stylesheet.
constexpr std::string_view kDisplayOptions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<display_options>\n"
    "  <platform name=\"*\">\n"
    "    <option name=\"specified-fonts\">true</option>\n"
    "  </platform>\n"
    "</display_options>\n";

// Manifest ids are XML names: letters first, then letters, digits, ".", "-" and "_".
std::string item_id(std::string_view path) {
  // Works byte by byte: images/d1.png becomes item-images_d1.png, and a non-ASCII character gives
  // one underscore per byte. Paths must still differ after this replacement, since manifest ids
  // have to be unique. The prefix also keeps them apart from the fixed ids ncx and nav.
  std::string id = "item-";
  for (char c : path) {
    bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
    id += name_char ? c : '_';
  }
  return id;
}

}  // namespace

EpubPackage::EpubPackage(std::string identifier, std::string language)
    : identifier_(std::move(identifier)), language_(std::move(language)) {}

void EpubPackage::add_resource(std::string path, std::string bytes, std::string media_type) {
  resources_.push_back({std::move(path), std::move(bytes), std::move(media_type)});
}

// Each call appends to the reading order. Duplicate file names are not checked, so the caller must
// pass a new one each time.
void EpubPackage::add_content(std::string file_name, std::string xhtml, std::string title) {
  pages_.push_back({std::move(file_name), std::move(xhtml), std::move(title)});
}

// Shared by ncx_document and nav_document, so both list the same entries in the same order. An
// untitled page is normally left out here but stays in the spine, so it is still read in its
// place.
std::vector<EpubPackage::TocEntry> EpubPackage::table_of_contents() const {
  std::vector<TocEntry> entries;
  for (const Page& page : pages_) {
    if (!page.title.empty()) entries.push_back({page.file_name, page.title});
  }
  // The NCX needs one entry at least: a book whose sections all lack titles is listed once, under
  // its own title, at its first page.
  if (entries.empty() && !pages_.empty()) {
    // Two untitled pages thus give one entry, at the first of them. A blank book title would leave
    // that entry without a visible label, so the navigation title stands in.
    entries.push_back({pages_.front().file_name, is_blank(title_) ? navigation_title_ : title_});
  }
  return entries;
}

std::string EpubPackage::package_document() const {
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" unique-identifier=\"epub-id-1\">\n"
      "  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n";
  // This id must equal the package element's unique-identifier. ncx_document repeats the
  // identifier as dtb:uid, which ties the two documents to one publication.
  opf += "    <dc:identifier id=\"epub-id-1\">" + xml_text(identifier_) + "</dc:identifier>\n";
  opf += "    <dc:title>" + xml_text(title_) + "</dc:title>\n";
  for (const std::string& author : authors_) {
    opf += "    <dc:creator opf:role=\"aut\">" + xml_text(author) + "</dc:creator>\n";
  }
  opf += "    <dc:language>" + xml_text(language_) + "</dc:language>\n";
  opf += "  </metadata>\n  <manifest>\n";
  // The spine's toc attribute refers to this id, so the two must change together.
  opf += "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
  opf += "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  auto item = [&](std::string_view path, std::string_view media_type) {
    opf += "    <item id=\"" + item_id(path) + "\" href=\"" + xml_attribute(path) + "\" media-type=\"" +
           xml_attribute(media_type) + "\"/>\n";
  };
  item("stylesheet.css", "text/css");
  for (const Resource& resource : resources_) item(resource.path, resource.media_type);
  for (const Page& page : pages_) item(page.file_name, "application/xhtml+xml");
  opf += "  </manifest>\n  <spine toc=\"ncx\">\n";
  // Goes through item_id just as the manifest does; an idref without a matching item would break
  // the reading order.
  for (const Page& page : pages_) opf += "    <itemref idref=\"" + item_id(page.file_name) + "\"/>\n";
  opf += "  </spine>\n  <guide>\n";
  opf += "    <reference type=\"toc\" title=\"" + xml_attribute(navigation_title_) + "\" href=\"nav.xhtml\"/>\n";
  for (const Page& page : pages_) {
    opf += "    <reference type=\"text\" title=\"" + xml_attribute(page.title) + "\" href=\"" +
           xml_attribute(page.file_name) + "\"/>\n";
  }
  opf += "  </guide>\n</package>\n";
  return opf;
}

std::string EpubPackage::ncx_document() const {
  std::string ncx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
      "  <head>\n";
  ncx += "    <meta name=\"dtb:uid\" content=\"" + xml_attribute(identifier_) + "\"/>\n";
  ncx +=
      "    <meta name=\"dtb:depth\" content=\"1\"/>\n"
      "    <meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
      "    <meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
      "  </head>\n"
      "  <docTitle>\n    <text>";
  ncx += xml_text(navigation_title_) + "</text>\n  </docTitle>\n  <navMap>\n";
  std::size_t number = 0;
  for (const TocEntry& entry : table_of_contents()) {
    // Incremented before use, so the first entry is navPoint-1 with playOrder 1. The list is flat,
    // which is why the head states a depth of 1.
    std::string order = std::to_string(++number);
    ncx += "    <navPoint id=\"navPoint-" + order + "\" playOrder=\"" + order + "\">\n";
    ncx += "      <navLabel>\n        <text>" + xml_text(entry.title) + "</text>\n      </navLabel>\n";
    ncx += "      <content src=\"" + xml_attribute(entry.file_name) + "\"/>\n";
    ncx += "    </navPoint>\n";
  }
  ncx += "  </navMap>\n</ncx>\n";
  return ncx;
}

// The resulting page is listed in the manifest and the guide but not in the spine, so it is not
// part of the linear reading order.
std::string EpubPackage::nav_document() const {
  std::string nav =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
      "<head>\n"
      "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
      "  <meta http-equiv=\"Content-Style-Type\" content=\"text/css\" />\n"
      "  <meta name=\"generator\" content=\"Lanternfly EPUB writer\" />\n"
      "  <title>";
  nav += xml_text(navigation_title_) +
         "</title>\n"
         "  <link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" />\n"
         "</head>\n"
         "<body>\n"
         "  <div id=\"toc\">\n"
         "    <h1 id=\"toc-title\">";
  nav += xml_text(navigation_title_) + "</h1>\n    <ol>\n";
  for (const TocEntry& entry : table_of_contents()) {
    nav += "      <li><a href=\"" + xml_attribute(entry.file_name) + "\">" + xml_text(entry.title) + "</a></li>\n";
  }
  nav += "    </ol>\n  </div>\n</body>\n</html>\n";
  return nav;
}

Result<std::string> EpubPackage::generate() const {
  std::vector<ZipEntry> entries;
  // Must stay the first entry, uncompressed and exactly these 20 bytes with no newline, because
  // readers recognise the format by finding them near the start of the archive.
  entries.push_back({"mimetype", "application/epub+zip", true});
  entries.push_back({"META-INF/container.xml", std::string(kContainer)});
  entries.push_back({"META-INF/com.apple.ibooks.display-options.xml", std::string(kDisplayOptions)});
  entries.push_back({"OEBPS/stylesheet.css", stylesheet_});
  for (const Resource& resource : resources_) entries.push_back({"OEBPS/" + resource.path, resource.bytes});
  for (const Page& page : pages_) entries.push_back({"OEBPS/" + page.file_name, page.xhtml});
  entries.push_back({"OEBPS/content.opf", package_document()});
  entries.push_back({"OEBPS/toc.ncx", ncx_document()});
  entries.push_back({"OEBPS/nav.xhtml", nav_document()});
  return build_zip_archive(entries);
}

}  // namespace lf
