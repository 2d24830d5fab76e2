// The scan record's JSON form: field order on writing, the strict reader, and the round trip.

#include "services/scanner/project_scan_result.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

// A valid record with every field filled, which the tests below change one way or another. The
// file count is the largest 32-bit value and the line total the largest 64-bit one, so a narrower
// type on either path would show up. The counts need not agree with the lists: the reader accepts
// this file count beside three source files.
ProjectScanResult sample_result() {
  ProjectScanResult result;
  result.project_name = "proj";
  result.source_path = "/work/proj/";
  result.source_hash = std::string(64, 'a');
  result.file_count = 4294967295u;
  result.total_lines = 18446744073709551615ull;
  result.languages = {{"Rust", 2, 30}, {"Markdown", 1, 0}};
  result.tech_stack = {"Rust"};
  result.core_modules = {"src"};
  result.entry_files = {"main.rs"};
  result.source_files = {"README.md", "main.rs", "src/lib.rs"};
  result.directory_tree = "proj\n  main.rs";
  result.dependency_summary = "核心模块: src";
  result.core_file_summaries = {{"main.rs", 20, "fn main() {}"}};
  result.scanned_at = "2026-01-02T03:04:05+00:00";
  result.source_files_total = 3;
  result.source_files_truncated = true;
  result.scan_warning = "warning";
  return result;
}

TEST(ProjectScanResultTest, WritesTheSeventeenKeysInOrder) {
  Json json = to_json(sample_result());
  std::vector<std::string> keys;
  // Iteration must follow the order in which keys were written. The expected list is not
  // alphabetical, so a JSON type that sorts its keys would fail here.
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"projectName", "sourcePath", "sourceHash", "fileCount", "totalLines",
                                            "languages", "techStack", "coreModules", "entryFiles", "sourceFiles",
                                            "directoryTree", "dependencySummary", "coreFileSummaries", "scannedAt",
                                            "sourceFilesTotal", "sourceFilesTruncated", "scanWarning"}));
  EXPECT_EQ(dump_compact(json["languages"][0]), R"({"language":"Rust","fileCount":2,"lineCount":30})");
  EXPECT_EQ(dump_compact(json["coreFileSummaries"][0]), R"({"path":"main.rs","lineCount":20,"preview":"fn main() {}"})");

  ProjectScanResult quiet = sample_result();
  // An absent warning is still written, as null, so the key stays in the record.
  quiet.scan_warning.reset();
  EXPECT_TRUE(to_json(quiet)["scanWarning"].is_null());
}

TEST(ProjectScanResultTest, ReadingTheWrittenTextGivesAnEqualRecord) {
  for (bool with_warning : {true, false}) {
    ProjectScanResult result = sample_result();
    if (!with_warning) result.scan_warning.reset();
    Json parsed;
    // Going through text matters for the line total: 18446744073709551615 is beyond what a double
    // holds exactly, so the parser must keep it as an unsigned integer for the records to match.
    ASSERT_TRUE(parse_json(dump_pretty(to_json(result)), parsed));
    Result<ProjectScanResult> read = read_project_scan_result(parsed);
    ASSERT_TRUE(read.ok()) << read.error().detail;
    EXPECT_EQ(*read, result);
  }
}

TEST(ProjectScanResultTest, OptionalKeysDefaultAndUnknownKeysAreIgnored) {
  Json json = to_json(sample_result());
  // These three keys may be missing, and the reader then gives 0, false and no warning. Other
  // keys, such as fileCount, are required, as the refusal cases show.
  json.erase("sourceFilesTotal");
  json.erase("sourceFilesTruncated");
  json.erase("scanWarning");
  json["somethingElse"] = Json::array();
  // Unknown keys are ignored inside nested records too, not just at the top level.
  json["languages"][0]["extra"] = true;
  Result<ProjectScanResult> read = read_project_scan_result(json);
  ASSERT_TRUE(read.ok()) << read.error().detail;
  EXPECT_EQ(read->source_files_total, 0u);
  EXPECT_FALSE(read->source_files_truncated);
  EXPECT_FALSE(read->scan_warning.has_value());

  // For the warning, null means the same as a missing key. That does not hold for
  // sourceFilesTotal, which may be missing but is refused when null.
  json["scanWarning"] = nullptr;
  read = read_project_scan_result(json);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->scan_warning.has_value());
}

