/*
 * Makes a project map from the result of a source scan alone, with no book and no language model.
 * Entry files and core modules become the map's modules; when the scan found neither, the largest
 * top-level folders take their place. Layers, learning path and diagrams are then derived from
 * those modules, while key functions come from reading a few source files again.
 * project_map_from_scan only builds the map, and build_project_map_from_scan also saves it for the
 * scanned tree.
 */
#include "services/project_map/map_from_scan.h"

#include <algorithm>
#include <map>

#include "core/fs.h"
#include "core/text.h"
#include "core/time.h"
#include "services/project_map/map_layers.h"
#include "services/project_map/project_map_store.h"
#include "services/source/source_resolution.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

namespace {

constexpr std::size_t kFilesPerModule = 12;
constexpr std::size_t kSummaryFilesPerModule = 8;
constexpr std::size_t kFolderGroups = 8;
// Bounds the work of scan_key_functions, which reads each of these files and extracts its symbols.
constexpr std::size_t kSymbolFiles = 12;
constexpr std::size_t kKeyFunctions = 30;

// Gives a module name the form of the scan's paths: "src\net\" becomes "src/net". A name made only
// of slashes becomes empty, which core_module_files answers with no files.
std::string module_folder(std::string_view name) {
  std::string folder = replace_all(name, "\\", "/");
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

std::vector<std::string> core_module_files(const ProjectScanResult& scan, const std::string& name) {
  std::string folder = module_folder(name);
  std::vector<std::string> files;
  if (folder.empty()) return files;
  // The module's own folder first: vendored trees (deps/<lib>/src/...) often sort before it and
  // would otherwise fill every place with files of another project.
  for (const std::string& file : scan.source_files) {
    if (files.size() == kFilesPerModule) break;
    if (file_under_module_path(file, folder)) files.push_back(file);
  }
  for (const std::string& file : scan.source_files) {
    if (files.size() == kFilesPerModule) break;
    // The second pass adds files whose path holds the folder further down, such as
    // "vendor/net/b.c" for "net". Files under the module's own path are left out because the first
    // pass has already taken them.
    if (!file_under_module_path(file, folder) && file_in_module_folder(file, folder)) files.push_back(file);
  }
  if (!files.empty()) return files;
  // The file list may be cut short; the summaries of the core files name some of the rest.
  for (const FileSummary& summary : scan.core_file_summaries) {
    // Reached only when neither pass found a file, and held to 8 files instead of 12.
    if (files.size() == kSummaryFilesPerModule) break;
    if (file_in_module_folder(summary.path, folder)) files.push_back(summary.path);
  }
  return files;
}

std::vector<ProjectMapModule> scan_modules(const ProjectScanResult& scan) {
  std::vector<ProjectMapModule> modules;
  std::uint32_t order = 1;
  if (!scan.entry_files.empty()) {
    ProjectMapModule entry;
    entry.id = "mod-entry";
    entry.title = "程序入口";
    entry.summary = "入口文件：" + join_texts(scan.entry_files, "、");
    entry.core_focus = "理解程序从哪里启动、主流程如何展开";
    entry.key_files = scan.entry_files;
    entry.order = order++;
    modules.push_back(std::move(entry));
  }
  // Decided before the loop, as core modules added there would make the list non-empty too. It
  // also fixes the numbering: after an entry module, core modules start at order 2, otherwise at
  // 1.
  bool has_entry = !modules.empty();
  for (std::size_t i = 0; i < scan.core_modules.size(); ++i) {
    const std::string& name = scan.core_modules[i];
    ProjectMapModule module;
    // The index keeps ids distinct when two core modules share a name: "mod-0-net" and
    // "mod-1-net".
    module.id = "mod-" + std::to_string(i) + "-" + name;
    module.title = name;
    module.summary = "扫描识别的核心模块：" + name;
    module.core_focus = name + " 目录/模块下的关键实现与协作关系";
    module.key_files = core_module_files(scan, name);
    if (has_entry) module.depends_on = {"mod-entry"};
    module.order = order++;
    modules.push_back(std::move(module));
  }
  if (!modules.empty()) return modules;

  // Neither entry files nor core modules: the largest top-level folders, ties in folder-name order.
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& file : scan.source_files) groups[top_level_dir(file)].push_back(file);
  // A map cannot be sorted by size, so its groups are copied into a vector. They arrive in
  // folder-name order, which the stable sort keeps for groups of equal size.
  std::vector<std::pair<std::string, std::vector<std::string>>> ordered(groups.begin(), groups.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  if (ordered.size() > kFolderGroups) ordered.resize(kFolderGroups);
  for (auto& [folder, files] : ordered) {
    ProjectMapModule module;
    module.id = "mod-seg-" + folder;
    module.title = describe_top_level_dir(folder);
    module.summary = "按顶层目录聚合的模块：" + folder;
    module.core_focus = "浏览 " + folder + " 下的主要源文件";
    // Cut only after the sort, since the full file count is what ranks the folders.
    if (files.size() > kFilesPerModule) files.resize(kFilesPerModule);
    module.key_files = std::move(files);
    module.order = order++;
    modules.push_back(std::move(module));
  }
  return modules;
}

// One overview step, then one step per module in the order given. A module without dependencies
// uses its core focus as the reason; the others name what to read first.
std::vector<ProjectMapLearningStep> scan_learning_path(const ProjectScanResult& scan,
                                                       const std::vector<ProjectMapModule>& modules) {
  std::map<std::string, std::string> titles;
  for (const ProjectMapModule& module : modules) titles[module.id] = module.title;

  std::vector<ProjectMapLearningStep> steps;
  ProjectMapLearningStep overview;
  overview.id = "overview";
  overview.title = "项目概览";
  overview.kind = "overview";
  overview.reason = "先建立全局印象：" + std::to_string(scan.file_count) + " 文件 / " +
                    std::to_string(scan.total_lines) + " 行 / 技术栈 " +
                    (scan.tech_stack.empty() ? std::string("待识别") : join_texts(scan.tech_stack, "、"));
  steps.push_back(std::move(overview));
  for (const ProjectMapModule& module : modules) {
    ProjectMapLearningStep step;
    step.id = module.id;
    step.title = module.title;
    step.kind = "module";
    if (module.depends_on.empty()) {
      step.reason = module.core_focus;
    } else {
      // Readers see titles, not ids: "mod-entry" appears as "程序入口". Ids without a module are left
      // out.
      std::vector<std::string> known;
      for (const std::string& dependency : module.depends_on) {
        if (auto found = titles.find(dependency); found != titles.end()) known.push_back(found->second);
      }
      step.reason = "建议在 " + join_texts(known, "、") + " 之后阅读。";
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<KeyFunctionEntry> scan_key_functions(const ProjectScanResult& scan) {
  std::vector<std::string> candidates;
  auto add = [&](const std::string& path) {
    if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) candidates.push_back(path);
  };
  // Entry files go in first, so the cut to 12 drops files from the summaries before it drops entry
  // files. A summary that names an entry file again is not added twice.
  for (const std::string& file : scan.entry_files) candidates.push_back(file);
  for (const FileSummary& summary : scan.core_file_summaries) add(summary.path);
  if (candidates.size() > kSymbolFiles) candidates.resize(kSymbolFiles);

  std::filesystem::path root(scan.source_path);
  std::vector<KeyFunctionEntry> functions;
  for (const std::string& candidate : candidates) {
    std::filesystem::path file = root / candidate;
    // With a relative source path every candidate is skipped and the list stays empty; otherwise a
    // candidate must pass the check against the root before it is read.
    if (!root.is_absolute() || !names_tree_file(root, file)) continue;
    Result<std::string> bytes = read_file_bytes(file);
    // An unreadable file or one that is not valid UTF-8 is handed on as empty text, so it does not
    // stop the others. The view points into `bytes`, which must outlive the extraction.
    std::string_view text = bytes && is_valid_utf8(*bytes) ? std::string_view(*bytes) : std::string_view();
    for (const SourceSymbol& symbol : extract_file_symbols(file, text)) {
      KeyFunctionEntry entry;
      entry.name = symbol.name;
      entry.kind = symbol.kind;
      entry.file_path = candidate;
      entry.start_line = symbol.start_line;
      entry.end_line = symbol.end_line;
      functions.push_back(std::move(entry));
    }
  }
  // Ordered by path and line, so the cut to 30 keeps the symbols of the paths that sort first, not
  // those of the entry files.
  std::stable_sort(functions.begin(), functions.end(), [](const KeyFunctionEntry& a, const KeyFunctionEntry& b) {
    if (a.file_path != b.file_path) return a.file_path < b.file_path;
    return a.start_line < b.start_line;
  });
  if (functions.size() > kKeyFunctions) functions.resize(kKeyFunctions);
  return functions;
}

// A dependency summary, when there is one, leads the text and the counts follow; otherwise the
// counts come first, followed by fixed reading advice.
std::string scan_summary(const ProjectScanResult& scan) {
  std::string counts = scan.project_name + " 共 " + std::to_string(scan.file_count) + " 个源文件、" +
                       std::to_string(scan.total_lines) + " 行代码。";
  std::string_view dependencies = trim(scan.dependency_summary);
  if (dependencies.empty()) return counts + "建议先阅读入口与核心模块，再深入子系统。";
  return std::string(dependencies) + "。" + counts;
}

}  // namespace

// Matches from the start of the path and only at a folder border: "src/net" accepts "src/net/a.c"
// but not "src/network/a.c". The length test comes first so that the character after the prefix
// exists.
bool file_under_module_path(std::string_view file, std::string_view module) {
  if (module.empty()) return false;
  if (file == module) return true;
  return file.size() > module.size() && file.substr(0, module.size()) == module && file[module.size()] == '/';
}

// Looser than file_under_module_path: the folder may sit at any depth. The slashes on both sides
// keep whole names, so "net" finds "lib/net/a.c" but not "lib/subnet/a.c".
bool file_in_module_folder(std::string_view file, std::string_view module) {
  if (module.empty()) return false;
  if (file == module) return true;
  std::string prefix = std::string(module) + "/";
  if (file.substr(0, prefix.size()) == prefix) return true;
  return file.find("/" + prefix) != std::string_view::npos;
}

ProjectMap project_map_from_scan(const ProjectScanResult& scan) {
  ProjectMap map;
  map.version = 1;
  map.built_at = now_rfc3339();
  map.map_source = kMapSourceScan;
  map.overview.project_name = scan.project_name;
  map.overview.book_title = scan.project_name + " 项目地图";
  map.overview.summary = scan_summary(scan);
  map.overview.tech_stack = scan.tech_stack;
  map.modules = scan_modules(scan);
  // From here the order matters: layers and learning path need the modules, and the diagrams need
  // all three.
  map.layers = aggregate_modules_by_dir(map.modules);
  map.learning_path = scan_learning_path(scan, map.modules);
  map.key_functions = scan_key_functions(scan);
  map.diagrams = heuristic_diagrams(map.layers, map.modules, map.learning_path);
  return map;
}

// The caller gets the map only if it was also saved; a failed save returns the error instead.
Result<ProjectMap> build_project_map_from_scan(const ProjectScanResult& scan) {
  ProjectMap map = project_map_from_scan(scan);
  TRY(save_project_map_for_source(scan.source_path, map));
  return map;
}

}  // namespace lf
