/*
 * Drives the save and load commands for explanation records against a book in a temporary folder,
 * then checks the answers, the exact error texts and the JSON file behind them. A save finds an
 * existing record by a key made from file path and symbol name, replaces that record where it
 * stands, or appends a new one. Loads return the list in stored order, so the tests tell by index
 * and id which save won. Other cases write the file directly, to reach states that saving would
 * not produce.
 */
#include "services/knowledge/four_layer_store.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Builds a record with only the required fields. The id and the prose derive from `text`, so
// "id-second" in a loaded list shows which save it came from.
Json record(const std::string& file, const std::string& symbol, const std::string& text) {
  return {{"id", "id-" + text},           {"projectId", "p"},          {"symbolName", symbol},
          {"filePath", file},             {"architectureContext", text + " arch"}, {"responsibility", text + " role"},
          {"codeDeepDive", text + " deep"}, {"designRationale", text + " why"}, {"updatedAt", "t-" + text}};
}

class FourLayerStoreTest : public ::testing::Test {
 protected:
  void save(const Json& sent) {
    EXPECT_TRUE(commands.ok("save_four_layer_explain_command", {{"bookPath", book.string()}, {"record", sent}}).is_null());
  }
  std::string save_error(const Json& sent) {
    return commands.error("save_four_layer_explain_command", {{"bookPath", book.string()}, {"record", sent}});
  }
  Json load() { return commands.ok("load_four_layer_explains_command", {{"bookPath", book.string()}}); }
  std::string load_error() { return commands.error("load_four_layer_explains_command", {{"bookPath", book.string()}}); }
  fs::path store() const { return book / "knowledge" / "four-layer-explains.json"; }

  IsolatedHome home;
  CommandHarness commands;
  TempDir folder;
  // Initialised after `commands`, which it uses to make the book, so the order of these members
  // matters.
  fs::path book = testing::make_data_book(commands);
};

TEST_F(FourLayerStoreTest, ARecordWithTheSameKeyIsReplacedInPlace) {
  EXPECT_EQ(load(), Json::array());
  save(record("Src/A.rs ", "Foo", "first"));
  save(record("src/b.rs", "Bar", "other"));
  // The key ignores case and outer spaces: "Src/A.rs " with "Foo" matches "src/a.rs" with " foo".
  // The project id differs here and the record is still replaced, so it is no part of the key.
  Json second = record("src/a.rs", " foo", "second");
  second["projectId"] = "another project";
  second["summary"] = "short";
  // The unknown "note" is dropped on saving, and the second line, which has no number, is stored
  // without one.
  second["lineByLine"] = {{{"lineNumber", 12}, {"sourceLine", "fn foo() {"}, {"explanation", "starts"}, {"note", "x"}},
                          {{"sourceLine", "}"}, {"explanation", "ends"}}};
  second["snippetStartLine"] = 12;
  // A null optional field is accepted and left out of the stored record.
  second["snippetEndLine"] = nullptr;
  save(second);

  Json stored = load();
  ASSERT_EQ(stored.size(), 2u) << stored.dump(2);
  // The symbol keeps its leading space: trimming and folding serve the comparison only, and the
  // text is stored as sent.
  EXPECT_EQ(stored[0].dump(), Json::parse(R"({"id": "id-second", "projectId": "another project", "symbolName": " foo",
    "filePath": "src/a.rs", "architectureContext": "second arch", "responsibility": "second role",
    "codeDeepDive": "second deep", "designRationale": "second why", "summary": "short",
    "lineByLine": [{"lineNumber": 12, "sourceLine": "fn foo() {", "explanation": "starts"},
                   {"sourceLine": "}", "explanation": "ends"}],
    "snippetStartLine": 12, "updatedAt": "t-second"})").dump());
  EXPECT_EQ(stored[1]["symbolName"], "Bar");
  EXPECT_EQ(read_text(store()), dump_pretty(Json{{"explains", stored}}));

  // The key joins path and symbol, so "a::b" + "c" and "a" + "b::c" are one key; a Unicode
  // capital folds as well as an ASCII one.
  save(record("a::b", "c", "joined"));
  save(record("a", "b::c", "split"));
  save(record("src/b.rs", "BAR", "folded"));
  stored = load();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2]["id"], "id-split");
  EXPECT_EQ(stored[1]["id"], "id-folded");
  save(record("ÄRGER.rs", "Ω", "greek"));
  save(record("ärger.rs", "ω", "greek-again"));
  EXPECT_EQ(load().size(), 4u);
}

