/*
 * Decides by name, and for walked entries also by file status, which paths of a source tree count
 * as source, listable or entry files. Apart from the entry-file test, every class rests on the
 * lower-cased extension looked up in fixed tables, so a new table key must be lower case and
 * without its dot. A listing check first derives the parts below the root and the followed kind,
 * then hands both to the walk filter, which applies the ignore rules before the extension tests.
 * The tables are never changed once built, so calls share no mutable state.
 */
#include "services/source/file_classification.h"

#include <sys/stat.h>

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "services/source/source_paths.h"

namespace lf {

namespace fs = std::filesystem;

std::optional<std::string> file_extension(const fs::path& path) {
  const std::string name = path.filename().native();
  // Without this test the last dot of ".." sits at index 1 and would yield an empty extension
  // instead of none.
  if (name == "..") return std::nullopt;
  // The last dot decides: "a.tar.gz" gives "gz" and ".env.json" gives "json", while "name." gives
  // an empty text that matches no table.
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return to_lower_unicode(extension);
}

std::optional<std::string> language_for_path(const fs::path& path) {
  static const std::unordered_map<std::string, std::string> languages = {
      {"ts", "TypeScript"},  {"tsx", "TypeScript"}, {"js", "JavaScript"},     {"jsx", "JavaScript"},
      {"mjs", "JavaScript"}, {"cjs", "JavaScript"}, {"vue", "Vue"},           {"svelte", "Svelte"},
      {"json", "JSON"},      {"md", "Markdown"},    {"rs", "Rust"},           {"py", "Python"},
      {"go", "Go"},          {"java", "Java"},      {"cs", "C#"},             {"csx", "C#"},
      {"kt", "Kotlin"},      {"kts", "Kotlin"},     {"swift", "Swift"},       {"php", "PHP"},
      {"rb", "Ruby"},        {"dart", "Dart"},      {"scala", "Scala"},       {"sc", "Scala"},
      {"m", "Objective-C"},  {"mm", "Objective-C++"}, {"groovy", "Groovy"},   {"lua", "Lua"},
      {"zig", "Zig"},        {"cc", "C++"},         {"cpp", "C++"},           {"cxx", "C++"},
      {"c", "C"},            {"h", "C/C++ Header"}, {"hpp", "C++ Header"},    {"hxx", "C++ Header"},
      {"hh", "C++ Header"},  {"cu", "CUDA"},
  };
  std::optional<std::string> extension = file_extension(path);
  if (!extension) return std::nullopt;
  auto found = languages.find(*extension);
  if (found == languages.end()) return std::nullopt;
  return found->second;
}

bool is_source_file(const fs::path& path) {
  std::optional<std::string> extension = file_extension(path);
  // Both have a language name, so they must be turned away before the lookup; the listable set
  // lets them back in.
  if (extension && (*extension == "md" || *extension == "json")) return false;
  return language_for_path(path).has_value();
}

bool is_listable_file(const fs::path& path) {
  static const std::unordered_set<std::string> listable = {"json", "yaml", "yml", "toml", "txt", "xml", "md"};
  if (is_source_file(path)) return true;
  std::optional<std::string> extension = file_extension(path);
  return extension && listable.count(*extension) > 0;
}

// The comparison is exact, so the caller passes the extension lower-cased and without its dot, as
// file_extension returns it.
bool is_binary_extension(std::string_view extension) {
  static const std::unordered_set<std::string_view> binary = {
      "7z",  "db",  "sqlite", "evtx", "ipdb", "iobj", "woff", "jpeg", "webp", "woff2", "obj", "lib", "pdb",
      "exe", "dll", "sys",    "bin",  "img",  "iso",  "zip",  "pak",  "msi",  "wix",   "etl", "ilk", "exp",
      "res", "bsc", "pch",    "tlb",  "ocx",  "cab",  "msm",  "msp",  "cat",  "mui",   "ttf", "eot", "png",
      "jpg", "gif", "ico",    "bmp",  "mp4",  "avi",  "wav",  "pdf",  "map",  "suo",   "ncb",
  };
  return binary.count(extension) > 0;
}

bool is_entry_file(std::string_view relative_path) {
  static constexpr std::array<std::string_view, 10> whole = {
      "main.ts", "main.rs", "main.go", "main.py", "index.ts", "index.js", "Program.cs",
      "src/app.tsx", "src/App.tsx", "src/main.tsx",
  };
  // The leading slash ties a match to a full file name: "cmd/main.go" matches, "cmd/domain.go"
  // does not. Keep the array size equal to the number of entries, since a spare slot would be an
  // empty text, which ends every path.
  static constexpr std::array<std::string_view, 10> endings = {
      "/index.ts", "/index.tsx", "/main.ts", "/main.go", "/main.py", "/main.kt", "/main.dart",
      "/main.cc", "/init.cc", "/Program.cs",
  };
  for (std::string_view name : whole) {
    if (relative_path == name) return true;
  }
  for (std::string_view ending : endings) {
    // The length test comes first because the unsigned subtraction would wrap for a shorter path
    // and make substr throw.
    if (relative_path.size() >= ending.size() &&
        relative_path.substr(relative_path.size() - ending.size()) == ending) {
      return true;
    }
  }
  return false;
}

FollowedKind followed_kind(const fs::path& path) {
  struct stat info {};
  // Any failure of stat lands here, a denied permission as well as a dangling link.
  if (::stat(path.c_str(), &info) != 0) return FollowedKind::Missing;
  if (S_ISREG(info.st_mode)) return FollowedKind::Regular;
  if (S_ISDIR(info.st_mode)) return FollowedKind::Directory;
  return FollowedKind::Other;
}

bool keep_walked_entry(const fs::path& path, const std::vector<fs::path>& relative_parts, FollowedKind kind,
                       const IgnoreNameSet& names) {
  if (is_ignored_relative(relative_parts, names)) return false;
  if (kind != FollowedKind::Regular) return true;
  std::optional<std::string> extension = file_extension(path);
  // An extension present in both the binary and the listable tables is rejected, as this test runs
  // first. A regular file with no extension, such as "Makefile", passes it but fails the listable
  // test.
  if (extension && is_binary_extension(*extension)) return false;
  return is_listable_file(path);
}

bool keep_listing_entry(const fs::path& path, const fs::path& root, const IgnoreNameSet& names) {
  auto relative = parts_below(path, root);
  // A path for which no parts below the root can be derived is refused before its status is read.
  if (!relative) return false;
  return keep_walked_entry(path, *relative, followed_kind(path), names);
}

}  // namespace lf
