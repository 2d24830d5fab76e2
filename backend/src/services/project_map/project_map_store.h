#pragma once

// Where project maps live: once per source tree at <data>/projects/<sha256 of the source path>/
// project-map.json, and once in a book's folder as project-map.json.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "services/project_map/project_map.h"

namespace lf {

inline constexpr const char* kProjectMapFile = "project-map.json";
inline constexpr const char* kProjectsFolder = "projects";

// The per-source map file of a source tree. Creates its folder (also when the caller only reads).
Result<std::filesystem::path> project_map_path(std::string_view source_path);

// The pretty form, written atomically: a failed write leaves the previous map whole. The folder
// must exist.
Status write_project_map(const std::filesystem::path& path, const ProjectMap& map);

// The map in a file, or nothing for any failure (missing, not a regular file, unreadable, not
// UTF-8, blank, not a map).
std::optional<ProjectMap> read_project_map(const std::filesystem::path& path);

// project_map_path, then write_project_map.
Status save_project_map_for_source(std::string_view source_path, const ProjectMap& map);

}  // namespace lf
