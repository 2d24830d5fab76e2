/*
 * Walks a source tree once and builds the sidebar's list of relative paths, together with a short
 * list of entry files. The walk callback filters, counts and collects; sorting and the choice of a
 * warning follow when the walk is over. The limits therefore act in the order the walk meets
 * files, and the sorted result of a cut-off walk is not the alphabetical beginning of the tree.
 */
#include "services/source/project_file_list.h"

#include <algorithm>

#include "core/fs.h"
#include "services/source/file_classification.h"
#include "services/source/ignore_rules.h"
#include "services/source/source_paths.h"
#include "services/source/tree_walk.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

std::string replace_placeholders(std::string pattern, const std::string& value) {
  // The search resumes after the inserted text, so a value that itself held "{}" would not be
  // expanded again.
  for (std::size_t at = pattern.find("{}"); at != std::string::npos; at = pattern.find("{}", at + value.size())) {
    pattern.replace(at, 2, value);
  }
  return pattern;
}

}  // namespace

Result<ProjectFileList> list_project_files(const std::string& source_path,
                                           const std::vector<std::string>& excluded_paths,
                                           const ListingLimits& limits) {
  fs::path root(source_path);
  if (!directory_exists(root)) return source_folder_missing(source_path);
  IgnoreNameSet names = load_ignore_names(excluded_paths, root);

  ProjectFileList list;
  bool stopped = false;
  walk_tree(root, WalkOrder::AsListed, [&](const WalkEntry& entry) {
    FollowedKind kind = followed_kind(entry.path);
    if (!keep_walked_entry(entry.path, entry.relative_parts, kind, names)) {
      // SkipFolder keeps the walker out of a rejected folder's whole subtree. Rejected entries do
      // not reach the counter below.
      return entry.is_folder ? WalkStep::SkipFolder : WalkStep::Continue;
    }
    // Folders are entered by the walker; a link to a folder is neither counted nor entered.
    if (kind == FollowedKind::Directory) return WalkStep::Continue;
    ++list.file_count;
    // The count includes files that are not listable. With a limit of 3, the fourth file stops the
    // walk and file_count is 4.
    if (list.file_count > limits.walk) {
      stopped = true;
      return WalkStep::Stop;
    }
    if (!is_listable_file(entry.path)) return WalkStep::Continue;
    std::string relative = join_relative_parts(entry.relative_parts);
    // Tested before the path limit, so an entry file is still recorded once the path list is full.
    // The text is copied here because it is moved into the list below.
    if (is_entry_file(relative) && list.entry_files.size() < limits.entry_files) {
      list.entry_files.push_back(relative);
    }
    if (list.files.size() >= limits.paths) {
      list.truncated = true;
    } else {
      list.files.push_back(std::move(relative));
    }
    return WalkStep::Continue;
  });

  std::sort(list.files.begin(), list.files.end());
  std::sort(list.entry_files.begin(), list.entry_files.end());
  list.entry_files.erase(std::unique(list.entry_files.begin(), list.entry_files.end()), list.entry_files.end());
  // A stopped walk takes precedence: if the path limit was reached too, truncated stays set but
  // the warning speaks of the walk.
  if (stopped) {
    list.warning = replace_placeholders("目录过大，列表在遍历 {} 个文件后停止。请打开更小的子目录或配置排除路径。",
                                        std::to_string(limits.walk));
  } else if (list.truncated) {
    list.warning = replace_placeholders("可浏览的源码文件超过 {} 个，侧栏仅加载前 {} 条。",
                                        std::to_string(limits.paths));
  }
  return list;
}

}  // namespace lf
