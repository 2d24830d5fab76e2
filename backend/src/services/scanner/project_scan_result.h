#pragma once

// The description of a scanned project that the front end keeps and hands back unchanged (the
// project map is built from it), with its JSON form in both directions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

struct LanguageStat {
  std::string language;        // display language name ("TypeScript", "C/C++ Header", …)
  std::uint32_t file_count = 0;
  std::uint64_t line_count = 0;  // 0 for Markdown and JSON, whose files are counted but not their lines
  bool operator==(const LanguageStat&) const = default;
};

struct FileSummary {
  std::string path;  // relative, "/"-separated
  std::uint64_t line_count = 0;
  std::string preview;
  bool operator==(const FileSummary&) const = default;
};

struct ProjectScanResult {
  std::string project_name;
  std::string source_path;  // exactly as the caller sent it
  std::string source_hash;  // 64 lower-case hex digits
  std::uint32_t file_count = 0;
  std::uint64_t total_lines = 0;
  std::vector<LanguageStat> languages;  // highest line count first
  std::vector<std::string> tech_stack;
  std::vector<std::string> core_modules;
  std::vector<std::string> entry_files;
  std::vector<std::string> source_files;  // ascending, at most 25000
  std::string directory_tree;
  std::string dependency_summary;
  std::vector<FileSummary> core_file_summaries;
  std::string scanned_at;
  std::uint32_t source_files_total = 0;
  bool source_files_truncated = false;
  std::optional<std::string> scan_warning;
  bool operator==(const ProjectScanResult&) const = default;
};

// Objects with exactly the record's keys in field order; `scanWarning` is null when there is none.
Json to_json(const LanguageStat& stat);
Json to_json(const FileSummary& summary);
Json to_json(const ProjectScanResult& result);

// Strict readers: every key is required except `sourceFilesTotal` (0), `sourceFilesTruncated`
// (false) and `scanWarning` (absent or null: none); types must match, unsigned fields must fit
// their width; unknown keys are ignored. Failures name the first problem.
Result<LanguageStat> read_language_stat(const Json& value);
Result<FileSummary> read_file_summary(const Json& value);
Result<ProjectScanResult> read_project_scan_result(const Json& value);

}  // namespace lf
