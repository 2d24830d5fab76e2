#pragma once

// The descriptive parts of a scan: the technology stack found from marker files at the root, a
// short dependency summary, an indented directory tree, and previews of the most important
// source files. Nothing here fails: whatever cannot be read is left out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/scanner/project_scan_result.h"
#include "services/source/ignore_rules.h"

namespace lf {

// A source file the scanner kept for a summary, with its full text.
struct SummaryCandidate {
  std::string path;  // relative, "/"-separated
  std::uint64_t line_count = 0;
  std::string text;
};

// Technology labels ("Node.js", "React", "Rust", "CMake", …), ascending and distinct.
std::vector<std::string> detect_tech_stack(const std::filesystem::path& root);

// Up to 12 dependency names from package.json, Cargo.toml, go.mod and requirements.txt, in that order.
std::vector<std::string> dependency_names(const std::filesystem::path& root);

// The dependency names, core modules, entry files and the first five languages, one per line.
std::string dependency_summary(const std::filesystem::path& root, const std::vector<LanguageStat>& languages,
                               const std::vector<std::string>& core_modules,
                               const std::vector<std::string>& entry_files);

// The root's name, then its entries to depth 3, two spaces of indentation per level.
std::string directory_tree(const std::filesystem::path& root, const IgnoreNameSet& names);

// Entry files among the candidates first, then other candidates up to eight summaries in all
// (never a path containing "test", "spec" or ".d.ts"), each with its preview.
std::vector<FileSummary> core_file_summaries(const std::vector<SummaryCandidate>& candidates,
                                             const std::vector<std::string>& entry_files);

// About 36 lines of a file, starting at its first declaration when the file is long, past the
// header comments and imports, with a note of how many lines were left out.
std::string file_preview(std::string_view text);

// The final component of a folder path as text ("proj" for "/a/proj/"); none for "/", "." and
// "..", or when it is not valid UTF-8.
std::optional<std::string> folder_name_text(const std::filesystem::path& folder);

}  // namespace lf
