// The source-analysis commands as the page calls them: listing, whole files, snippets and key files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "services/source/project_file_list.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Runs the commands that list a source tree, read a file or a snippet of it and check key files,
// each against a temporary folder that the test fills first. args puts that folder in as
// sourcePath and adds the test's own arguments, and the harness answers either the record or the
// error text. The listing has one expected record that is checked both in process and through the
// separate invoke tool. Limits too awkward to reach with real files are tested by calling
// list_project_files directly with small ones.
class SourceCommandsTest : public ::testing::Test {
 protected:
  Json args(std::initializer_list<std::pair<const std::string, Json>> extra) {
    Json value = Json::object();
    value["sourcePath"] = root_.path().string();
    // Extra arguments are written last, so one named sourcePath would replace the folder set
    // above.
    for (const auto& [key, item] : extra) value[key] = item;
    return value;
  }
  testing::TempDir root_;
  testing::CommandHarness harness_;
};

// Has one file for each reason to be listed or left out. The ignore file has a comment, CRLF
// endings, a leading "./" and a trailing slash, so its parsing is exercised as well; any change
// here must be carried into kListingFixtureRecord.
void build_listing_fixture(const fs::path& root) {
  testing::write_text(root / "main.rs", "fn main() {}\n");
  testing::write_text(root / "README.md", "# x\n");
  testing::write_text(root / "package.json", "{}\n");
  testing::write_text(root / "Cargo.toml", "");
  testing::write_text(root / "src/lib.rs", "");
  testing::write_text(root / "src/styles.css", "");         // not listable
  testing::write_text(root / "src/logo.png", "");           // binary
  testing::write_text(root / "Dockerfile", "");             // no extension
  testing::write_text(root / "cmd/server/main.go", "");     // entry file
  testing::write_text(root / "node_modules/m/index.js", "");
  testing::write_text(root / "debug/notes.txt", "");        // "debug" is not "Debug"
  testing::write_text(root / "generated/api.ts", "");       // excluded by the ignore file
  testing::write_text(root / "docs/skip.md", "");           // excluded by the caller
  testing::write_text(root / ".lanternignore", "# generated code\r\n./generated/\r\n");
  testing::write_text(root / ".lanternfly/books/index.json", "[]");
}

// Paths are in byte order, so the dot comes before capitals and capitals before small letters. The
// excluded docs file is not in it: callers must pass docs as an excluded path to get this record.
const char* kListingFixtureRecord = R"({
  "files": [
    ".lanternfly/books/index.json",
    "Cargo.toml",
    "README.md",
    "cmd/server/main.go",
    "debug/notes.txt",
    "main.rs",
    "package.json",
    "src/lib.rs"
  ],
  "fileCount": 8,
  "truncated": false,
  "entryFiles": [
    "cmd/server/main.go",
    "main.rs"
  ],
  "warning": null
})";

TEST_F(SourceCommandsTest, ListsTheFixtureTree) {
  build_listing_fixture(root_.path());
  Json list = harness_.ok("list_project_files_command", args({{"excludedPaths", Json::array({"./docs/"})}}));
  EXPECT_EQ(dump_pretty(list), kListingFixtureRecord);

  // Without the caller's entry (null is no entry) the docs file is listed too.
  Json unfiltered = harness_.ok("list_project_files_command", args({{"excludedPaths", nullptr}}));
  // One more than the record's 8: docs/skip.md comes back, while the ignore file still hides
  // generated/api.ts.
  EXPECT_EQ(unfiltered["fileCount"], 9);
  EXPECT_EQ(harness_.ok("list_project_files_command", args({}))["files"], unfiltered["files"]);
}

TEST_F(SourceCommandsTest, TheInvokeToolAnswersTheSameRecord) {
  build_listing_fixture(root_.path());
  testing::TempDir home;
  // HOME and XDG_DATA_HOME point at an empty temporary folder, so nothing the tool looks up under
  // them comes from the account running the tests. "docs" here and "./docs/" in the test above
  // must exclude the same files.
  ProcessOutput output = testing::run_invoke(
      {"list_project_files_command", dump_compact(args({{"excludedPaths", Json::array({"docs"})}}))},
      {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home.path().string()}});
  ASSERT_EQ(output.exit_code, 0) << output.stdout_text << output.stderr_text;
  // The tool prints the same pretty record and ends it with one newline.
  EXPECT_EQ(output.stdout_text, std::string(kListingFixtureRecord) + "\n");
}

// "./" leaves an empty path once its prefix is gone, and that stands for the root itself. The
// result is an empty listing, not an error or a warning.
TEST_F(SourceCommandsTest, AnEmptyEntryIgnoresTheWholeTree) {
  build_listing_fixture(root_.path());
  Json list = harness_.ok("list_project_files_command", args({{"excludedPaths", Json::array({"./"})}}));
  EXPECT_EQ(dump_compact(list), R"({"files":[],"fileCount":0,"truncated":false,"entryFiles":[],"warning":null})");
}

