// One nesting limit for every JSON the back end reads: files, command arguments and the records
// read from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/json.h"
#include "core/strict_json.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each level opens with the five characters {"a": so bracket n stands at column 5 * (n - 1) + 1.
// The innermost 1 is a scalar and adds no level.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

// A value nested `depth` levels, built without parsing.
Json nested_value(std::size_t depth) {
  Json value = 1;
  // Each pass wraps the previous value as the only member of a new object. Moving it matters: a
  // copy would walk the whole chain again on each pass, recursing as deep as it has grown.
  for (std::size_t i = 0; i < depth; ++i) value = Json{{"k", std::move(value)}};
  return value;
}

TEST(JsonDepthTest, BothReadersShareOneLimit) {
  const std::size_t limit = static_cast<std::size_t>(kMaxJsonDepth);
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
    std::size_t column = 0;  // of the refused bracket
  };
  // Columns count from 1 and name the first bracket past the limit, which for objects is bracket
  // limit + 1, at 5 * limit + 1. The 100,000 levels are refused at the same column as one level
  // too many, so the reader stops there and doesn't go on to the end. In the last case the escaped
  // quote keeps the string open, so the braces after it are still text and the real depth is 1.
  const std::vector<Case> cases = {
      {"arrays at the limit", nested_arrays(limit), true},
      {"arrays one past", nested_arrays(limit + 1), false, limit + 1},
      {"objects at the limit", nested_objects(limit), true},
      {"objects one past", nested_objects(limit + 1), false, 5 * limit + 1},
      {"100,000 levels", nested_arrays(100000), false, limit + 1},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]",
       true},
  };
  for (const Case& c : cases) {
    Json value;
    JsonParseFailure failure;
    EXPECT_EQ(parse_json(c.text, value, &failure), c.accepted) << c.name;
    JsonNode node;
    JsonParseFailure strict_failure;
    EXPECT_EQ(parse_json_strict(c.text, node, &strict_failure), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(failure.description, "recursion limit exceeded") << c.name;
      EXPECT_EQ(strict_failure.description, "recursion limit exceeded") << c.name;
      EXPECT_EQ(failure.line, 1u) << c.name;
      EXPECT_EQ(failure.column, c.column) << c.name;
    } else {
      // What is accepted can be sorted and written without trouble.
      EXPECT_FALSE(dump_pretty(sort_keys(value)).empty()) << c.name;
    }
  }
}

TEST(JsonDepthTest, ValuesAreMeasuredWithoutRecursion) {
  EXPECT_FALSE(json_too_deep(nested_value(static_cast<std::size_t>(kMaxJsonDepth))));
  EXPECT_TRUE(json_too_deep(nested_value(static_cast<std::size_t>(kMaxJsonDepth) + 1)));
  // At 200,000 levels a measure that called itself once per level could exhaust the stack, so this
  // has to return an answer and not merely the right one.
  EXPECT_TRUE(json_too_deep(nested_value(200000)));
  EXPECT_FALSE(json_too_deep(Json::array({1, "two", Json::object()})));
}

TEST(JsonDepthTest, ATooDeepBookIsLeftOffTheShelfAndTheOthersStay) {
  IsolatedHome home;
  CommandHarness commands;
  Json args = {{"sourcePath", "/src/a"}, {"meta", {{"id", "sound"}}}, {"outline", Json::object()},
               {"glossary", Json::object()}};
  fs::path sound = commands.ok("save_book_outline_command", args)["bookPath"].get<std::string>();
  // This book is put on disk directly, beside the one saved through the command, since its
  // meta.json has to be unreadable from the start.
  fs::path deep = home.default_data_dir() / "books" / "p" / "deep";
  write_text(deep / "meta.json", nested_objects(100000));

  ::testing::internal::CaptureStderr();
  Json list = commands.ok("list_books_command");
  // The capture ends before the first ASSERT, which could return early and leave stderr redirected
  // for later tests. The listing itself still succeeds; the skipped book shows only in this text.
  std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(list.size(), 1u) << list.dump(2);
  EXPECT_EQ(list[0]["bookPath"], sound.string());
  EXPECT_NE(errors.find("Failed to parse meta.json at " + (deep / "meta.json").string() + ": recursion limit exceeded"),
            std::string::npos)
      << errors;
}

TEST(JsonDepthTest, ATooDeepProjectFileIsSkippedByScanAndMap) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir project;
  write_text(project / "package.json", nested_objects(100000));
  write_text(project / "src" / "index.js", "console.log(1);\n");
  Json source = {{"sourcePath", project.path().string()}};

  Json scan = commands.ok("scan_project_command", source);
  const Json& files = scan["sourceFiles"];
  // The list is searched, not compared whole, because the project also holds package.json and the
  // test makes no claim about whether that is listed.
  EXPECT_NE(std::find(files.begin(), files.end(), Json("src/index.js")), files.end()) << scan.dump(2);
  Json map = commands.ok("generate_project_map_command", source);
  EXPECT_TRUE(map.is_object()) << map.dump(2);
}

TEST(JsonDepthTest, ATooDeepArgumentIsRefusedBeforeAnythingIsWritten) {
  IsolatedHome home;
  CommandHarness commands;
  Json args = {{"sourcePath", "/src/a"}, {"meta", {{"id", "b"}}}, {"outline", Json::object()},
               {"glossary", Json::object()}};
  fs::path book = commands.ok("save_book_outline_command", args)["bookPath"].get<std::string>();
  // The saved book's state is the baseline. Both refusals below are followed by a comparison with
  // it, so a command that wrote first and checked the depth afterwards would fail here.
  const std::string state_before = testing::read_text(book / "state.json");

  // 2,000 levels: far past the limit (and an 8 MB file once indented), yet shallow enough for the
  // test itself to copy the value into its arguments, which recurses.
  std::string error =
      commands.error("update_generation_state_command", {{"bookPath", book.string()}, {"state", nested_value(2000)}});
  // Only the end of the message is fixed, which leaves the words before the reason free to change.
  EXPECT_TRUE(error.ends_with(": recursion limit exceeded")) << error;
  EXPECT_EQ(testing::read_text(book / "state.json"), state_before);

  // The same argument as text, the way the page and the command-line tool send it.
  std::string state_text = nested_arrays(20000);
  // The state is spliced in as raw text, so the test never has to build or copy a value 20,000
  // levels deep. Only the path goes through dump_compact, which quotes and escapes it.
  // XDG_DATA_HOME keeps the data directory of the run inside the isolated home.
  ProcessOutput output = testing::run_invoke(
      {"update_generation_state_command", "{\"bookPath\":" + dump_compact(book.string()) + ",\"state\":" + state_text + "}"},
      {{"XDG_DATA_HOME", (home.home() / "data").string()}});
  EXPECT_NE(output.exit_code, 0);
  // Both streams are joined because the test doesn't fix which of them carries the refusal.
  EXPECT_NE((output.stdout_text + output.stderr_text).find("recursion limit exceeded"), std::string::npos)
      << output.stdout_text << output.stderr_text;
  EXPECT_EQ(testing::read_text(book / "state.json"), state_before);
}

}  // namespace
}  // namespace lf
