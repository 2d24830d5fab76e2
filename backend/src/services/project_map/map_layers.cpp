/*
 * Groups modules into layers by top-level folder and writes layers, modules and learning steps as
 * Mermaid flowchart text. Each layer takes its folder from a module's first key file and holds
 * only module ids, so the layer diagram looks the modules up again to get their titles. The three
 * diagram functions collect lines that join_texts puts together, and node, edge and subgraph ids
 * go through mermaid_id, so an edge meets its node only because both ends are rewritten the same
 * way.
 */
#include "services/project_map/map_layers.h"

#include <algorithm>
#include <map>

#include "core/text.h"

namespace lf {

// Empty parts are skipped, so "/src/a.rs" gives "src": the first separator ends an empty part at 0
// and the search resumes at 1. A path without separators is returned whole. The <= lets an empty
// path run one harmless round before falling through to "root".
std::string top_level_dir(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) return std::string(path.substr(start, end - start));
    start = end + 1;
  }
  return "root";
}

std::string describe_top_level_dir(std::string_view name) {
  if (name == "src") return "源码核心层";
  if (name == "lib") return "库与公共组件层";
  if (name == "include" || name == "inc") return "头文件与接口层";
  if (name == "test" || name == "tests") return "测试与验证层";
  if (name == "doc" || name == "docs") return "文档层";
  if (name == "root") return "项目根目录";
  return std::string(name) + "/ 模块区";
}

std::vector<ProjectMapLayer> aggregate_modules_by_dir(const std::vector<ProjectMapModule>& modules) {
  // Folder-name order, so that layers with equal display names ("doc" and "docs") always come out
  // the same way.
  std::map<std::string, std::vector<std::string>> groups;
  // Modules are visited in input order, so ids inside a layer keep the order of the module list.
  for (const ProjectMapModule& module : modules) {
    std::string folder = module.key_files.empty() ? "root" : top_level_dir(module.key_files.front());
    groups[folder].push_back(module.id);
  }
  std::vector<ProjectMapLayer> layers;
  for (auto& [folder, ids] : groups) {
    ProjectMapLayer layer;
    layer.id = "layer-" + folder;
    layer.name = describe_top_level_dir(folder);
    layer.description =
        "聚合 " + std::to_string(ids.size()) + " 个书籍模块，主要覆盖 " + folder + " 目录下的关键源码。";
    // The move must stay below the description, which still reads ids.size().
    layer.module_ids = std::move(ids);
    layers.push_back(std::move(layer));
  }
  // Stability matters here: layers with equal names keep the folder-name order the map gave them.
  std::stable_sort(layers.begin(), layers.end(),
                   [](const ProjectMapLayer& a, const ProjectMapLayer& b) { return a.name < b.name; });
  return layers;
}

std::string mermaid_id(std::string_view text) {
  std::string id;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_code_point moves pos forward, so a multi-byte character becomes one underscore, not one
    // per byte: "src/a.rs" turns into "src_a_rs".
    char32_t c = next_code_point(text, pos);
    bool keep = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    id.push_back(keep ? static_cast<char>(c) : '_');
  }
  return id;
}

namespace {

std::string node_line(std::string_view indent, std::string_view id, std::string_view label) {
  return std::string(indent) + mermaid_id(id) + "[\"" + std::string(label) + "\"]";
}

std::string edge_line(std::string_view from, std::string_view to) {
  return "  " + mermaid_id(from) + " --> " + mermaid_id(to);
}

// Returns a pointer into the caller's vector, valid only while that vector is unchanged. With
// duplicate ids the first module wins, and an unknown id gives null.
const ProjectMapModule* find_module(const std::vector<ProjectMapModule>& modules, std::string_view id) {
  for (const ProjectMapModule& module : modules) {
    if (module.id == id) return &module;
  }
  return nullptr;
}

}  // namespace

std::string join_texts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

std::string architecture_layers_diagram(const std::vector<ProjectMapLayer>& layers,
                                        const std::vector<ProjectMapModule>& modules) {
  std::vector<std::string> lines{"flowchart TB"};
  for (const ProjectMapLayer& layer : layers) {
    lines.push_back("  subgraph " + mermaid_id(layer.id) + "[\"" + layer.name + "\"]");
    for (const std::string& id : layer.module_ids) {
      // A layer id with no matching module is left out of the diagram.
      if (const ProjectMapModule* module = find_module(modules, id)) lines.push_back(node_line("    ", id, module->title));
    }
    lines.push_back("  end");
  }
  return join_texts(lines, "\n");
}

std::string module_dependencies_diagram(const std::vector<ProjectMapModule>& modules) {
  std::vector<std::string> lines{"flowchart LR"};
  if (modules.empty()) lines.push_back("  empty[\"暂无章节依赖关系\"]");
  for (const ProjectMapModule& module : modules) {
    lines.push_back(node_line("  ", module.id, module.title));
    // Arrows run from the dependency to the module that needs it. The dependency is not looked up,
    // so an id outside the list still gets an edge.
    for (const std::string& dependency : module.depends_on) lines.push_back(edge_line(dependency, module.id));
  }
  return join_texts(lines, "\n");
}

std::string learning_path_diagram(const std::vector<ProjectMapLearningStep>& steps) {
  std::vector<std::string> lines{"flowchart LR"};
  if (steps.empty()) lines.push_back("  empty[\"暂无推荐路径\"]");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    lines.push_back(node_line("  ", steps[i].id, steps[i].title));
    // Each step is linked to the one before it, so three steps give two edges and a single step
    // gives none.
    if (i > 0) lines.push_back(edge_line(steps[i - 1].id, steps[i].id));
  }
  return join_texts(lines, "\n");
}

ProjectMapDiagrams heuristic_diagrams(const std::vector<ProjectMapLayer>& layers,
                                      const std::vector<ProjectMapModule>& modules,
                                      const std::vector<ProjectMapLearningStep>& steps) {
  ProjectMapDiagrams diagrams;
  diagrams.architecture_layers = architecture_layers_diagram(layers, modules);
  diagrams.module_dependencies = module_dependencies_diagram(modules);
  diagrams.data_flow = learning_path_diagram(steps);
  return diagrams;
}

}  // namespace lf
