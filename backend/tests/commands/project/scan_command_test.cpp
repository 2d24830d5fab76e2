// scan_project_command as the page and the command-line tool call it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Sets access and modification time to whole seconds, with no nanoseconds. A failed ASSERT returns
// only from this helper, not from the test that called it.
void set_modified(const fs::path& path, std::int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

Json source(const fs::path& path) {
  Json args = Json::object();
  args["sourcePath"] = path.string();
  return args;
}

// Runs the tool as a separate process, with a temporary folder as its home and data folder, so it
// does not touch the user's own. The whole standard output must parse as JSON, so the tool may
// print nothing else there.
Json invoke_scan(const fs::path& path) {
  testing::TempDir home;
  ProcessOutput output = testing::run_invoke({"scan_project_command", dump_compact(source(path))},
                                             {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home.path().string()}});
  EXPECT_EQ(output.exit_code, 0) << output.stdout_text << output.stderr_text;
  Json result;
  EXPECT_TRUE(parse_json(output.stdout_text, result)) << output.stdout_text;
  return result;
}

TEST(ScanCommandTest, TheToolScansAnEmptyFolder) {
  testing::TempDir parent;
  fs::create_directory(parent / "proj");
  Json result = invoke_scan(parent / "proj");
  EXPECT_EQ(result["projectName"], "proj");
  EXPECT_EQ(result["fileCount"], 0);
  EXPECT_EQ(result["totalLines"], 0);
  EXPECT_EQ(result["sourceHash"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(result["directoryTree"], "proj");
  EXPECT_EQ(result["dependencySummary"], "核心模块: 无\n入口文件: 无\n语言分布:");
  EXPECT_TRUE(result["scanWarning"].is_null());
  // The count includes fields whose value is null, such as scanWarning: they are sent, not left
  // out.
  EXPECT_EQ(result.size(), 17u);
}

TEST(ScanCommandTest, TheSourceHashCoversPathsSizesAndModificationSeconds) {
  testing::TempDir root;
  testing::write_text(root / "README.md", "");
  testing::write_text(root / "a.c", "x\n");
  // Fixed times make the hash repeatable. The temporary folder has a different path on each run,
  // so the expected value also relies on the root's own path staying out of the hash.
  set_modified(root / "README.md", 1700000000);
  set_modified(root / "a.c", 1700000000);
  Json result = invoke_scan(root.path());
  EXPECT_EQ(result["sourceHash"], "72728c3a163e56583de269295a10528efe1cc88a945526da27a827558686a2c2");
  EXPECT_EQ(result["fileCount"], 2);
  EXPECT_EQ(result["totalLines"], 1);  // README.md is counted, its lines are not
}

TEST(ScanCommandTest, ExcludedPathsAreOptional) {
  testing::TempDir root;
  testing::write_text(root / "src/a.ts", "a\n");
  testing::write_text(root / "gen/b.ts", "b\n");
  testing::CommandHarness harness;

  Json absent = harness.ok("scan_project_command", source(root.path()));
  Json with_null = source(root.path());
  with_null["excludedPaths"] = nullptr;
  EXPECT_EQ(harness.ok("scan_project_command", with_null)["sourceFiles"], absent["sourceFiles"]);
  // The list is sorted by path: "gen" comes first although "src" was written first.
  EXPECT_EQ(absent["sourceFiles"], Json::array({"gen/b.ts", "src/a.ts"}));

  Json excluded = source(root.path());
  // The spaces, the leading "./" and the trailing slash are all dropped, which leaves "gen".
  excluded["excludedPaths"] = Json::array({" ./gen/ "});
  EXPECT_EQ(harness.ok("scan_project_command", excluded)["sourceFiles"], Json::array({"src/a.ts"}));
}

TEST(ScanCommandTest, AMissingFolderIsRefused) {
  testing::TempDir root;
  testing::CommandHarness harness;
  fs::path missing = root / "missing";
  EXPECT_EQ(harness.error("scan_project_command", source(missing)), "Not a directory: " + missing.string());
}

TEST(ScanCommandTest, KeepsTwentyFiveThousandPaths) {
  testing::TempDir root;
  // Each stream is a temporary that creates an empty file and closes it at once, so the loop does
  // not pile up open files.
  for (int i = 0; i < 25000; ++i) std::ofstream(root / ("f" + std::to_string(i) + ".txt"));
  testing::CommandHarness harness;
  Json full = harness.ok("scan_project_command", source(root.path()));
  // Exactly at the limit nothing is cut and no warning is given.
  EXPECT_EQ(full["sourceFiles"].size(), 25000u);
  EXPECT_EQ(full["sourceFilesTruncated"], false);
  EXPECT_TRUE(full["scanWarning"].is_null());

  std::ofstream(root / "one-more.txt");
  Json cut = harness.ok("scan_project_command", source(root.path()));
  // One file more crosses the limit. Both totals still count every file; only the list of paths
  // stays at 25000.
  EXPECT_EQ(cut["fileCount"], 25001);
  EXPECT_EQ(cut["sourceFilesTotal"], 25001);
  EXPECT_EQ(cut["sourceFiles"].size(), 25000u);
  EXPECT_EQ(cut["sourceFilesTruncated"], true);
  EXPECT_EQ(cut["scanWarning"], "已索引 25001 个文件，前端仅加载前 25000 条路径列表；keyFiles 校验仍走磁盘。");
  // The order is that of text, not of numbers: "f10.txt" comes before "f2.txt".
  EXPECT_TRUE(std::is_sorted(cut["sourceFiles"].begin(), cut["sourceFiles"].end()));
}

}  // namespace
}  // namespace lf
