// The raw-HTML filter: any HTML passes through without fault, in both contexts, and only the safe
// subset comes out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/book_export/raw_html_filter.h"
#include "xhtml_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the context and where the input is cut into separate pieces of raw HTML.
  const bool flow = (data[0] & 1) != 0;
  const std::size_t cut = size > 1 ? 1 + data[0] % (size - 1) : 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  lf::ExportLinkPolicy policy{[](std::string_view source) { return source == "images/a.svg"; }};
  int link_depth = 0;
  std::string out;
  {
    lf::RawHtmlFilter filter(out, flow ? lf::RawHtmlFilter::Context::Flow : lf::RawHtmlFilter::Context::Phrasing,
                             policy, link_depth);
    filter.feed(text.substr(0, cut), 0);
    filter.feed(text.substr(std::min(cut, text.size())), 1);
    filter.close_opened_deeper_than(0);
    filter.finish();
  }
  if (!lf::fuzz::tags_are_safe(out, false)) __builtin_trap();
  (void)lf::decode_html_entities(text);
  return 0;
}
