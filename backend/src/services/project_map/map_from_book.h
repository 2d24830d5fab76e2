#pragma once

// A project map made from what a book holds, without a language model ("book-heuristic"): its
// metadata, outline chapters as modules, glossary terms as the concept distribution and the cited
// symbols of its knowledge index as key functions.

#include <filesystem>

#include "core/result.h"
#include "services/project_map/project_map.h"

namespace lf {

// Builds the map from the book folder and writes it as the book's project-map.json. When the
// book names its source tree, the map is also stored as that tree's map, unless the tree already
// has a map the model wrote: a heuristic map never replaces it.
Result<ProjectMap> build_project_map_from_book(const std::filesystem::path& book);

}  // namespace lf
