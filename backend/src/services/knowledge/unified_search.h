#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace lf {

// The search palette of a book: one case-insensitive substring search over the symbols its
// chapters cite, its glossary terms, chapters, fact citations, the learning path of its project
// map and its saved four-layer explanations. A file that cannot be read only removes its hits.

struct UnifiedSearchItem {
  std::string id;
  std::string category;  // "symbol", "concept", "chapter", "fact" or "learningStep"
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> badge;
  std::optional<std::string> file_path;
  std::optional<std::uint32_t> start_line;
  std::optional<std::uint32_t> end_line;
  std::optional<std::string> chapter_id;
  std::optional<std::string> chapter_title;
  std::optional<std::string> snippet;
  std::vector<std::string> concepts;  // written only when not empty
  std::optional<std::string> step_id;
};
Json to_json(const UnifiedSearchItem& item);  // absent keys left out

struct UnifiedSearchResult {
  std::string query;  // as received
  std::uint64_t total = 0;
  std::vector<UnifiedSearchItem> items;
};
Json to_json(const UnifiedSearchResult& result);

inline constexpr std::size_t kUnifiedSearchItemLimit = 60;

// Hits of every selected source, ordered by how their title matches (equal to the query, then
// starting with it, then shorter titles first; stable) and cut to 60; `total` counts them all.
// `category` selects sources: absent, blank or "all" (trimmed, any case) runs the five sources;
// "symbol", "concept", "chapter", "fact", "learningstep"/"learning" one of them. Explanations run
// only for no category or exactly "all", "symbol" or "explain".
UnifiedSearchResult search_unified_knowledge(const std::filesystem::path& book, std::string_view query,
                                             const std::optional<std::string>& category);

}  // namespace lf
