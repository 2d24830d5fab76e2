#pragma once

// One depth-first walk of a source tree, shared by the file listing and the project scanner.

#include <filesystem>
#include <functional>
#include <vector>

namespace lf {

enum class WalkOrder {
  AsListed,  // each folder's entries in the order the file system lists them
  ByName,    // each folder's entries in ascending byte order of their names
};

enum class WalkStep {
  Continue,    // go on (into the entry when it is a folder)
  SkipFolder,  // do not enter this folder
  Stop,        // end the whole walk
};

struct WalkEntry {
  std::filesystem::path path;                         // the root joined with the relative parts
  std::vector<std::filesystem::path> relative_parts;  // empty for the root itself
  bool is_folder = false;                             // the entry itself is a folder (links not followed)
};

// Visits the root, then every entry below it, a folder's own entry before its contents. Links are
// not followed, except the root itself, so the walk never leaves the tree through a link and
// cannot loop. Folders and entries that cannot be read are skipped silently.
void walk_tree(const std::filesystem::path& root, WalkOrder order,
               const std::function<WalkStep(const WalkEntry&)>& visit);

}  // namespace lf
