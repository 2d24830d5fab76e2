#pragma once

// The file list of a source tree for the code workspace's sidebar: paths only, no contents.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/source/project_file_list.records.h"

namespace lf {

struct ListingLimits {
  std::uint32_t walk = 400000;    // files met before the walk stops
  std::uint32_t paths = 50000;    // paths returned
  std::size_t entry_files = 10;
};


// Walks the tree with the ignore rules and the walk filter; blocking. Fails only when the source
// path is not a folder ("Not a directory: …").
// `limits` other than the defaults serve tests of the limits on small trees.
Result<ProjectFileList> list_project_files(const std::string& source_path,
                                           const std::vector<std::string>& excluded_paths,
                                           const ListingLimits& limits = {});

}  // namespace lf
