#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace lf {

// An EPUB 2.0.1 publication assembled in memory: the OCF container, an OPF 2.0 package document
// with a spine and a guide, an NCX and a table-of-contents page. Paths are relative to "OEBPS/".
// Texts (title, author, section titles) are given unescaped; the package escapes them for XML.
class EpubPackage {
 public:
  EpubPackage(std::string identifier, std::string language);

  void set_title(std::string title) { title_ = std::move(title); }
  void add_author(std::string author) { authors_.push_back(std::move(author)); }
  void set_stylesheet(std::string css) { stylesheet_ = std::move(css); }
  // The heading of the table-of-contents page and its guide entry ("Table Of Contents" unless set).
  void set_navigation_title(std::string title) { navigation_title_ = std::move(title); }
  void add_resource(std::string path, std::string bytes, std::string media_type);
  // A page of the reading order; a page with a non-empty title gets a table-of-contents entry.
  void add_content(std::string file_name, std::string xhtml, std::string title);

  // The whole archive: mimetype (stored) first, container, display options, stylesheet,
  // resources, pages, then content.opf, toc.ncx and nav.xhtml.
  Result<std::string> generate() const;

  std::string package_document() const;
  std::string ncx_document() const;
  std::string nav_document() const;

 private:
  struct Resource {
    std::string path;
    std::string bytes;
    std::string media_type;
  };
  struct Page {
    std::string file_name;
    std::string xhtml;
    std::string title;
  };
  struct TocEntry {
    std::string file_name;
    std::string title;
  };
  std::vector<TocEntry> table_of_contents() const;

  std::string identifier_;
  std::string language_;
  std::string title_;
  std::vector<std::string> authors_;
  std::string stylesheet_;
  std::string navigation_title_ = "Table Of Contents";
  std::vector<Resource> resources_;
  std::vector<Page> pages_;
};

}  // namespace lf
