#pragma once

// Loading and saving the stored maps as the map commands answer them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "services/project_map/project_map.h"

namespace lf {

inline constexpr const char* kNoProjectMapMessage = "项目地图尚未生成。请使用 AI 生成项目地图。";

// The book's stored map, or, when it has none that reads, the map rebuilt from the book.
Result<ProjectMap> load_book_project_map(const std::filesystem::path& book);

// The book's map when it reads and has a module, else the tree's stored map, else kNoProjectMapMessage.
Result<ProjectMap> load_project_map_for_source(const std::string& source_path,
                                               const std::optional<std::string>& book_path);

// Writes the tree's map, then, when the book folder exists, the book's copy.
Status save_project_map(const std::string& source_path, const std::optional<std::string>& book_path,
                        const ProjectMap& map);

// Scans the tree on the calling thread and builds and stores the map from the scan.
Result<ProjectMap> generate_project_map(const std::string& source_path, const std::vector<std::string>& excluded_paths);

}  // namespace lf
