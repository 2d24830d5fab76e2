/*
 * Decides which paths of a source tree are left out. A set of literal names is gathered first,
 * from a built-in list, the caller's entries and the tree's ignore file; a relative path is then
 * tested against that set, by its single parts first and by its joined text after. The caller
 * holds the set and passes it to the tests, so the ignore file is not reread per path. A second,
 * fixed list of folder names stands apart and is not merged into the set.
 */
#include "services/source/ignore_rules.h"

#include "core/fs.h"
#include "core/text.h"
#include "services/source/source_paths.h"

namespace lf {

namespace fs = std::filesystem;

// Some names are listed in two spellings because matching is case-sensitive: "Debug" does not
// cover a folder called "debug".
const std::vector<std::string>& builtin_ignore_names() {
  static const std::vector<std::string> names = {
      ".git",       "node_modules", "dist",       "build",      "target",      ".lantern",  "coverage",
      ".next",      ".nuxt",        ".output",    "vendor",     "__pycache__", ".gradle",   ".dart_tool",
      "Pods",       ".idea",        "obj",        "bin",        "Bin",         "lib",       "Lib",
      "tools",      "Tools",        "Help",       "help",       "Documentation", "External", "third_party",
      "ThirdParty", "packages",     "Packages",   "Win64",      "win64",       "x64",       "X64",
      "arm64",      "ARM64",        "Debug",      "Release",    "Retail",      "retail",    "Intermediate",
      "Generated",  ".vs",          "redist",     "Redist",     "Derived",     "derived",   "Catalogs",
      "catalogs",   "OneCoreUAP",
  };
  return names;
}

std::string normalize_ignore_pattern(std::string_view entry) {
  std::string_view text = trim(entry);
  while (text.substr(0, 2) == "./") text.remove_prefix(2);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  std::string normalized(text);
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  return normalized;
}

IgnoreNameSet load_ignore_names(const std::vector<std::string>& excluded_paths, const fs::path& root) {
  IgnoreNameSet names(builtin_ignore_names().begin(), builtin_ignore_names().end());
  // Unlike lines of the ignore file, these entries are not checked for a leading "#": "#tmp" is a
  // name here.
  for (const std::string& entry : excluded_paths) names.insert(normalize_ignore_pattern(entry));

  // The ignore file is optional; any problem with it leaves the set as it is. Only a regular file
  // inside the tree is opened: a pipe cannot stall the walk, a link cannot read outside the tree.
  fs::path ignore_file = root / kIgnoreFileName;
  if (!regular_file_exists(ignore_file) || !lies_inside_after_links(ignore_file, root)) return names;
  Result<std::string> content = read_file_bytes(ignore_file);
  if (content) add_ignore_file_entries(*content, names);
  return names;
}

void add_ignore_file_entries(std::string_view content, IgnoreNameSet& names) {
  if (!is_valid_utf8(content)) return;
  for (std::string_view line : split_lines(content)) {
    std::string_view entry = trim(line);
    // "#" marks a comment only at the start of the trimmed line; "gen # old" is taken whole as one
    // name. Entries are literal, so "*" has no special meaning.
    if (entry.empty() || entry.front() == '#') continue;
    names.insert(normalize_ignore_pattern(entry));
  }
}

bool is_ignored_relative(const std::vector<fs::path>& relative_parts, const IgnoreNameSet& names) {
  for (const fs::path& part : relative_parts) {
    // A hash lookup per part settles single names such as "build" at any depth; names that hold a
    // "/" can match only through the joined text below.
    if (names.count(path_to_text(part))) return true;
  }
  std::string text = join_relative_parts(relative_parts);
  for (const std::string& member : names) {
    // Guards the unsigned subtraction in the next test, which would wrap for a member longer than
    // the text.
    if (text.size() < member.size()) continue;
    // A suffix need not begin at a part boundary: ".min.js" covers "app/a.min.js".
    if (text.compare(text.size() - member.size(), member.size(), member) == 0) return true;  // also equality
    // The "/" check keeps a prefix to whole parts: "src/gen" covers "src/gen/a.cpp" but not
    // "src/general/a.cpp".
    if (text.size() > member.size() && text[member.size()] == '/' && text.compare(0, member.size(), member) == 0) {
      return true;
    }
  }
  return false;
}

bool is_ignored_path(const fs::path& path, const fs::path& root, const IgnoreNameSet& names) {
  auto relative = parts_below(path, root);
  // A path that does not start with the root, as written, counts as ignored.
  if (!relative) return true;
  return is_ignored_relative(*relative, names);
}

// Adding a name here does not change the ignore set, nor the reverse: ".vscode" is listed here but
// not among the built-in names.
const std::unordered_set<std::string>& skipped_dir_names() {
  static const std::unordered_set<std::string> names = {
      "node_modules", ".git", "target", "dist", "build", "vendor", ".idea",
      ".vscode",      "__pycache__", ".next", ".nuxt", "bin",   "obj",  ".lantern",
  };
  return names;
}

}  // namespace lf
