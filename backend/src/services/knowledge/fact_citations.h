#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/symbols/symbol_extractor.h"

namespace lf {

// A fact citation of chapter Markdown as the fact-marker parser reads it.
struct FactCitation {
  std::string path;  // the cited path, normalised as written
  std::string raw;   // "[FACT:" + the marker's inner text + "]"
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;
};

// The citations of a chapter in text order, through the fact-marker parser of the citations
// module. The book store reads citations only through this call.
std::vector<FactCitation> chapter_citations(std::string_view content);

// The declaration a cited range moves onto, through the snapping function of the citations module:
// the symbol whose start and end each lie within ten lines of the range's, least total distance
// first, the earlier symbol on ties.
std::optional<SourceSymbol> nearest_declaration(std::uint32_t start_line, std::uint32_t end_line,
                                                const std::vector<SourceSymbol>& symbols);

}  // namespace lf
