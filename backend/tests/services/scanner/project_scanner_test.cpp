// The project scanner on small trees: the whole record of a fixture, the walk order behind the
// source hash, the file limits, entries that must not be opened, and independence from the
// number of counting threads.

#include "services/scanner/project_scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "core/hash.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

constexpr std::int64_t kModified = 1700000000;

void set_modified(const fs::path& path, std::int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void write_file(const fs::path& path, std::string_view text) {
  testing::write_text(path, text);
  set_modified(path, kModified);
}

// The source hash of files met in this order, each with its size and the fixed modification time.
std::string expected_hash(const std::vector<std::pair<std::string, std::uint64_t>>& files) {
  Sha256 hash;
  auto feed = [&hash](std::uint64_t value) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    hash.update(bytes);
  };
  for (const auto& [path, size] : files) {
    hash.update(path);
    feed(size);
    feed(static_cast<std::uint64_t>(kModified));
  }
  return hash.hex_digest();
}

Json without_time(ProjectScanResult result) {
  result.scanned_at = "<time>";
  return to_json(result);
}

const char* kFixtureRecord = R"json({
  "projectName": "proj",
  "sourcePath": "<root>",
  "sourceHash": "<hash>",
  "fileCount": 12,
  "totalLines": 9,
  "languages": [
    {
      "language": "TypeScript",
      "fileCount": 2,
      "lineCount": 4
    },
    {
      "language": "C/C++ Header",
      "fileCount": 1,
      "lineCount": 2
    },
    {
      "language": "Python",
      "fileCount": 2,
      "lineCount": 2
    },
    {
      "language": "C",
      "fileCount": 1,
      "lineCount": 1
    },
    {
      "language": "JSON",
      "fileCount": 1,
      "lineCount": 0
    },
    {
      "language": "Markdown",
      "fileCount": 5,
      "lineCount": 0
    }
  ],
  "techStack": [
    "Node.js"
  ],
  "coreModules": [
    "a",
    "src"
  ],
  "entryFiles": [
    "src/main.ts"
  ],
  "sourceFiles": [
    "README.md",
    "a.c",
    "a/x.py",
    "a/y.py",
    "a/z.md",
    "docs/one.md",
    "docs/three.md",
    "docs/two.md",
    "package.json",
    "src/app.test.ts",
    "src/main.ts",
    "src/util.h"
  ],
  "directoryTree": "proj\n  Dockerfile\n  README.md\n  a\n    x.py\n    y.py\n    z.md\n  a.c\n  docs\n    one.md\n    three.md\n    two.md\n  logo.png\n  package.json\n  src\n    app.test.ts\n    main.ts\n    util.h\n  styles.css",
  "dependencySummary": "核心第三方依赖: left-pad\n核心模块: a, src\n入口文件: src/main.ts\n语言分布:\n- TypeScript: 2 文件, 4 行\n- C/C++ Header: 1 文件, 2 行\n- Python: 2 文件, 2 行\n- C: 1 文件, 1 行\n- JSON: 1 文件, 0 行",
  "coreFileSummaries": [
    {
      "path": "src/main.ts",
      "lineCount": 1,
      "preview": "export function main() {}"
    },
    {
      "path": "a/x.py",
      "lineCount": 2,
      "preview": "print(1)\nprint(2)"
    },
    {
      "path": "src/util.h",
      "lineCount": 2,
      "preview": "int f();\nint g();"
    },
    {
      "path": "a.c",
      "lineCount": 1,
      "preview": "x"
    },
    {
      "path": "a/y.py",
      "lineCount": 0,
      "preview": ""
    }
  ],
  "scannedAt": "<time>",
  "sourceFilesTotal": 12,
  "sourceFilesTruncated": false,
  "scanWarning": null
})json";

