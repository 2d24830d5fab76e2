/*
 * Turns a written path into a regular file of the source tree. The path is cleaned up and tried as
 * it stands; if that names no file inside the tree, the tree is searched for the last part of the
 * path, and exactly one match is accepted. Containment is judged on real locations, with links
 * followed, in the direct try as well as in the search. For long runs of relative paths, a checker
 * object gives the same yes or no while remembering the real location test of each folder it has
 * met.
 */
#include "services/source/source_resolution.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "core/fs.h"
#include "core/text.h"
#include "services/source/source_paths.h"

namespace lf {

namespace fs = std::filesystem;

std::string normalize_written_path(std::string_view written) {
  std::string path(trim(written));
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Separators are already unified here, so ".\src" loses its prefix as well. "././src/a.cpp" ends
  // with start at 4 and gives "src/a.cpp".
  std::size_t start = 0;
  while (path.compare(start, 2, "./") == 0) start += 2;
  return path.substr(start);
}

bool names_tree_file(const fs::path& source_folder, const fs::path& joined) {
  // The order matters for cost and reach: a path that climbs out lexically is refused before the
  // disk is asked about it.
  return lies_inside_lexically(joined, source_folder) && regular_file_exists(joined) &&
         lies_inside_after_links(joined, source_folder);
}

namespace {

// A relative path without empty, "." or ".." parts: joined to a folder, it lies inside it as written.
bool plain_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing "/" is seen as an empty part: for "a/" the
  // second round starts at 2, finds "" and refuses.
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

TreeFileCheck::TreeFileCheck(fs::path source_folder) : source_folder_(std::move(source_folder)) {
  std::error_code error;
  fs::path real = fs::canonical(source_folder_, error);
  // Left unset when the folder cannot be resolved; names_file then answers no for everything.
  if (!error) real_root_ = std::move(real);
}

// Requires real_root_ to be set, which names_file checks before calling.
bool TreeFileCheck::folder_inside(const fs::path& folder) {
  // The folder path as written is the key. The entry starts as false and is settled once; a folder
  // that failed to resolve stays refused for the life of this object.
  auto [entry, added] = folders_.try_emplace(folder.native(), false);
  if (added) {
    std::error_code error;
    fs::path real = fs::canonical(folder, error);
    entry->second = !error && parts_below(real, *real_root_).has_value();
  }
  return entry->second;
}

bool TreeFileCheck::names_file(const std::string& relative, std::optional<FileStamp>& stamp) {
  stamp.reset();
  if (!real_root_) return false;
  const fs::path joined = source_folder_ / relative;
  // The cheap text test comes first; paths with "..", "." or empty parts, and absolute ones, need
  // the full lexical comparison.
  if (!plain_relative(relative) && !lies_inside_lexically(joined, source_folder_)) return false;
  struct stat info {};
  // lstat looks at the name itself, so a link is noticed here and not silently replaced by its
  // target.
  if (::lstat(joined.c_str(), &info) != 0) return false;
  // A link is followed the long way; anything else that is not a regular file is refused.
  if (S_ISLNK(info.st_mode)) return names_tree_file(source_folder_, joined);
  if (!S_ISREG(info.st_mode)) return false;
  // A name that is not a link lies where its folder really is.
  if (!folder_inside(joined.parent_path())) return false;
  stamp = regular_file_stamp_of(info);
  return true;
}

namespace {

// Bytes outside A to Z are compared exactly, so accented letters in different case do not match.
bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// One depth-first search. The name is held as a view and the results by reference, so both must
// outlive the object; the set of visited folders lasts for a single search.
class NameSearch {
 public:
  NameSearch(const fs::path& root, std::string_view name, std::vector<fs::path>& results)
      : name_(name), results_(results) {
    std::error_code error;
    real_root_ = fs::canonical(root, error);
  }

