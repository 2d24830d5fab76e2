// Markdown to export XHTML: any chapter renders without fault, and no script or event handler
// survives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/book_export/markdown_xhtml.h"
#include "xhtml_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lf::ExportLinkPolicy policy{[](std::string_view source) { return source.rfind("images/", 0) == 0; }};
  std::string xhtml = lf::render_markdown_xhtml(text, policy);
  if (!lf::fuzz::tags_are_safe(xhtml, false)) __builtin_trap();
  return 0;
}
