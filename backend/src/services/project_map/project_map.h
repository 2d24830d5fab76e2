#pragma once

// The project map: a reader's picture of a source tree (overview, layers, modules, learning path,
// concepts, key functions, diagrams). Three makers write it: the model ("ai"), the builder from a
// scan ("scan-heuristic") and the builder from a book ("book-heuristic").

#include <string_view>

#include "core/result.h"
#include "services/project_map/project_map.records.h"  // the records, their readers and writers

namespace lf {

inline constexpr const char* kMapSourceAi = "ai";
inline constexpr const char* kMapSourceScan = "scan-heuristic";
inline constexpr const char* kMapSourceBook = "book-heuristic";

// A whole map file's text: a leading byte-order mark and surrounding white space are dropped; the
// text must be one JSON document (nothing but white space after it) in which no object gives a key
// twice, and that document must read as a map.
Result<ProjectMap> parse_project_map(std::string_view text);

}  // namespace lf
