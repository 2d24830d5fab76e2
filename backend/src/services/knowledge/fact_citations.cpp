#include "services/knowledge/fact_citations.h"

namespace lf {

// PENDING: the fact-marker parser of the citations module has not landed; until it does, chapters
// yield no citations (the knowledge index has no facts and saving a chapter snaps nothing).
std::vector<FactCitation> chapter_citations(std::string_view /*content*/) { return {}; }

// PENDING: the snapping function of the citations module has not landed; until it does, no range
// moves onto a declaration.
std::optional<SourceSymbol> nearest_declaration(std::uint32_t /*start_line*/, std::uint32_t /*end_line*/,
                                                const std::vector<SourceSymbol>& /*symbols*/) {
  return std::nullopt;
}

}  // namespace lf
