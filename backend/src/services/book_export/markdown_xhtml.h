#pragma once

#include <string>
#include <string_view>

#include "services/book_export/raw_html_filter.h"

namespace lf {

// Renders Markdown (CommonMark with GitHub pipe tables and strikethrough, nothing else) as an XHTML
// fragment that is well-formed on its own and valid inside an XHTML 1.1 `div`. Raw HTML passes
// through `RawHtmlFilter`; links keep their element only for external targets and images only
// when the policy accepts their source (else their text stays). Never fails.
std::string render_markdown_xhtml(std::string_view markdown, const ExportLinkPolicy& policy);

}  // namespace lf
