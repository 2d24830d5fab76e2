/*
 * Drives the commands that save and load a book's reading-state.json, checking both the returned
 * JSON and the text on disk. The fixture gives each test its own home, command harness and book
 * folder, and its helpers send every load through the harness with the same book path. One test
 * follows a state through saving, replacing and loading; the other covers refused states, a
 * missing book folder and files that do not parse. Both also write the file by hand to reach
 * contents the save command is not asked for.
 */
#include "services/books/reading_state.h"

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

class ReadingStateTest : public ::testing::Test {
 protected:
  Json load() { return commands.ok("load_reading_state_command", {{"bookPath", book.path().string()}}); }
  std::string load_error() { return commands.error("load_reading_state_command", {{"bookPath", book.path().string()}}); }
  fs::path file() const { return book / "reading-state.json"; }

  // A book of the data directory with the path()/operator/ of a folder.
  struct Book {
    fs::path folder;
    const fs::path& path() const { return folder; }
    fs::path operator/(const std::string& child) const { return folder / child; }
  };

  IsolatedHome home;
  CommandHarness commands;
  // Members are built in declaration order and this initializer uses commands, so book has to stay
  // below it.
  Book book{testing::make_data_book(commands)};
};

TEST_F(ReadingStateTest, SavesTheFourKeysSortedAndLoadsThemBack) {
  EXPECT_TRUE(load().is_null());
  // The integer offset is stored as 0.0, the unknown key "extra" is dropped and the absent
  // updatedAt becomes null.
  Json sent = {{"scrollOffset", 0}, {"readSectionIds", {"preface", "c1"}}, {"currentSectionId", "c2"}, {"extra", 1}};
  EXPECT_TRUE(commands.ok("save_reading_state_command", {{"bookPath", book.path().string()}, {"state", sent}}).is_null());
  EXPECT_EQ(read_text(file()),
            "{\n  \"currentSectionId\": \"c2\",\n  \"readSectionIds\": [\n    \"preface\",\n    \"c1\"\n  ],\n"
            "  \"scrollOffset\": 0.0,\n  \"updatedAt\": null\n}");
  // The loaded reply has its own field order, unlike the sorted keys on disk, and dump() makes
  // that order part of the check.
  EXPECT_EQ(load().dump(), R"({"currentSectionId":"c2","scrollOffset":0.0,"readSectionIds":["preface","c1"],"updatedAt":null})");

  sent = {{"currentSectionId", "c3"}, {"scrollOffset", 12.5}, {"readSectionIds", Json::array()}, {"updatedAt", "whenever"}};
  commands.ok("save_reading_state_command", {{"bookPath", book.path().string()}, {"state", sent}});
  EXPECT_EQ(load().dump(), R"({"currentSectionId":"c3","scrollOffset":12.5,"readSectionIds":[],"updatedAt":"whenever"})");

  // A byte order mark, surrounding blanks, an integer offset and a missing updatedAt are all
  // accepted on load.
  write_text(file(), "\xEF\xBB\xBF {\"currentSectionId\": \"x\", \"scrollOffset\": 3, \"readSectionIds\": []}\n");
  EXPECT_EQ(load().dump(), R"({"currentSectionId":"x","scrollOffset":3.0,"readSectionIds":[],"updatedAt":null})");
}

TEST_F(ReadingStateTest, RefusesBadRecordsAndMissingBookFolders) {
  const std::string invalid = "invalid args `state` for command `save_reading_state_command`: ";
  struct Refusal {
    Json state;
    std::string cause;
  } refusals[] = {
      {{{"currentSectionId", nullptr}, {"scrollOffset", 1}, {"readSectionIds", Json::array()}},
       "invalid type: null, expected a string"},
      {{{"currentSectionId", "c"}, {"scrollOffset", "1"}, {"readSectionIds", Json::array()}},
       "invalid type: string \"1\", expected f64"},
      {{{"currentSectionId", "c"}, {"scrollOffset", 1}}, "missing field `readSectionIds`"},
  };
  for (const Refusal& test : refusals) {
    EXPECT_EQ(commands.error("save_reading_state_command", {{"bookPath", book.path().string()}, {"state", test.state}}),
              invalid + test.cause);
  }
  // A refused state must be rejected before anything is written, so no file exists after the loop.
  EXPECT_FALSE(fs::exists(file()));

  Json valid = {{"currentSectionId", "c"}, {"scrollOffset", 1}, {"readSectionIds", Json::array()}};
  EXPECT_EQ(commands.error("save_reading_state_command", {{"bookPath", (book / "missing").string()}, {"state", valid}}),
            "Book path not found: " + (book / "missing").string());
  EXPECT_FALSE(fs::exists(book / "missing"));

  const std::string prefix = "Failed to parse reading-state.json at " + file().string() + ": ";
  struct Case {
    std::string content, error;
  } cases[] = {
      {"", prefix + "EOF while parsing a value at line 1 column 1"},
      {" \n ", prefix + "EOF while parsing a value at line 1 column 1"},
      {R"({"currentSectionId": "c", "scrollOffset": 1})", prefix + "missing field `readSectionIds` at line 1 column 1"},
      {R"({"currentSectionId": "c", "currentSectionId": "d"})", prefix + "duplicate field `currentSectionId` at line 1 column 27"},
  };
  for (const Case& test : cases) {
    write_text(file(), test.content);
    EXPECT_EQ(load_error(), test.error);
  }
  // A folder in the file's place loads as null, just like no file, instead of giving an error.
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_TRUE(load().is_null());
}

}  // namespace
}  // namespace lf
