#pragma once

// The file classes a walk of a source tree relies on: the display language of a file, source
// files, listable files, entry files, and the walk filter that combines them with the ignore rules.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/source/ignore_rules.h"

namespace lf {

// The lower-cased extension of the path's final part: none for "..", a name without ".", a name
// whose only "." is its first character, or an extension that is not valid UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path);

// Display language name ("TypeScript", "C/C++ Header", …) of the extension, or none.
std::optional<std::string> language_for_path(const std::filesystem::path& path);

// A language name and not Markdown or JSON.
bool is_source_file(const std::filesystem::path& path);

// A source file, or one of the configuration and text extensions (json, yaml, yml, toml, txt, xml, md).
bool is_listable_file(const std::filesystem::path& path);

// Extensions of binary files that the walk filter rejects before the listable test.
bool is_binary_extension(std::string_view extension);

// A root-relative path text naming an entry file ("main.rs", "cmd/server/main.go", …).
bool is_entry_file(std::string_view relative_path);

// What a path is once links are followed.
enum class FollowedKind { Regular, Directory, Other, Missing };
FollowedKind followed_kind(const std::filesystem::path& path);

// The walk filter: rejects ignored paths; accepts everything that is not a regular file (folders,
// links to folders, dangling links, pipes; the caller decides); rejects binary extensions; accepts
// listable files. Reads the path's status once (following links).
bool keep_listing_entry(const std::filesystem::path& path, const std::filesystem::path& root, const IgnoreNameSet& names);

// The same filter for a walker that already holds the relative parts and the followed kind.
bool keep_walked_entry(const std::filesystem::path& path, const std::vector<std::filesystem::path>& relative_parts,
                       FollowedKind kind, const IgnoreNameSet& names);

}  // namespace lf
