/*
 * Drives the book search command through the dispatcher against real chapter files and pins which
 * lines match, how a hit is labelled and where results stop. Each test takes an isolated home, so
 * books made there stay apart from the user's. A folder with nothing but a chapters directory is
 * enough for a search; the outline only supplies ids and titles.
 */
#include "services/books/book_search.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

Json search(CommandHarness& commands, const fs::path& book, const std::string& query) {
  return commands.ok("search_book_command", {{"bookPath", book.string()}, {"query", query}});
}

TEST(BookSearchTest, FindsLinesIgnoringCaseAndTrimsTheSnippet) {
  IsolatedHome home;
  CommandHarness commands;
  Json outline = Json::parse(R"({"chapters": [{"id": "loop", "order": 1, "title": "The loop"}]})");
  fs::path book = commands.ok("save_book_outline_command", {{"sourcePath", "/src"}, {"meta", {{"id", "b"}}},
                                                             {"outline", outline}, {"glossary", Json::object()}})["bookPath"]
                      .get<std::string>();
  // Lines end in CRLF or LF, and neither may reach a snippet. The final two lines hold "event" and
  // "loop" apart, so a match never spans a line break.
  write_text(book / "chapters" / "01-the-loop.md",
             "# Loops\r\n\r\n    The event loop runs here\r\nnothing\r\nEVENT LOOPS\r\nevent\nloop\n");
  write_text(book / "chapters" / "02-greek.md", "Η ΟΔΟΣ\nη οδος μας\n");

  EXPECT_EQ(search(commands, book, "  Event LOOP  ").dump(), Json::parse(R"([
    {"chapterId": "loop", "chapterOrder": 1, "chapterTitle": "The loop", "snippet": "The event loop runs here", "lineNumber": 3},
    {"chapterId": "loop", "chapterOrder": 1, "chapterTitle": "The loop", "snippet": "EVENT LOOPS", "lineNumber": 5}])").dump());

  // Full Unicode lower-casing: capital sigma and the other capitals fold, not only ASCII.
  Json greek = search(commands, book, "ΟΔΟΣ");
  ASSERT_EQ(greek.size(), 2u) << greek.dump();
  EXPECT_EQ(greek[1]["snippet"], "η οδος μας");
  EXPECT_EQ(greek[1]["chapterId"], "02-greek");  // no outline entry: the file's stem
  EXPECT_EQ(greek[1]["chapterOrder"], 2);
}

TEST(BookSearchTest, BlankQueriesAndMissingBooksFindNothing) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir folder;
  write_text(folder / "chapters" / "01-a.md", "\xFF not text");
  // A blank query does not even read the chapters, so the unreadable file does not matter.
  EXPECT_EQ(search(commands, folder.path(), " \t\u3000"), Json::array());
  // The same file now fails the whole search, since this query is not blank.
  EXPECT_EQ(commands.error("search_book_command", {{"bookPath", folder.path().string()}, {"query", "x"}}),
            "IO error: stream did not contain valid UTF-8 (" + (folder / "chapters" / "01-a.md").string() + ")");
  EXPECT_EQ(search(commands, folder / "missing", "x"), Json::array());
}

TEST(BookSearchTest, SnippetsAreCutByCharactersAndHitsStopAtFifty) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir book;
  std::string long_line;
  for (int i = 0; i < 299; ++i) long_line += "é";
  long_line += "Z";
  // The only match is character 300, past the 160-character cut, so matching uses the full line
  // and the snippet need not contain the match.
  write_text(book / "chapters" / "01-long.md", long_line + "\n");
  Json hits = search(commands, book.path(), "z");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["snippet"], long_line.substr(0, 320));  // 160 two-byte characters

  std::string many;
  for (int i = 0; i < 40; ++i) many += "match\n";
  write_text(book / "chapters" / "03-c.md", many);
  write_text(book / "chapters" / "02-b.md", many);
  write_text(book / "chapters" / "03-a.md", "x\nmatch\n");
  write_text(book / "chapters" / "04-d.md", many);
  hits = search(commands, book.path(), "MATCH");
  ASSERT_EQ(hits.size(), 50u);
  EXPECT_EQ(hits[39]["chapterId"], "02-b");
  EXPECT_EQ(hits[39]["lineNumber"], 40);
  // Two chapter files share order 3: their hits interleave by line number.
  EXPECT_EQ(hits[40]["chapterId"], "03-c");
  EXPECT_EQ(hits[40]["lineNumber"], 1);
  EXPECT_EQ(hits[41]["chapterId"], "03-a");
  EXPECT_EQ(hits[41]["lineNumber"], 2);
  EXPECT_EQ(hits[42]["chapterId"], "03-c");
  EXPECT_EQ(hits[42]["lineNumber"], 2);
  EXPECT_EQ(hits[49]["chapterId"], "03-c");
}

}  // namespace
}  // namespace lf
