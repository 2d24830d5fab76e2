#pragma once

// A project map made from a scan alone, without a language model ("scan-heuristic"): modules from
// the entry files and core modules (or the largest top-level folders), a learning path through
// them, key functions from the declarations of the entry and core files, and the diagrams.

#include <string_view>

#include "core/result.h"
#include "services/project_map/project_map.h"
#include "services/scanner/project_scan_result.h"

namespace lf {

// Builds the map without storing it. Files are read only when, with links followed, they are
// regular files inside the scan's source folder: the scan may come from the page.
ProjectMap project_map_from_scan(const ProjectScanResult& scan);

// Builds the map and stores it as the source tree's map (creating its folder).
Result<ProjectMap> build_project_map_from_scan(const ProjectScanResult& scan);

// Whether `file` is the module's path itself or lies below it ("src/x.rs" for "src", not
// "deps/a/src/x.rs"). A core module's key files come from these first.
bool file_under_module_path(std::string_view file, std::string_view module);

// Whether `file` lies in the folder `module` by whole path parts: the file is the module itself,
// starts with "module/", or contains "/module/" ("srcgen/x.rs" is not in "src").
bool file_in_module_folder(std::string_view file, std::string_view module);

}  // namespace lf
