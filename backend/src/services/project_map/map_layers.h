#pragma once

// What the two heuristic map builders share: the top-level folder of a path, architecture layers
// grouped by that folder, and the Mermaid flowchart texts of the layers, the module dependencies
// and the learning path. Pure functions; none reads a file or fails.

#include <string>
#include <string_view>
#include <vector>

#include "services/project_map/project_map.h"

namespace lf {

// The first non-empty part of the path ("\" counts as "/"); "root" when there is none.
std::string top_level_dir(std::string_view path);

// The display name of a top-level folder: "源码核心层" for src and so on; "{name}/ 模块区" otherwise.
std::string describe_top_level_dir(std::string_view name);

// One layer per top-level folder of the modules' first key files (modules without key files go to
// "root"), sorted by name; layers with equal names come in folder-name order.
std::vector<ProjectMapLayer> aggregate_modules_by_dir(const std::vector<ProjectMapModule>& modules);

// ASCII letters and digits kept, every other character (by code point) one "_".
std::string mermaid_id(std::string_view text);

std::string architecture_layers_diagram(const std::vector<ProjectMapLayer>& layers,
                                        const std::vector<ProjectMapModule>& modules);
std::string module_dependencies_diagram(const std::vector<ProjectMapModule>& modules);
std::string learning_path_diagram(const std::vector<ProjectMapLearningStep>& steps);

// Texts joined by `separator`.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// The diagrams both heuristic builders store: layers, module dependencies, and the learning path
// as the data flow.
ProjectMapDiagrams heuristic_diagrams(const std::vector<ProjectMapLayer>& layers,
                                      const std::vector<ProjectMapModule>& modules,
                                      const std::vector<ProjectMapLearningStep>& steps);

}  // namespace lf