TEST(ProjectScannerTest, DescribesTheFixtureTree) {
  testing::TempDir parent;
  fs::path root = parent / "proj";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.c", "x\n"},
      {"a/x.py", "print(1)\nprint(2)"},
      {"a/y.py", ""},
      {"a/z.md", "# z\n"},
      {"README.md", ""},
      {"package.json", R"({"dependencies":{"left-pad":"1"}})"},
      {"src/main.ts", "export function main() {}\n"},
      {"src/app.test.ts", "test\ntest\ntest\n"},
      {"src/util.h", "int f();\nint g();\n"},
      {"docs/one.md", "1"},
      {"docs/two.md", "2"},
      {"docs/three.md", "3"},
      {"node_modules/m/index.js", "ignored\n"},
      {"logo.png", "binary"},
      {"styles.css", "not listable"},
      {"Dockerfile", "no extension"},
  };
  for (const auto& [path, text] : files) write_file(root / path, text);

  Result<ProjectScanResult> scan = scan_project(root.string(), {});
  ASSERT_TRUE(scan.ok()) << app_error_display(scan.error());

  // Depth first with each folder's names in byte order: "a" and its files come before "a.c".
  std::string hash = expected_hash({{"README.md", 0}, {"a/x.py", 17}, {"a/y.py", 0}, {"a/z.md", 4}, {"a.c", 2},
                                    {"docs/one.md", 1}, {"docs/three.md", 1}, {"docs/two.md", 1},
                                    {"package.json", 33}, {"src/app.test.ts", 15}, {"src/main.ts", 26},
                                    {"src/util.h", 18}});
  std::string expected = kFixtureRecord;
  expected.replace(expected.find("<root>"), 6, root.string());
  expected.replace(expected.find("<hash>"), 6, hash);
  EXPECT_EQ(dump_pretty(without_time(*scan)), expected);

  // Unchanged tree, same hash; a new modification second or a new name changes it.
  EXPECT_EQ(scan_project(root.string(), {})->source_hash, hash);
  set_modified(root / "a.c", kModified + 1);
  EXPECT_NE(scan_project(root.string(), {})->source_hash, hash);
  set_modified(root / "a.c", kModified);
  fs::rename(root / "a.c", root / "b.c");
  EXPECT_NE(scan_project(root.string(), {})->source_hash, hash);
}

TEST(ProjectScannerTest, RefusesWhatIsNotAFolder) {
  testing::TempDir dir;
  testing::write_text(dir / "file.c", "");
  for (const std::string& path : {(dir / "file.c").string(), (dir / "missing").string()}) {
    Result<ProjectScanResult> scan = scan_project(path, {});
    ASSERT_FALSE(scan.ok());
    EXPECT_EQ(app_error_display(scan.error()), "Not a directory: " + path);
  }
}

struct LimitCase {
  Texts files;
  std::uint32_t file_count;
  Texts source_files;
  bool truncated;
  std::optional<std::string> warning;
};

TEST(ProjectScannerTest, StopsAndTruncatesAtTheLimits) {
  const ScanOptions limits{3, 2, 0};
  const LimitCase cases[] = {
      {{"b/z.c", "b.c"}, 2, {"b.c", "b/z.c"}, false, std::nullopt},
      // The first two paths in walk order are kept, then sorted; all three are counted.
      {{"b/z.c", "b.c", "a.c"}, 3, {"a.c", "b/z.c"}, true,
       "已索引 3 个文件，前端仅加载前 2 条路径列表；keyFiles 校验仍走磁盘。"},
      {{"b/z.c", "b.c", "a.c", "c.c"}, 3, {"a.c", "b/z.c"}, true,
       "仓库文件过多，扫描在 3 个文件处停止。建议在项目根添加排除目录或使用更小的源码子目录。"},
  };
  for (const LimitCase& item : cases) {
    testing::TempDir root;
    for (const std::string& file : item.files) testing::write_text(root / file, "x\n");
    Result<ProjectScanResult> scan = scan_project(root.path().string(), {}, limits);
    ASSERT_TRUE(scan.ok());
    EXPECT_EQ(scan->file_count, item.file_count);
    EXPECT_EQ(scan->source_files_total, item.file_count);
    EXPECT_EQ(scan->total_lines, item.file_count);  // the file met after the stop is not counted
    EXPECT_EQ(scan->source_files, item.source_files);
    EXPECT_EQ(scan->source_files_truncated, item.truncated);
    EXPECT_EQ(scan->scan_warning, item.warning);
  }
}

