#pragma once

// Paths inside a source tree: lexical containment, containment after following links, and the
// "/"-separated relative text in which the back end names a file of the tree.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lf {

// The parts of a path: empty parts (doubled or trailing "/") and "." parts after the first are
// dropped, so "/a/b/" and "/a/./b" both give "/", "a", "b".
std::vector<std::filesystem::path> path_parts(const std::filesystem::path& path);

// `path` with "." parts dropped and each ".." removing the part before it; links are not followed.
std::filesystem::path normalize_lexically(const std::filesystem::path& path);

// The parts of `path` after those of `root`, compared part by part; nullopt when `path` does not
// start with `root`. Both are taken as written (no normalisation).
std::optional<std::vector<std::filesystem::path>> parts_below(const std::filesystem::path& path,
                                                              const std::filesystem::path& root);

// True when `path`, normalised lexically, is `root` (normalised the same way) or lies below it.
bool lies_inside_lexically(const std::filesystem::path& path, const std::filesystem::path& root);

// True when `path` exists and, with every link followed, lies inside `root` with its links
// followed. A link inside the tree that points out of it fails this test.
bool lies_inside_after_links(const std::filesystem::path& path, const std::filesystem::path& root);

// Relative parts joined by "/", each part's bytes taken as UTF-8 (invalid sequences become U+FFFD)
// and any "\" replaced by "/".
std::string join_relative_parts(const std::vector<std::filesystem::path>& parts);

// The relative path text of `path` below `root`, or nullopt when it does not lie below it.
std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace lf