TEST_F(SourceCommandsTest, ListingFailsOnAMissingFolder) {
  Json bad = Json::object();
  bad["sourcePath"] = (root_ / "nope").string();
  EXPECT_EQ(harness_.error("list_project_files_command", bad), "Not a directory: " + (root_ / "nope").string());
}

TEST_F(SourceCommandsTest, ListingCutsAtFiftyThousandPaths) {
  for (int i = 0; i < 50000; ++i) {
    // The stream is a temporary, closed at the end of the statement, so 50,000 files are created
    // without holding that many open.
    std::ofstream(root_ / ("f" + std::to_string(i) + ".txt"));
  }
  Json full = harness_.ok("list_project_files_command", args({}));
  EXPECT_EQ(full["files"].size(), 50000u);
  EXPECT_EQ(full["truncated"], false);
  EXPECT_TRUE(full["warning"].is_null());

  std::ofstream(root_ / "one-more.txt");
  Json cut = harness_.ok("list_project_files_command", args({}));
  EXPECT_EQ(cut["files"].size(), 50000u);
  // The count goes on after the list is full: 50,001 files are counted while 50,000 paths are
  // returned. Exactly 50,000, as above, is not yet a cut.
  EXPECT_EQ(cut["fileCount"], 50001);
  EXPECT_EQ(cut["truncated"], true);
  EXPECT_EQ(cut["warning"], "可浏览的源码文件超过 50000 个，侧栏仅加载前 50000 条。");
  EXPECT_TRUE(std::is_sorted(cut["files"].begin(), cut["files"].end()));
}

// Six files break both the path limit of 2 and the walk limit of 5, but there is room for only one
// warning, and the one about the stopped walk is expected.
TEST_F(SourceCommandsTest, TheStopWarningWinsOverTruncation) {
  for (int i = 0; i < 6; ++i) testing::write_text(root_ / ("d" + std::to_string(i) + "/main.go"), "");
  ListingLimits limits;
  limits.walk = 5;
  limits.paths = 2;
  limits.entry_files = 3;
  Result<ProjectFileList> list = list_project_files(root_.path().string(), {}, limits);
  ASSERT_TRUE(list.ok());
  // The file that goes past the walk limit of 5 is still counted, hence 6.
  EXPECT_EQ(list->file_count, 6u);
  EXPECT_TRUE(list->truncated);
  EXPECT_EQ(list->files.size(), 2u);
  EXPECT_EQ(list->entry_files.size(), 3u);  // found after the list was full
  EXPECT_EQ(list->warning, "目录过大，列表在遍历 5 个文件后停止。请打开更小的子目录或配置排除路径。");
}

// The path is trimmed, its backslashes become slashes and the leading "./" is dropped before it is
// answered. Content keeps its CRLF endings here, unlike in snippets, and the final one does not
// start a sixth line.
TEST_F(SourceCommandsTest, ReadsAWholeFile) {
  testing::write_text(root_ / "src/lib.rs", "pub struct Point {\r\n    x: i32,\r\n}\r\n\r\nfn area() -> u32 { 0 }\r\n");
  Json view = harness_.ok("read_source_file_command", args({{"filePath", " .\\src\\lib.rs "}}));
  EXPECT_EQ(dump_compact(view),
            R"({"path":"src/lib.rs","totalLines":5,)"
            R"("content":"pub struct Point {\r\n    x: i32,\r\n}\r\n\r\nfn area() -> u32 { 0 }\r\n",)"
            R"("language":"rust","symbols":[{"name":"Point","kind":"struct","startLine":1,"endLine":3},)"
            R"({"name":"area","kind":"function","startLine":5,"endLine":5}]})");
}

TEST_F(SourceCommandsTest, ReadsEncodedFiles) {
  testing::write_text(root_ / "gbk.c", "// \xD6\xD0\xCE\xC4\nint x;\n");
  // The literal is split because \xFE followed directly by "a" would be read as one longer hex
  // escape. The length of 8 is needed since the text contains zero bytes. FF FE marks
  // little-endian UTF-16, so 2D 4E is U+4E2D.
  testing::write_text(root_ / "wide.cs", std::string("\xFF\xFE" "a\0\n\0\x2D\x4E", 8));
  EXPECT_EQ(harness_.ok("read_source_file_command", args({{"filePath", "gbk.c"}}))["content"], "// 中文\nint x;\n");
  Json wide = harness_.ok("read_source_file_command", args({{"filePath", "wide.cs"}}));
  EXPECT_EQ(wide["content"], "a\n中");
  EXPECT_EQ(wide["language"], "csharp");
  EXPECT_EQ(wide["totalLines"], 2);
}

