/*
 * Derives the descriptive parts of a scan result from a project root: technology labels, a
 * dependency and language summary, an indented folder tree, and previews of chosen files. Labels,
 * dependency names and the tree are read from disk here, while the previews work on file text that
 * the caller already holds. The dependency summary and the file summaries also take the entry
 * files as input, so those must be settled first. Problems with a file or folder shorten the
 * output instead of failing the scan, and lists are sorted or kept in a fixed order so that the
 * same tree gives the same text.
 */
#include "services/scanner/scan_descriptions.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_set>

#include "core/fs.h"
#include "core/json.h"
#include "core/text.h"
#include "services/source/source_paths.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// Shared by all manifests together, not a limit for each one.
constexpr std::size_t kMostDependencies = 12;
constexpr std::size_t kMostSummaryLanguages = 5;
// Depth 1 is the root's own children, so src/a/b is listed but nothing inside b is.
constexpr std::size_t kTreeDepth = 3;
constexpr std::size_t kMostSummaries = 8;
constexpr std::size_t kPreviewLines = 36;
constexpr std::size_t kPreviewSearchLines = 80;

// A marker or manifest file at the root as UTF-8 text. Only a regular file inside the tree is
// read, so a pipe cannot stall the scan and a link cannot read a file elsewhere.
std::optional<std::string> read_root_text(const fs::path& root, const char* name) {
  fs::path path = root / name;
  if (!lies_inside_after_links(path, root)) return std::nullopt;
  Result<std::string> bytes = read_file_bytes(path);
  // Unreadable bytes and invalid UTF-8 look the same to callers as a file that is not there.
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

bool exists(const fs::path& root, const char* name) { return status_readable(root / name); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The white-space separated words of a line (Unicode white space).
std::vector<std::string_view> words(std::string_view line) {
  // The words are views into the line, so they must not outlive the text it points to. For "a  b"
  // the first space closes "a", the second finds no open word and adds nothing, and "b" is added
  // after the loop because no white space follows it.
  std::vector<std::string_view> found;
  std::size_t pos = 0;
  std::size_t word_start = std::string_view::npos;
  while (pos < line.size()) {
    std::size_t at = pos;
    char32_t code_point = next_code_point(line, pos);
    if (is_unicode_white_space(code_point)) {
      if (word_start != std::string_view::npos) found.push_back(line.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) found.push_back(line.substr(word_start));
  return found;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) next_code_point(text, pos);
  return count;
}

// Collects distinct names up to the limit.
class NameList {
 public:
  bool full() const { return names_.size() >= kMostDependencies; }
  void add(std::string_view name) {
    // Checking the limit here lets the manifest readers keep calling add without counting: once
    // twelve names are held, further ones are dropped.
    if (full() || name.empty()) return;
    if (std::find(names_.begin(), names_.end(), name) != names_.end()) return;
    names_.emplace_back(name);
  }
  std::vector<std::string> take() { return std::move(names_); }

 private:
  std::vector<std::string> names_;
};

// Takes only the keys of the top-level "dependencies" object; versions and other sections are not
// looked at. Text that does not parse, or a value that is not an object, adds nothing.
void package_json_names(const fs::path& root, NameList& names) {
  std::optional<std::string> text = read_root_text(root, "package.json");
  Json package;
  if (!text || !parse_json(*text, package) || !package.is_object()) return;
  auto dependencies = package.find("dependencies");
  if (dependencies == package.end() || !dependencies->is_object()) return;
  std::vector<std::string> keys;
  for (auto it = dependencies->begin(); it != dependencies->end(); ++it) keys.push_back(it.key());
  // Sorted before adding, because the limit may cut the list and the order decides which names
  // survive.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) names.add(key);
}

// Scans lines instead of parsing TOML. Under [dependencies], the line serde = "1" gives the name
// serde.
void cargo_toml_names(const fs::path& root, NameList& names) {
  std::optional<std::string> text = read_root_text(root, "Cargo.toml");
  if (!text) return;
  bool in_dependencies = false;
  for (std::string_view raw : split_lines(*text)) {
    std::string_view line = trim(raw);
    if (line.starts_with("[")) {
      // The header must match exactly, so any other one, [dev-dependencies] or
      // [dependencies.tokio] for instance, switches collecting off until the next match.
      in_dependencies = line == "[dependencies]" || line == "[workspace.dependencies]";
      continue;
    }
    if (!in_dependencies || line.empty() || line.starts_with("#")) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    names.add(trim(line.substr(0, equals)));
  }
}

void go_mod_names(const fs::path& root, NameList& names) {
  std::optional<std::string> text = read_root_text(root, "go.mod");
  if (!text) return;
  for (std::string_view raw : split_lines(*text)) {
    std::string_view line = trim(raw);
    // Loses no match: the prefixes tested below are 8, 11 and 11 characters long.
    if (code_point_count(line) < 8) continue;
    // A single-line "require example.org/m v1.0.0" gives its second word. "require (" only opens a
    // block, whose lines are then recognised one by one by their host prefix in the other branch.
    if (line.starts_with("require ") && !contains(line, "(")) {
      std::vector<std::string_view> parts = words(line);
      if (parts.size() > 1) names.add(parts[1]);
    } else if (line.starts_with("github.com/") || line.starts_with("golang.org/")) {
      names.add(words(line).front());
    }
  }
}

void requirements_txt_names(const fs::path& root, NameList& names) {
  std::optional<std::string> text = read_root_text(root, "requirements.txt");
  if (!text) return;
  for (std::string_view raw : split_lines(*text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("#")) continue;
    // Cuts at the first version or marker character, so "flask>=2.0" gives "flask". Without one,
    // find_first_of returns npos and substr keeps the whole line.
    names.add(trim(line.substr(0, line.find_first_of(";<=>~"))));
  }
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

// Appends the children of one folder and recurses into each subfolder straight after its name,
// giving a depth-first listing. The vector of relative parts is shared by the whole recursion and
// must hold the path of the current folder on entry and on return, so every push is paired with a
// pop.
void directory_tree_lines(const fs::path& root, const IgnoreNameSet& names, const fs::path& folder,
                          std::vector<fs::path>& relative_parts, std::size_t depth, std::vector<std::string>& lines) {
  // Also ends the recursion when a link inside the tree points back to one of its own parent
  // folders.
  if (depth > kTreeDepth) return;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  // The folder's own name was already added by the caller, so an unreadable folder shows up
  // without children.
  if (error) return;
  std::vector<std::string> children;
  for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string name = it->path().filename().native();
    if (!is_valid_utf8(name)) continue;
    relative_parts.emplace_back(name);
    bool ignored = is_ignored_relative(relative_parts, names);
    relative_parts.pop_back();
    if (!ignored) children.push_back(std::move(name));
  }
  // The directory iterator gives entries in no specified order.
  std::sort(children.begin(), children.end());
  // Two spaces per level: the root's children get 2 and the deepest level gets 6, while the root
  // name itself has none.
  const std::string indent(2 * depth, ' ');
  for (const std::string& name : children) {
    lines.push_back(indent + name);
    fs::path path = folder / name;
    // Looks at the entry itself without following a link, which is what lets the link case below
    // be told apart.
    fs::file_status own = fs::symlink_status(path, error);
    if (error) continue;
    bool enter = fs::is_directory(own);
    if (fs::is_symlink(own)) {
      // A linked folder is shown and entered only while it stays inside the tree: the tree goes to
      // the language model, and the names of folders elsewhere on the disk are not ours to send.
      enter = fs::is_directory(fs::status(path, error)) && !error && lies_inside_after_links(path, root);
    }
    if (!enter) continue;
    relative_parts.emplace_back(name);
    directory_tree_lines(root, names, path, relative_parts, depth + 1, lines);
    relative_parts.pop_back();
  }
}

bool starts_with_any(std::string_view line, const auto& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [line](std::string_view prefix) { return line.starts_with(prefix); });
}

// The line a long file's preview starts at: its first declaration among the first 80 lines, else
// its first code line, else its first line.
std::size_t preview_start(const std::vector<std::string_view>& lines) {
  // Compared with the lower-cased line, so these must stay in lower case. The imports below are
  // compared with the line as written.
  static constexpr std::array<std::string_view, 16> declarations = {
      "pub struct ", "struct ", "pub enum ", "enum ", "pub class ", "class ", "export class ", "export interface ",
      "interface ", "export type ", "type ", "export default ", "pub fn ", "fn ", "def ", "func ",
  };
  static constexpr std::array<std::string_view, 7> imports = {
      "import ", "from ", "export * from ", "use ", "package ", "require(", "using ",
  };
  bool in_comment = false;
  std::optional<std::size_t> first_code;
  for (std::size_t number = 0; number < std::min(lines.size(), kPreviewSearchLines); ++number) {
    std::string_view line = trim(lines[number]);
    if (in_comment || line.starts_with("/*")) {
      in_comment = !contains(line, "*/");
      continue;
    }
    if (line.empty() || line.starts_with("//")) continue;
    // Skips the inner lines of block comments, script comments and preprocessor lines such as
    // #include, but lets #define count as code.
    if (line.starts_with("*") || (line.starts_with("#") && !line.starts_with("#define"))) continue;
    if (starts_with_any(to_lower_unicode(line), declarations)) return number;
    if (starts_with_any(line, imports)) continue;
    // Only remembered, not returned, because a declaration further down wins: with plain code at
    // index 5 and "struct A" at index 20, the result is 20.
    if (!first_code) first_code = number;
  }
  return first_code.value_or(0);
}

}  // namespace

// Gives nothing for a path without a usable last component, such as "/" or one ending in "..", and
// leaves the fallback name to the caller.
std::optional<std::string> folder_name_text(const fs::path& folder) {
  std::vector<fs::path> parts = path_parts(folder);
  if (parts.empty()) return std::nullopt;
  const std::string& name = parts.back().native();
  if (name == "/" || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::vector<std::string> detect_tech_stack(const fs::path& root) {
  std::vector<std::string> labels;
  if (exists(root, "package.json")) {
    labels.emplace_back("Node.js");
    // The label above needs only the file's presence; the ones below need its text. They search
    // for the quoted name anywhere in it, so "react-dom" alone does not count as "react".
    if (std::optional<std::string> package = read_root_text(root, "package.json")) {
      if (contains(*package, "\"react\"")) labels.emplace_back("React");
      if (contains(*package, "\"vue\"")) labels.emplace_back("Vue");
      if (contains(*package, "\"typescript\"")) labels.emplace_back("TypeScript");
      if (contains(*package, "\"@tauri-apps/api\"")) labels.emplace_back("Tauri");
    }
  }
  struct Marker {
    std::vector<const char*> any_of;  // the first that exists decides
    const char* label;
  };
  static const std::vector<Marker> markers = {
      {{"tsconfig.json"}, "TypeScript"},
      {{"Cargo.toml"}, "Rust"},
      {{"go.mod"}, "Go"},
      {{"pyproject.toml", "requirements.txt"}, "Python"},
      {{"pom.xml"}, "Maven"},
      {{"build.gradle", "build.gradle.kts"}, "Gradle"},
      {{"pubspec.yaml"}, "Dart"},
      {{"Gemfile"}, "Ruby"},
      {{"composer.json"}, "PHP"},
      {{"Package.swift", "Podfile"}, "Swift"},
      {{"CMakeLists.txt"}, "CMake"},
  };
  for (const Marker& marker : markers) {
    if (std::any_of(marker.any_of.begin(), marker.any_of.end(), [&](const char* name) { return exists(root, name); })) {
      labels.emplace_back(marker.label);
    }
  }
  std::error_code error;
  fs::directory_iterator listing(root, error);
  // Looks at the root's direct entries only. Names are lower-cased first, so App.SLN matches, and
  // one match is enough.
  for (auto it = listing; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = to_lower_unicode(path_to_text(it->path().filename()));
    if (name.ends_with(".sln") || name.ends_with(".csproj")) {
      labels.emplace_back("C#");
      break;
    }
  }
  if (exists(root, "Makefile")) labels.emplace_back("Make");
  if (status_readable(root / "src" / "device")) labels.emplace_back("CUDA");
  if (std::optional<std::string> readme = read_root_text(root, "README.md")) {
    if (contains(to_lower_unicode(*readme), "nccl")) labels.emplace_back("NCCL");
  }
  std::sort(labels.begin(), labels.end());
  // The same label can come from two places, as TypeScript does from package.json and
  // tsconfig.json. unique removes only neighbouring duplicates, so the sort has to come first.
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  return labels;
}

std::vector<std::string> dependency_names(const fs::path& root) {
  NameList names;
  using Source = void (*)(const fs::path&, NameList&);
  // The order is a priority: twelve names from package.json leave no room for the other manifests,
  // which are then not even read.
  for (Source source : {&package_json_names, &cargo_toml_names, &go_mod_names, &requirements_txt_names}) {
    if (names.full()) break;
    source(root, names);
  }
  return names.take();
}

// Expects the languages with the most important first, since only the first five are printed. The
// dependency line is left out when there are no names, whereas empty modules or entry files are
// written as "无".
std::string dependency_summary(const fs::path& root, const std::vector<LanguageStat>& languages,
                               const std::vector<std::string>& core_modules,
                               const std::vector<std::string>& entry_files) {
  std::vector<std::string> lines;
  std::vector<std::string> dependencies = dependency_names(root);
  if (!dependencies.empty()) lines.push_back("核心第三方依赖: " + join(dependencies, ", "));
  lines.push_back("核心模块: " + (core_modules.empty() ? std::string("无") : join(core_modules, ", ")));
  lines.push_back("入口文件: " + (entry_files.empty() ? std::string("无") : join(entry_files, ", ")));
  lines.emplace_back("语言分布:");
  for (std::size_t i = 0; i < std::min(languages.size(), kMostSummaryLanguages); ++i) {
    const LanguageStat& stat = languages[i];
    lines.push_back("- " + stat.language + ": " + std::to_string(stat.file_count) + " 文件, " +
                    std::to_string(stat.line_count) + " 行");
  }
  return join(lines, "\n");
}

std::string directory_tree(const fs::path& root, const IgnoreNameSet& names) {
  std::vector<std::string> lines = {folder_name_text(root).value_or("project")};
  std::vector<fs::path> relative_parts;
  directory_tree_lines(root, names, root, relative_parts, 1, lines);
  return join(lines, "\n");
}

std::vector<FileSummary> core_file_summaries(const std::vector<SummaryCandidate>& candidates,
                                             const std::vector<std::string>& entry_files) {
  // Holds views into entry_files, just as the chosen list holds pointers into candidates, so
  // neither vector may change while this runs.
  std::unordered_set<std::string_view> entries(entry_files.begin(), entry_files.end());
  std::vector<const SummaryCandidate*> chosen;
  for (const SummaryCandidate& candidate : candidates) {
    // Entry files come first and skip both the limit and the path filter below, but only those
    // that are also candidates can be chosen, because only candidates carry text. The limit of
    // eight governs just the filling up that follows.
    if (entries.count(candidate.path)) chosen.push_back(&candidate);
  }
  for (const SummaryCandidate& candidate : candidates) {
    if (chosen.size() >= kMostSummaries) break;
    // Compares addresses, which identifies a candidate because the pointers all refer to the same
    // vector.
    if (std::find(chosen.begin(), chosen.end(), &candidate) != chosen.end()) continue;
    const std::string& path = candidate.path;
    // Matches anywhere in the path, folder names included.
    if (contains(path, "test") || contains(path, "spec") || contains(path, ".d.ts")) continue;
    chosen.push_back(&candidate);
  }
  std::vector<FileSummary> summaries;
  summaries.reserve(chosen.size());
  for (const SummaryCandidate* candidate : chosen) {
    summaries.push_back({candidate->path, candidate->line_count, file_preview(candidate->text)});
  }
  return summaries;
}

std::string file_preview(std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  std::size_t start = 0;
  std::size_t end = lines.size();
  if (lines.size() > kPreviewLines) {
    start = preview_start(lines);
    end = std::min(lines.size(), start + kPreviewLines);
  }
  std::string preview;
  if (start > 0) preview = "// ... (已略去前 " + std::to_string(start) + " 行头部注释/依赖引用)";
  for (std::size_t i = start; i < end; ++i) {
    // The first shown line needs a break only after the note. The second test keeps the break when
    // that first line is empty and the preview is therefore still empty.
    if (!preview.empty() || i > start) preview += '\n';
    preview += lines[i];
  }
  return preview;
}

}  // namespace lf
