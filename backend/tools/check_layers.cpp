// Build-time check of the back end's layers. Every header a file of src/ includes must belong to the
// file's own layer or to a layer below it:
//
//   core  <-  services  <-  commands  <-  app
//             services  <-  platform/os  <-  platform/shell  <-  app
//
// and the folders inside services/ and inside commands/ must not include each other in a circle.
// Core, which every other layer links, includes no header of libcurl or libzip, so it needs neither
// library: their owners live in the services that use them.
//
//   lanternfly-check-layers <src folder>
//
// Each violation is printed as "<file>:<line>: …"; the exit status is 1 when there is any, 0 when
// the tree is clean and 2 when the folder cannot be read.

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view name;  // a folder of src/, relative, "/"
  std::vector<std::string_view> below;
};

const std::array<Layer, 6> kLayers{{
    {"core", {}},
    {"services", {"core"}},
    {"commands", {"core", "services"}},
    {"platform/os", {"core", "services"}},
    {"platform/shell", {"core", "services", "platform/os"}},
    {"app", {"core", "services", "commands", "platform/os", "platform/shell"}},
}};

// Library headers a layer may not include: "curl/" stands for every header in that folder.
struct ForbiddenHeader {
  std::string_view layer;
  std::string_view header;
  std::string_view library;
};

const std::array<ForbiddenHeader, 3> kForbiddenHeaders{{
    {"core", "curl/", "libcurl"},
    {"core", "zip.h", "libzip"},
    {"core", "zipconf.h", "libzip"},
}};

const ForbiddenHeader* forbidden_header(std::string_view layer, std::string_view name) {
  for (const ForbiddenHeader& rule : kForbiddenHeaders) {
    if (rule.layer != layer) continue;
    bool folder = rule.header.back() == '/';
    if (folder ? name.substr(0, rule.header.size()) == rule.header : name == rule.header) return &rule;
  }
  return nullptr;
}

// Folders whose subfolders are checked for include circles among themselves.
const std::array<std::string_view, 2> kAcyclicFolders{"services", "commands"};

bool starts_with_folder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

const Layer* layer_of(std::string_view path) {
  for (const Layer& layer : kLayers) {
    if (starts_with_folder(path, layer.name)) return &layer;
  }
  return nullptr;
}

// The node of the circle check a file belongs to: "services/knowledge" for a file below
// services/knowledge/, "commands" for a file directly in commands/; nothing outside those folders.
std::optional<std::string> unit_of(std::string_view path) {
  for (std::string_view folder : kAcyclicFolders) {
    if (!starts_with_folder(path, folder)) continue;
    std::size_t slash = path.find('/', folder.size() + 1);
    if (slash == std::string_view::npos) return std::string(folder);
    return std::string(path.substr(0, slash));
  }
  return std::nullopt;
}

struct Include {
  std::string target;  // relative to src/, "/"
  std::size_t line = 0;
};

// `#include "…"` or `#include <…>` at the start of a line, with any spaces around "#".
std::optional<std::string> include_name(const std::string& line) {
  std::size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string::npos || line[pos] != '#') return std::nullopt;
  pos = line.find_first_not_of(" \t", pos + 1);
  if (pos == std::string::npos || line.compare(pos, 7, "include") != 0) return std::nullopt;
  pos = line.find_first_not_of(" \t", pos + 7);
  if (pos == std::string::npos || (line[pos] != '"' && line[pos] != '<')) return std::nullopt;
  char close = line[pos] == '"' ? '"' : '>';
  std::size_t end = line.find(close, pos + 1);
  if (end == std::string::npos) return std::nullopt;
  return line.substr(pos + 1, end - pos - 1);
}

// Where an include lands inside src/: a path next to the including file when one exists there,
// otherwise the name itself when it begins with a layer's top folder. Headers of the system and
// of libraries land nowhere.
std::optional<std::string> resolve(const fs::path& src, const fs::path& file, const std::string& name) {
  std::error_code error;
  fs::path beside = (file.parent_path() / name).lexically_normal();
  if (fs::is_regular_file(beside, error)) {
    fs::path relative = beside.lexically_relative(src);
    if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  }
  std::string normal = fs::path(name).lexically_normal().generic_string();
  std::string_view top = std::string_view(normal).substr(0, normal.find('/'));
  for (const Layer& layer : kLayers) {
    if (std::string_view(layer.name).substr(0, layer.name.find('/')) == top) return normal;
  }
  return std::nullopt;
}

