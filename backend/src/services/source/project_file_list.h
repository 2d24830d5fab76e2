#pragma once

// The file list of a source tree for the code workspace's sidebar: paths only, no contents.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

inline constexpr std::uint32_t kListingWalkLimit = 400000;  // files met before the walk stops
inline constexpr std::size_t kListingPathLimit = 50000;      // paths returned
inline constexpr std::size_t kListingEntryFileLimit = 10;

struct ProjectFileList {
  std::vector<std::string> files;       // relative, "/"-separated, ascending byte order
  std::uint32_t file_count = 0;         // files met, kListingWalkLimit + 1 when the walk stopped
  bool truncated = false;               // a listable file did not fit into `files`
  std::vector<std::string> entry_files;  // ascending, distinct, at most 10
  std::optional<std::string> warning;
};
Json to_json(const ProjectFileList& list);

// Walks the tree with the ignore rules and the walk filter; blocking. Fails only when the source
// path is not a folder ("Not a directory: …").
Result<ProjectFileList> list_project_files(const std::string& source_path,
                                           const std::vector<std::string>& excluded_paths);

}  // namespace lf