// One way to spoil a valid record: change edits the JSON in place, and description is the full
// error text expected, not a fragment of it.
struct RefusalCase {
  const char* label;
  std::function<void(Json&)> change;
  const char* description;
};

TEST(ProjectScanResultTest, RefusesWhatBreaksTheRecord) {
  // Counts of files are limited to 32 bits and lines to 64, which is why the expected type differs
  // between messages. A key that may be missing is still checked when present. Two cases spoil the
  // second element of a list, so a reader that looked at the first element alone would fail them.
  const RefusalCase cases[] = {
      {"missing fileCount", [](Json& j) { j.erase("fileCount"); }, "missing field `fileCount`"},
      {"missing scannedAt", [](Json& j) { j.erase("scannedAt"); }, "missing field `scannedAt`"},
      {"negative count", [](Json& j) { j["fileCount"] = -1; }, "invalid value: integer `-1`, expected u32"},
      {"count past 32 bits", [](Json& j) { j["fileCount"] = 4294967296ull; },
       "invalid value: integer `4294967296`, expected u32"},
      {"fractional lines", [](Json& j) { j["totalLines"] = 1.5; }, "invalid type: floating point `1.5`, expected u64"},
      {"negative lines", [](Json& j) { j["totalLines"] = -3; }, "invalid value: integer `-3`, expected u64"},
      {"text as number", [](Json& j) { j["sourceFilesTotal"] = "3"; }, "invalid type: string \"3\", expected u32"},
      {"null total", [](Json& j) { j["sourceFilesTotal"] = nullptr; }, "invalid type: null, expected u32"},
      {"number as text", [](Json& j) { j["sourceHash"] = 5; }, "invalid type: integer `5`, expected a string"},
      {"boolean as text", [](Json& j) { j["sourceFilesTruncated"] = "yes"; },
       "invalid type: string \"yes\", expected a boolean"},
      {"warning not text", [](Json& j) { j["scanWarning"] = 1; }, "invalid type: integer `1`, expected a string"},
      {"list not a list", [](Json& j) { j["techStack"] = "Rust"; },
       "invalid type: string \"Rust\", expected a sequence"},
      {"list item not text", [](Json& j) { j["sourceFiles"][1] = 2; }, "invalid type: integer `2`, expected a string"},
      {"language not an object", [](Json& j) { j["languages"][0] = "Rust"; },
       "invalid type: string \"Rust\", expected struct LanguageStat"},
      {"language without lines", [](Json& j) { j["languages"][1].erase("lineCount"); }, "missing field `lineCount`"},
      {"summary not an object", [](Json& j) { j["coreFileSummaries"][0] = Json::array(); },
       "invalid type: sequence, expected struct FileSummary"},
      {"summary without preview", [](Json& j) { j["coreFileSummaries"][0].erase("preview"); },
       "missing field `preview`"},
  };
  for (const RefusalCase& item : cases) {
    // Each case starts from a fresh record, so one change can't hide behind the error of an
    // earlier one.
    Json json = to_json(sample_result());
    item.change(json);
    Result<ProjectScanResult> read = read_project_scan_result(json);
    ASSERT_FALSE(read.ok()) << item.label;
    // The text must match exactly. Reading starts from parsed JSON, and the message carries no
    // line or column.
    EXPECT_EQ(read.error().detail, item.description) << item.label;
  }
  // The outermost value is checked like the nested records: an array is refused with the name of
  // the struct that was expected.
  Result<ProjectScanResult> not_object = read_project_scan_result(Json::array());
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error().detail, "invalid type: sequence, expected struct ProjectScanResult");
}

}  // namespace
}  // namespace lf