TEST_F(SourceCommandsTest, ReadsSnippets) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "line " + std::to_string(i) + "\r\n";
  testing::write_text(root_ / "ten.py", ten);
  testing::write_text(root_ / "empty.py", "");
  struct Case {
    std::uint32_t start, end;
    // The end the answer reports, which differs from the requested one only when that lies past
    // the last line: 1000 becomes 10.
    std::uint32_t answered_end;
    std::string content;
  } cases[] = {
      {0, 3, 3, "line 1\nline 2\nline 3"},
      {2, 4, 4, "line 2\nline 3\nline 4"},
      {5, 2, 2, "line 5"},  // at least the start line
      {9, 1000, 10, "line 9\nline 10"},
      {10, 10, 10, "line 10"},
  };
  for (const Case& c : cases) {
    Json snippet = harness_.ok("read_source_snippet_command",
                               args({{"filePath", "ten.py"}, {"startLine", c.start}, {"endLine", c.end}}));
    Json expected = Json::object();
    expected["path"] = "ten.py";
    expected["startLine"] = c.start;
    expected["endLine"] = c.answered_end;
    expected["content"] = c.content;
    expected["language"] = "python";
    EXPECT_EQ(dump_compact(snippet), dump_compact(expected)) << c.start << "-" << c.end;
  }
  // The file has 10 lines, so 11 is the first start refused. An end past the file is cut, but a
  // start past it is an error.
  EXPECT_EQ(harness_.error("read_source_snippet_command",
                           args({{"filePath", "ten.py"}, {"startLine", 11}, {"endLine", 12}})),
            "Invalid start line: 11");
  // An empty file has no first line to give, so both 0 and 1 are refused, and the message repeats
  // the number as asked.
  for (std::uint32_t start : {0u, 1u}) {
    EXPECT_EQ(harness_.error("read_source_snippet_command",
                             args({{"filePath", "empty.py"}, {"startLine", start}, {"endLine", 1}})),
              "Invalid start line: " + std::to_string(start));
  }
}

TEST_F(SourceCommandsTest, ValidatesKeyFiles) {
  testing::write_text(root_ / "src/a.rs", "");
  Json answer = harness_.ok("validate_key_files_command",
                            args({{"keyFiles", Json::array({"src/a.rs", "src\\a.rs", "gone.rs", "gone.rs", "a.rs",
                                                            "./src/a.rs"})}}));
  // Repeats are dropped after backslashes become slashes, but by text: "./src/a.rs" stays beside
  // "src/a.rs" although both name one file. An empty file is valid, and invalid names are also
  // given once.
  EXPECT_EQ(dump_compact(answer), R"({"valid":["src/a.rs","./src/a.rs"],"invalid":["gone.rs","a.rs"]})");
  Json bad = Json::object();
  bad["sourcePath"] = (root_ / "src/a.rs").string();
  bad["keyFiles"] = Json::array();
  EXPECT_EQ(harness_.error("validate_key_files_command", bad), "Not a directory: " + (root_ / "src/a.rs").string());
}

TEST_F(SourceCommandsTest, NothingOutsideTheTreeIsRead) {
  testing::TempDir outside;
  testing::write_text(outside / "outside.txt", "secret\n");
  testing::write_text(root_ / "inside.txt", "fine\n");
  fs::create_symlink(outside / "outside.txt", root_ / "link.txt");
  fs::create_symlink(root_ / "inside.txt", root_ / "alias.txt");
  std::string escape = "../" + outside.path().filename().string() + "/outside.txt";

  for (const std::string& path : {escape, std::string("link.txt"), (outside / "outside.txt").string()}) {
    // A path that leads outside gets the same answer as a missing file, whether it climbs out,
    // follows a link or is absolute. The link inside the tree shows that links as such are not
    // refused, only where they lead.
    EXPECT_EQ(harness_.error("read_source_file_command", args({{"filePath", path}})), "File not found: " + path);
    EXPECT_EQ(harness_.error("read_source_snippet_command", args({{"filePath", path}, {"startLine", 1}, {"endLine", 1}})),
              "File not found: " + path);
  }
  EXPECT_EQ(harness_.ok("read_source_file_command", args({{"filePath", "alias.txt"}}))["content"], "fine\n");
  Json keys = harness_.ok("validate_key_files_command", args({{"keyFiles", Json::array({escape, "link.txt", "alias.txt"})}}));
  EXPECT_EQ(keys["valid"], Json::array({"alias.txt"}));
  EXPECT_EQ(keys["invalid"], Json::array({escape, "link.txt"}));
}

TEST_F(SourceCommandsTest, APipeNamedLikeASourceFileHangsNothing) {
  // Opening a pipe for reading blocks until something opens it for writing, and nothing here does,
  // so a command that opened it would never return.
  ASSERT_EQ(::mkfifo((root_ / "main.c").c_str(), 0600), 0);
  testing::write_text(root_ / "other.c", "int x;\n");
  EXPECT_EQ(harness_.error("read_source_file_command", args({{"filePath", "main.c"}})), "File not found: main.c");
  EXPECT_EQ(harness_.error("read_source_snippet_command", args({{"filePath", "main.c"}, {"startLine", 1}, {"endLine", 1}})),
            "File not found: main.c");
  EXPECT_EQ(harness_.ok("validate_key_files_command", args({{"keyFiles", Json::array({"main.c"})}}))["invalid"],
            Json::array({"main.c"}));
  // The listing names it (it reads no file), and still answers.
  EXPECT_EQ(harness_.ok("list_project_files_command", args({}))["files"], Json::array({"main.c", "other.c"}));
}

}  // namespace
}  // namespace lf