bool is_source(const fs::path& path) {
  std::string extension = path.extension().string();
  return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc";
}

struct Site {
  std::string file;
  std::size_t line;
  std::string target;
};

class Checker {
 public:
  explicit Checker(fs::path src) : src_(std::move(src)) {}

  int run() {
    std::error_code error;
    if (!fs::is_directory(src_, error)) {
      std::fprintf(stderr, "check-layers: %s is not a folder\n", src_.string().c_str());
      return 2;
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(src_, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (it->is_regular_file(error) && !it->is_symlink(error) && is_source(it->path())) files.push_back(it->path());
    }
    if (error) {
      std::fprintf(stderr, "check-layers: cannot read %s: %s\n", src_.string().c_str(), error.message().c_str());
      return 2;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      if (!check_file(file)) return 2;
    }
    check_circles();
    return violations_ == 0 ? 0 : 1;
  }

 private:
  bool check_file(const fs::path& file) {
    std::string relative = file.lexically_relative(src_).generic_string();
    const Layer* layer = layer_of(relative);
    if (!layer) {
      report(relative, 0, "the file lies in no layer (core, services, commands, platform/os, platform/shell, app)");
      return true;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
      std::fprintf(stderr, "check-layers: cannot read %s\n", file.string().c_str());
      return false;
    }
    std::optional<std::string> unit = unit_of(relative);
    std::string line;
    for (std::size_t number = 1; std::getline(stream, line); ++number) {
      std::optional<std::string> name = include_name(line);
      if (!name) continue;
      std::optional<std::string> target = resolve(src_, file, *name);
      if (!target) {
        if (const ForbiddenHeader* rule = forbidden_header(layer->name, *name)) {
          report(relative, number,
                 std::string(layer->name) + " may not include " + *name + ": " + std::string(layer->name) +
                     " links no " + std::string(rule->library));
        }
        continue;
      }
      const Layer* target_layer = layer_of(*target);
      if (!target_layer) {
        report(relative, number, "includes " + *target + ", which lies in no layer");
        continue;
      }
      if (target_layer != layer &&
          std::find(layer->below.begin(), layer->below.end(), target_layer->name) == layer->below.end()) {
        report(relative, number,
               std::string(layer->name) + " may not include " + *target + ": " + std::string(target_layer->name) +
                   " is not a layer below it");
      }
      std::optional<std::string> target_unit = unit_of(*target);
      if (unit && target_unit && *unit != *target_unit) {
        edges_[*unit].try_emplace(*target_unit, Site{relative, number, *target});
      }
    }
    return true;
  }

  // Depth first over the folder graph; every edge back to a folder on the current path closes a
  // circle, reported with one include of each step.
  void check_circles() {
    std::map<std::string, int> state;  // 1: on the path, 2: done
    std::vector<std::string> path;
    for (const auto& [unit, ignored] : edges_) visit(unit, state, path);
  }

  void visit(const std::string& unit, std::map<std::string, int>& state, std::vector<std::string>& path) {
    if (state[unit] != 0) return;
    state[unit] = 1;
    path.push_back(unit);
    auto found = edges_.find(unit);
    if (found != edges_.end()) {
      for (const auto& [next, site] : found->second) {
        if (state[next] == 1) {
          report_circle(std::vector<std::string>(std::find(path.begin(), path.end(), next), path.end()));
        } else {
          visit(next, state, path);
        }
      }
    }
    path.pop_back();
    state[unit] = 2;
  }

  void report_circle(const std::vector<std::string>& circle) {
    std::string names;
    for (const std::string& unit : circle) names += unit + " -> ";
    names += circle.front();
    for (std::size_t i = 0; i < circle.size(); ++i) {
      const Site& site = edges_.at(circle[i]).at(circle[(i + 1) % circle.size()]);
      report(site.file, site.line, "includes " + site.target + ", closing the include circle " + names);
    }
  }

  void report(const std::string& relative, std::size_t line, const std::string& text) {
    ++violations_;
    std::string where = (src_ / relative).generic_string();
    if (line > 0) where += ":" + std::to_string(line);
    std::fprintf(stderr, "%s: %s\n", where.c_str(), text.c_str());
  }

  fs::path src_;
  std::map<std::string, std::map<std::string, Site>> edges_;  // folder → folder it includes → first include
  std::size_t violations_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lanternfly-check-layers <src folder>\n");
    return 2;
  }
  return Checker(fs::path(argv[1]).lexically_normal()).run();
}
