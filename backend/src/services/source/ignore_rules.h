#pragma once

// Which paths a walk of a source tree leaves out: dependency folders, build output, tool caches and
// whatever the user excludes (the caller's entries and the tree's `.lanternignore`).

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lf {

// Exact, case-sensitive membership. Built afresh for every scan or listing.
using IgnoreNameSet = std::unordered_set<std::string>;

inline constexpr const char* kIgnoreFileName = ".lanternignore";

// The 51 names every walk leaves out.
const std::vector<std::string>& builtin_ignore_names();

// Trim, drop leading "./" (repeatedly), drop trailing "/" (repeatedly), then turn "\" into "/".
std::string normalize_ignore_pattern(std::string_view entry);

// Built-in names, then the caller's entries, then the usable lines of `<root>/.lanternignore`.
// An unreadable or non-UTF-8 ignore file contributes nothing. Never fails.
IgnoreNameSet load_ignore_names(const std::vector<std::string>& excluded_paths, const std::filesystem::path& root);

// The usable lines of an ignore file's content (blank lines and "#" comments skipped, each entry
// normalized); content that is not UTF-8 adds nothing.
void add_ignore_file_entries(std::string_view content, IgnoreNameSet& names);

// True when `path` lies outside `root`, when one of its parts below the root is a member, or when
// its relative text equals a member, starts with a member and "/", or ends with a member.
bool is_ignored_path(const std::filesystem::path& path, const std::filesystem::path& root, const IgnoreNameSet& names);

// The same test on the parts below the root (what a tree walk already holds).
bool is_ignored_relative(const std::vector<std::filesystem::path>& relative_parts, const IgnoreNameSet& names);

// The 14 folder names the change check does not enter; independent of the ignore-name set.
const std::unordered_set<std::string>& skipped_dir_names();

}  // namespace lf
