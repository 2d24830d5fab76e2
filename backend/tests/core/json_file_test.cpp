/*
 * Checks how JSON files are read and written and how the resulting errors are worded. Each file
 * test puts raw bytes into its own TempDir, calls read_json_file or write_json_pretty, and then
 * looks at the returned Result or at the bytes on disk. Blank or malformed content comes back as a
 * Message error that carries the path, while a file that cannot be opened or is not UTF-8 comes
 * back as an Io error.
 */
#include "core/json_file.h"

#include <gtest/gtest.h>

#include "core/command_handler.h"
#include "support/test_support.h"

namespace lf {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(ReadJsonFileTest, ReportsEmptyAndBrokenFilesWithPathAndPosition) {
  TempDir dir;
  struct Case {
    std::string content;
    std::string expected_prefix;
  } cases[] = {
      {"\xEF\xBB\xBF\n", "File is empty: "},
      {"  \u3000\n ", "File is empty: "},
      {"\n\n{\"a\": tru}", "Failed to parse JSON file "},
      {"{\"a\": 1} x", "Failed to parse JSON file "},
  };
  for (const auto& c : cases) {
    auto path = dir / "file.json";
    write_text(path, c.content);
    Result<Json> value = read_json_file(path);
    ASSERT_FALSE(value.ok()) << c.content;
    EXPECT_EQ(value.error().kind, AppError::Kind::Message);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The parser's own wording after the path stays unchecked.
    EXPECT_EQ(value.error().detail.rfind(c.expected_prefix + path.string(), 0), 0u) << value.error().detail;
  }
}

TEST(ReadJsonFileTest, CountsLinesWithinTheTrimmedText) {
  TempDir dir;
  write_text(dir / "a.json", "\n\n{\"a\": tru}");
  Result<Json> value = read_json_file(dir / "a.json");
  ASSERT_FALSE(value.ok());
  EXPECT_NE(value.error().detail.find("(line 1 col "), std::string::npos) << value.error().detail;

  write_text(dir / "b.json", "{\n  \"a\": 1,\n  \"b\": ]\n}");
  value = read_json_file(dir / "b.json");
  ASSERT_FALSE(value.ok());
  // Columns count from 1: two spaces, the key in columns 3 to 5, the colon in 6 and a space in 7
  // put the bracket in column 8.
  EXPECT_NE(value.error().detail.find("(line 3 col 8)"), std::string::npos) << value.error().detail;
}

TEST(ReadJsonFileTest, MissingAndNonUtf8FilesAreIoErrors) {
  TempDir dir;
  Result<Json> missing = read_json_file(dir / "missing.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(app_error_display(missing.error()).rfind("IO error: ", 0), 0u);

  // In UTF-8 the byte E9 opens a three-byte sequence, but a quote follows, so decoding fails
  // before any JSON is parsed.
  write_text(dir / "latin1.json", "{\"a\": \"\xE9\"}");
  Result<Json> latin1 = read_json_file(dir / "latin1.json");
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().kind, AppError::Kind::Io);
}

TEST(ReadJsonFileTest, DropsByteOrderMarkAndSortsKeys) {
  TempDir dir;
  write_text(dir / "a.json", "\xEF\xBB\xBF {\"b\": 1, \"a\": {\"z\": 1, \"y\": 2}}\n");
  Result<Json> value = read_json_file(dir / "a.json");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(dump_compact(*value), R"({"a":{"y":2,"z":1},"b":1})");
}

TEST(WriteJsonPrettyTest, WritesTwoSpaceJsonWithoutFinalNewline) {
  TempDir dir;
  // Keys sort by byte value, which puts "B" (0x42) before "a" (0x61). Empty containers stay on one
  // line and 1.0 keeps its fraction.
  Json object = sort_keys(Json{{"b", 1}, {"a", Json::array()}, {"B", Json::object()}, {"f", 1.0}, {"s", "中\"\\"}});
  ASSERT_TRUE(write_json_pretty(dir / "o.json", object).ok());
  EXPECT_EQ(read_text(dir / "o.json"),
            "{\n  \"B\": {},\n  \"a\": [],\n  \"b\": 1,\n  \"f\": 1.0,\n  \"s\": \"中\\\"\\\\\"\n}");

  ASSERT_TRUE(write_json_pretty(dir / "e.json", Json::array()).ok());
  EXPECT_EQ(read_text(dir / "e.json"), "[]");
}

TEST(WriteJsonPrettyTest, ReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
  TempDir dir;
  // The old content is far longer than the new, so a write that did not replace it all would leave
  // a tail of x characters.
  write_text(dir / "o.json", std::string(10000, 'x'));
  ASSERT_TRUE(write_json_pretty(dir / "o.json", Json{{"a", 1}}).ok());
  EXPECT_EQ(read_text(dir / "o.json"), "{\n  \"a\": 1\n}");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);

  // The parent folder is not created on demand; its absence is returned as an error.
  Status missing_folder = write_json_pretty(dir / "no" / "o.json", Json::object());
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error().kind, AppError::Kind::Io);
}

TEST(AppErrorTest, DisplayTextsPerKind) {
  EXPECT_EQ(app_error_display(AppError::message("书籍不存在")), "书籍不存在");
  EXPECT_EQ(app_error_display(AppError::io("boom")), "IO error: boom");
  EXPECT_EQ(app_error_display(AppError::json("bad")), "JSON error: bad");
  EXPECT_EQ(app_error_display(AppError::store("locked")), "Store error: locked");
  // A failed command's answer carries the display text as a JSON string, quotes escaped.
  EXPECT_EQ(command_answer_json(CommandAnswer::failure(AppError::message("say \"hi\"")))["error"].dump(), R"("say \"hi\"")");
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

TEST(ReadJsonFileTest, NumbersBeyondADoubleAreRefusedNotThrown) {
  testing::TempDir dir;
  testing::write_text(dir / "big.json", "{\n  \"a\": 1e999\n}");
  Result<Json> value = read_json_file(dir / "big.json");
  ASSERT_FALSE(value.ok());
  // 1e999 is beyond the largest double, about 1.8e308. Column 8 is where the number starts, not
  // where it ends.
  EXPECT_EQ(value.error().detail, "Failed to parse JSON file " + (dir / "big.json").string() +
                                      ": number overflow parsing '1e999' (line 2 col 8)");
}

}  // namespace
}  // namespace lf
