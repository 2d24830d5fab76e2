// Fact markers: any chapter text parses without fault, and every marker found obeys its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/facts/fact_markers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const lf::FactMarker& marker : lf::parse_fact_markers(text)) {
    if (marker.path.empty() || marker.end_line < marker.start_line) std::abort();
    if (marker.raw.rfind("[FACT:", 0) != 0 || marker.raw.back() != ']') std::abort();
    // A marker's own text reads back as the same marker.
    auto again = lf::read_fact_marker(std::string_view(marker.raw).substr(6, marker.raw.size() - 7));
    if (!again || again->path != marker.path || again->start_line != marker.start_line ||
        again->end_line != marker.end_line) {
      std::abort();
    }
  }
  return 0;
}