TEST_F(FourLayerStoreTest, OnlyTheFirstOfTwoRecordsWithOneKeyIsReplaced) {
  Json twice = Json::array({record("f", "s", "one"), record("F", "S", "two")});
  // Written directly, because saving the second record would have replaced the first.
  write_text(store(), Json{{"explains", twice}}.dump());
  save(record(" f ", "s", "three"));
  Json stored = load();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["id"], "id-three");
  EXPECT_EQ(stored[1]["id"], "id-two");
}

TEST_F(FourLayerStoreTest, InvalidRecordsAreRefusedBeforeAnythingIsWritten) {
  // A null value removes the field, so the `updatedAt` case sends a record without it, not one
  // holding null.
  auto with = [](const char* key, Json value) {
    Json sent = record("f", "s", "x");
    if (value.is_null()) {
      sent.erase(key);
    } else {
      sent[key] = std::move(value);
    }
    return sent;
  };
  // The bounds are those of an unsigned 32-bit number: 4294967296 is one more than the largest,
  // 4294967295.
  struct Case {
    Json sent;
    std::string cause;
  } cases[] = {
      {with("updatedAt", nullptr), "missing field `updatedAt`"},
      {with("snippetStartLine", -1), "invalid value: integer `-1`, expected u32"},
      {with("snippetEndLine", 1.5), "invalid type: floating point `1.5`, expected u32"},
      {with("summary", 3), "invalid type: integer `3`, expected a string"},
      {with("lineByLine", {{{"sourceLine", "x"}}}), "missing field `explanation`"},
      {with("lineByLine", {{{"lineNumber", 4294967296ull}, {"sourceLine", "x"}, {"explanation", "y"}}}),
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(save_error(test.sent),
              "invalid args `record` for command `save_four_layer_explain_command`: " + test.cause);
  }
  EXPECT_FALSE(fs::exists(store()));
}

TEST_F(FourLayerStoreTest, AStoreThatDoesNotParseIsReportedAndNeverOverwritten) {
  // Columns count from 1 and point at the offending character: in the second case the number 1 is
  // the 22nd character, in the third the stray x is the 18th.
  const std::string parse_prefix = "Failed to parse JSON file " + store().string() + ": ";
  struct Case {
    std::string content, error;
  } cases[] = {
      {"{}", parse_prefix + "missing field `explains` (line 1 col 1)"},
      {R"({"explains": [{"id": 1}]})", parse_prefix + "invalid type: integer `1`, expected a string (line 1 col 22)"},
      {R"({"explains": []} x)", parse_prefix + "trailing characters (line 1 col 18)"},
  };
  for (const Case& test : cases) {
    write_text(store(), test.content);
    EXPECT_EQ(load_error(), test.error);
    EXPECT_EQ(save_error(record("f", "s", "x")), test.error);
    EXPECT_EQ(read_text(store()), test.content);
  }

  // A byte order mark and white space alone count as empty: loading fails, but a save may replace
  // such a file, since no records are lost.
  write_text(store(), "\xEF\xBB\xBF \n");
  EXPECT_EQ(load_error(), "File is empty: " + store().string());
  save(record("f", "s", "x"));
  EXPECT_EQ(load().size(), 1u);

  // A directory where the file belongs loads as an empty list, like a store that does not exist
  // yet.
  fs::remove(store());
  fs::create_directory(store());
  EXPECT_EQ(load(), Json::array());
}

}  // namespace
}  // namespace lf
