#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "services/knowledge/unified_search.records.h"

namespace lf {

// The search palette of a book: one case-insensitive substring search over the symbols its
// chapters cite, its glossary terms, chapters, fact citations, the learning path of its project
// map and its saved four-layer explanations. A file that cannot be read only removes its hits.

inline constexpr std::size_t kUnifiedSearchItemLimit = 60;

// Hits of every selected source, ordered by how their title matches (equal to the query, then
// starting with it, then shorter titles first; stable) and cut to 60; `total` counts them all.
// `category` selects sources: absent, blank or "all" (trimmed, any case) runs the five sources;
// "symbol", "concept", "chapter", "fact", "learningstep"/"learning" one of them. Explanations run
// only for no category or exactly "all", "symbol" or "explain".
UnifiedSearchResult search_unified_knowledge(const std::filesystem::path& book, std::string_view query,
                                             const std::optional<std::string>& category);

}  // namespace lf