  Status search(const fs::path& folder) {
    struct stat folder_info {};
    // stat follows links, so device and inode identify the real folder whichever path led to it.
    // If stat fails, opendir below is left to report the problem.
    if (::stat(folder.c_str(), &folder_info) == 0 &&
        !visited_.insert({folder_info.st_dev, folder_info.st_ino}).second) {
      return {};  // already searched: a second link to it, or a loop
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
      return AppError::message("Failed to read directory " + path_to_text(folder) + ": " + describe_os_error(errno));
    }
    for (;;) {
      // readdir returns null both at the end and on failure; clearing errno first is what tells
      // the two apart.
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (!entry) {
        if (errno != 0) {
          return AppError::message("Failed to read directory entry in " + path_to_text(folder) + ": " +
                                   describe_os_error(errno));
        }
        break;
      }
      std::string entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      fs::path path = folder / entry_name;
      struct stat info {};
      bool followed = ::stat(path.c_str(), &info) == 0;
      if (followed && S_ISDIR(info.st_mode)) {
        if (entry_name == "node_modules" || entry_name == "target" || entry_name == ".git") continue;
        if (!enters(path)) continue;
        // A failure in a subfolder ends the whole search, so one unreadable folder makes the
        // lookup fail instead of returning partial matches.
        TRY(search(path));
        continue;
      }
      if (!followed || !S_ISREG(info.st_mode)) continue;  // pipes, sockets, devices, dangling links
      if (!is_valid_utf8(entry_name) || !same_name_ignoring_ascii_case(entry_name, name_)) continue;
      if (!inside_root(path)) continue;
      results_.push_back(std::move(path));
    }
    return {};
  }

 private:
  // A real folder below the root is inside by construction; a linked one only when its target is.
  bool enters(const fs::path& path) const {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return !S_ISLNK(info.st_mode) || inside_root(path);
  }

  bool inside_root(const fs::path& path) const {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    // An empty real_root_ means the root could not be resolved; nothing counts as inside then.
    return !error && !real_root_.empty() && parts_below(real, real_root_).has_value();
  }

  fs::path real_root_;
  std::string_view name_;
  std::vector<fs::path>& results_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

Status find_files_named(const fs::path& folder, std::string_view name, std::vector<fs::path>& results) {
  NameSearch search(folder, name, results);
  return search.search(folder);
}

Result<ResolvedSourceFile> resolve_source_file(const fs::path& source_folder, std::string_view written) {
  std::string normalized = normalize_written_path(written);
  // Joining with an absolute path discards the source folder, so "/proj/src/a.cpp" stays itself
  // and is then tested for lying inside the tree.
  fs::path joined = source_folder / normalized;
  if (names_tree_file(source_folder, joined)) {
    std::string relative = normalized;
    if (fs::path(normalized).is_absolute()) {
      // An absolute path inside the tree still answers with its project-relative form.
      relative = relative_path_text(normalize_lexically(joined), normalize_lexically(source_folder)).value_or(normalized);
    }
    return ResolvedSourceFile{joined, relative};
  }

  std::string name = normalized;
  std::size_t slash = normalized.find_last_of('/');
  std::string last = slash == std::string::npos ? normalized : normalized.substr(slash + 1);
  // When the last part is unusable, as in "src/", the whole text remains the name; it holds a "/"
  // that no directory entry can contain, so the search finds nothing.
  if (!last.empty() && last != "." && last != "..") name = last;

  std::vector<fs::path> matches;
  TRY(find_files_named(source_folder, name, matches));
  if (matches.empty()) return AppError::not_found("File not found: " + std::string(written));
  // Names that differ only in ASCII case count as separate matches: "Makefile" and "makefile" in
  // one tree make the path ambiguous.
  if (matches.size() > 1) {
    std::string listed;
    for (const fs::path& match : matches) {
      if (!listed.empty()) listed += ", ";
      listed += path_to_text(match);
    }
    return AppError::message("Ambiguous file path: " + std::string(written) + " (matches: " + listed + ")");
  }
  // The search built this path by appending names to source_folder as written, so the comparison
  // by parts works without normalizing.
  std::string relative = relative_path_text(matches.front(), source_folder).value_or(path_to_text(matches.front()));
  return ResolvedSourceFile{matches.front(), relative};
}

}  // namespace lf
