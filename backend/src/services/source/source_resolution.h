#pragma once

// Turning a path that a caller or a language model wrote into a file of the source tree, with a
// search by file name when the written folders are wrong.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/file_stamp.h"
#include "core/result.h"

namespace lf {

struct ResolvedSourceFile {
  std::filesystem::path file;  // the file on disk (the source folder joined with its location)
  std::string relative_path;   // project-relative, "/" separators
};

// Trim, "\" to "/", leading "./" removed as often as it repeats.
std::string normalize_written_path(std::string_view written);

// True when the source folder joined with `relative` lies inside the folder lexically, is a
// regular file once links are followed, and still lies inside the folder after following links.
bool names_tree_file(const std::filesystem::path& source_folder, const std::filesystem::path& joined);

// `names_tree_file` for many files of one tree in a row, by their relative paths: the tree's and
// each folder's real location are resolved once, so a file that is not itself a link costs one
// status call. The answers are those of `names_tree_file` as of each folder's first use; keep one
// only for one pass.
class TreeFileCheck {
 public:
  explicit TreeFileCheck(std::filesystem::path source_folder);
  // `stamp` receives the file's own stamp: none for a link or when the answer is no.
  bool names_file(const std::string& relative, std::optional<FileStamp>& stamp);

 private:
  bool folder_inside(const std::filesystem::path& folder);

  std::filesystem::path source_folder_;
  std::optional<std::filesystem::path> real_root_;
  // Whether each folder, as written, really lies inside the tree.
  std::unordered_map<std::string, bool> folders_;
};

// The written path taken relative to the source folder; when it names no regular file inside the
// tree, the tree is searched for its file name. Fails with "File not found: {}" or
// "Ambiguous file path: {} (matches: {})", or a search failure. Only regular files whose real
// location lies inside the tree are ever returned.
Result<ResolvedSourceFile> resolve_source_file(const std::filesystem::path& source_folder, std::string_view written);

// Appends every regular file below `folder` whose name equals `name` with ASCII letters compared
// without regard to case. Folders named node_modules, target and .git are not entered; a linked
// folder is entered only when it resolves inside `folder`, and no folder is entered twice, so link
// loops end. Files whose real location lies outside `folder` are not matched. Fails with
// "Failed to read directory {}: {}" or "Failed to read directory entry in {}: {}".
Status find_files_named(const std::filesystem::path& folder, std::string_view name,
                        std::vector<std::filesystem::path>& results);

}  // namespace lf
