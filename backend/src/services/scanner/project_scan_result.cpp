/*
 * Turns a scan result and its two nested record types into JSON and back. The writers build an
 * object key by key, and the result writer sends its languages and core file summaries through the
 * writers of those records. The readers follow the same layout in reverse: each wraps the value in
 * a field reader that carries the record's name, fills a local record field by field, and returns
 * at the first failure, so a half-filled record never reaches the caller. Writer and reader share
 * nothing but the key spellings, so a key must be changed in both.
 */
#include "services/scanner/project_scan_result.h"

#include "core/json_read.h"

namespace lf {

Json to_json(const LanguageStat& stat) {
  Json json = Json::object();
  json["language"] = stat.language;
  json["fileCount"] = stat.file_count;
  json["lineCount"] = stat.line_count;
  return json;
}

Json to_json(const FileSummary& summary) {
  Json json = Json::object();
  json["path"] = summary.path;
  json["lineCount"] = summary.line_count;
  json["preview"] = summary.preview;
  return json;
}

namespace {

// Overload resolution on the record type picks the matching to_json. Starting from an explicit
// array makes an empty vector come out as [] rather than null.
template <typename Record>
Json array_of(const std::vector<Record>& records) {
  Json array = Json::array();
  for (const Record& record : records) array.push_back(to_json(record));
  return array;
}

}  // namespace

Json to_json(const ProjectScanResult& result) {
  Json json = Json::object();
  json["projectName"] = result.project_name;
  json["sourcePath"] = result.source_path;
  json["sourceHash"] = result.source_hash;
  json["fileCount"] = result.file_count;
  json["totalLines"] = result.total_lines;
  json["languages"] = array_of(result.languages);
  json["techStack"] = result.tech_stack;
  json["coreModules"] = result.core_modules;
  json["entryFiles"] = result.entry_files;
  json["sourceFiles"] = result.source_files;
  json["directoryTree"] = result.directory_tree;
  json["dependencySummary"] = result.dependency_summary;
  json["coreFileSummaries"] = array_of(result.core_file_summaries);
  json["scannedAt"] = result.scanned_at;
  json["sourceFilesTotal"] = result.source_files_total;
  json["sourceFilesTruncated"] = result.source_files_truncated;
  // The key is written even without a warning, with null as its value, so the written object has
  // the same set of keys for every result.
  json["scanWarning"] = result.scan_warning ? Json(*result.scan_warning) : Json(nullptr);
  return json;
}

Result<LanguageStat> read_language_stat(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "LanguageStat"));
  LanguageStat stat;
  TRY(fields.text("language", stat.language));
  TRY(fields.u32("fileCount", stat.file_count));
  TRY(fields.u64("lineCount", stat.line_count));
  return stat;
}

Result<FileSummary> read_file_summary(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "FileSummary"));
  FileSummary summary;
  TRY(fields.text("path", summary.path));
  TRY(fields.u64("lineCount", summary.line_count));
  TRY(fields.text("preview", summary.preview));
  return summary;
}

Result<ProjectScanResult> read_project_scan_result(const Json& value) {
  TRY_ASSIGN(JsonFields fields, JsonFields::of(value, "ProjectScanResult"));
  ProjectScanResult result;
  TRY(fields.text("projectName", result.project_name));
  TRY(fields.text("sourcePath", result.source_path));
  TRY(fields.text("sourceHash", result.source_hash));
  TRY(fields.u32("fileCount", result.file_count));
  TRY(fields.u64("totalLines", result.total_lines));
  // The list reader is given the function for a single element, so each entry goes through the
  // same field reads as a standalone record.
  TRY(fields.list("languages", result.languages, &read_language_stat));
  TRY(fields.text_list("techStack", result.tech_stack));
  TRY(fields.text_list("coreModules", result.core_modules));
  TRY(fields.text_list("entryFiles", result.entry_files));
  TRY(fields.text_list("sourceFiles", result.source_files));
  TRY(fields.text("directoryTree", result.directory_tree));
  TRY(fields.text("dependencySummary", result.dependency_summary));
  TRY(fields.list("coreFileSummaries", result.core_file_summaries, &read_file_summary));
  TRY(fields.text("scannedAt", result.scanned_at));
  // From here on the optional readers are used, unlike the required ones above.
  TRY(fields.optional_u32("sourceFilesTotal", result.source_files_total));
  TRY(fields.optional_boolean("sourceFilesTruncated", result.source_files_truncated));
  TRY(fields.optional_text("scanWarning", result.scan_warning));
  return result;
}

}  // namespace lf
