/*
 * Walks a folder tree depth first, calling back for each entry and letting the answer steer the
 * descent. A folder is listed in full and its handle closed before its children are visited, so
 * open handles do not pile up with depth. Each listed folder becomes a stack frame, and the top
 * frame supplies the next entry.
 */
#include "services/source/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

namespace lf {

namespace fs = std::filesystem;

namespace {

struct Child {
  std::string name;
  bool is_folder = false;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of one folder; empty when it cannot be listed.
std::vector<Child> list_folder(const fs::path& folder, WalkOrder order) {
  std::vector<Child> children;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return children;
  while (const dirent* entry = ::readdir(dir.get())) {
    // Copied because the next readdir may overwrite the entry.
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = false;
    // Some file systems report no type, so those entries need an lstat; a link to a folder counts
    // as no folder either way.
    if (entry->d_type == DT_DIR) {
      is_folder = true;
    } else if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::lstat((folder / name).c_str(), &info) != 0) continue;  // vanished or unreadable
      is_folder = S_ISDIR(info.st_mode);
    }
    children.push_back({std::move(name), is_folder});
  }
  if (order == WalkOrder::ByName) {
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
  }
  return children;
}

struct Frame {
  fs::path path;
  std::vector<fs::path> relative_parts;
  std::vector<Child> children;
  std::size_t next = 0;
};

}  // namespace

void walk_tree(const fs::path& root, WalkOrder order, const std::function<WalkStep(const WalkEntry&)>& visit) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return;  // the root itself is followed when it is a link
  WalkEntry root_entry{root, {}, S_ISDIR(info.st_mode)};
  WalkStep step = visit(root_entry);
  // SkipFolder on the root ends the walk too, as nothing lies beside it.
  if (step != WalkStep::Continue || !root_entry.is_folder) return;

  // An explicit stack keeps deep trees from exhausting the thread's stack.
  std::vector<Frame> stack;
  stack.push_back({root, {}, list_folder(root, order), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children.size()) {
      stack.pop_back();
      continue;
    }
    // Advancing before the visit makes the frame resume at the next sibling once a subfolder's
    // frame is popped.
    const Child& child = frame.children[frame.next++];
    WalkEntry entry{frame.path / child.name, frame.relative_parts, child.is_folder};
    // For b.h in folder a below the root, {"a"} becomes {"a", "b.h"}.
    entry.relative_parts.emplace_back(child.name);
    step = visit(entry);
    if (step == WalkStep::Stop) return;
    if (step == WalkStep::Continue && entry.is_folder) {
      // Listed in its own statement, before entry.path is moved from.
      std::vector<Child> children = list_folder(entry.path, order);
      // The push may reallocate the stack, so frame and child must not be used after it.
      stack.push_back({std::move(entry.path), std::move(entry.relative_parts), std::move(children), 0});
    }
  }
}

}  // namespace lf