TEST(ProjectScannerTest, CountsLargeFilesFromTheirSize) {
  testing::TempDir root;
  // Neither file has a line feed: read, each would count one line.
  {
    std::ofstream(root / "big.c") << std::string(524289, 'a');
    std::ofstream(root / "edge.c") << std::string(524288, 'a');
  }
  Result<ProjectScanResult> scan = scan_project(root.path().string(), {});
  ASSERT_TRUE(scan.ok());
  EXPECT_EQ(scan->total_lines, 10922u + 1u);
  ASSERT_EQ(scan->core_file_summaries.size(), 1u);  // only a file that was read can be summarised
  EXPECT_EQ(scan->core_file_summaries[0].path, "edge.c");
}

TEST(ProjectScannerTest, NeverOpensPipesNorFilesOutsideTheTree) {
  testing::TempDir outside;
  testing::write_text(outside / "private.py", "secret = 1\nsecret = 2\n");
  testing::TempDir root;
  testing::write_text(root / "main.py", "print(1)\n");
  ASSERT_EQ(::mkfifo((root / "pipe.c").c_str(), 0600), 0);  // opening it for reading would wait forever
  fs::create_symlink(outside / "private.py", root / "leak.py");
  fs::create_symlink(root / "main.py", root / "alias.py");  // a link inside the tree is read
  fs::create_symlink(root / "nothing.py", root / "gone.py");  // dangling: skipped, not a failure
  fs::create_directory(root / "folder");
  fs::create_directory_symlink(root / "folder", root / "linked");  // a link to a folder is not a file

  Result<ProjectScanResult> scan = scan_project(root.path().string(), {});
  ASSERT_TRUE(scan.ok()) << app_error_display(scan.error());
  EXPECT_EQ(scan->source_files, (Texts{"alias.py", "leak.py", "main.py", "pipe.c"}));
  EXPECT_EQ(scan->total_lines, 2u);  // main.py and its alias; the pipe and the outside file add nothing
  EXPECT_EQ(scan->languages, (std::vector<LanguageStat>{{"Python", 3, 2}, {"C", 1, 0}}));
  Texts summarised;
  for (const FileSummary& summary : scan->core_file_summaries) {
    summarised.push_back(summary.path);
    EXPECT_EQ(summary.preview.find("secret"), std::string::npos);
  }
  EXPECT_EQ(summarised, (Texts{"main.py", "alias.py"}));  // main.py is an entry file
}

TEST(ProjectScannerTest, AnUnreadableSourceFileFailsTheScan) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser from reading";
  testing::TempDir root;
  testing::write_text(root / "locked.c", "x\n");
  fs::permissions(root / "locked.c", fs::perms::none);
  Result<ProjectScanResult> scan = scan_project(root.path().string(), {});
  ASSERT_FALSE(scan.ok());
  EXPECT_EQ(app_error_display(scan.error()), "Permission denied (os error 13)");
}

TEST(ProjectScannerTest, TheResultDoesNotDependOnTheCountingThreads) {
  // Many files with few distinct line counts, so that which of the tied files become summary
  // candidates depends on the walk order alone; more files than the counter queues at once.
  testing::TempDir root;
  std::mt19937 random(11);
  std::uint64_t lines = 0;
  for (int i = 0; i < 5000; ++i) {
    std::uint64_t count = random() % 6;
    lines += count;
    std::string text;
    for (std::uint64_t line = 0; line < count; ++line) text += "line\n";
    fs::path folder = root / ("m" + std::to_string(random() % 7)) / ("n" + std::to_string(random() % 5));
    testing::write_text(folder / ("f" + std::to_string(i) + (i % 3 == 0 ? ".py" : ".ts")), text);
  }
  Result<ProjectScanResult> single = scan_project(root.path().string(), {}, {250000, 25000, 1});
  Result<ProjectScanResult> several = scan_project(root.path().string(), {}, {250000, 25000, 8});
  ASSERT_TRUE(single.ok());
  ASSERT_TRUE(several.ok());
  EXPECT_EQ(single->total_lines, lines);
  EXPECT_EQ(dump_pretty(without_time(*several)), dump_pretty(without_time(*single)));
  ASSERT_EQ(single->core_file_summaries.size(), 8u);
}

}  // namespace
}  // namespace lf
