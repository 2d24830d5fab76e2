// The reading road of a book through the dispatcher: a book written by the book commands over a
// small source tree is listed, searched, queried by file and symbol, explained, searched from the
// palette and finally deleted.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

constexpr const char* kLoopRs = R"(pub struct EventLoop {
    queue: Vec<u32>,
}

pub fn run_event_loop(events: &mut EventLoop) {
    while let Some(event) = events.queue.pop() {
        handle(event);
    }
}
)";

// The steps build on one another: the chapter needs the book, the queries need the citation stored
// with the chapter, and the deletion comes last because it removes everything the others read.
TEST(ReadingRoadTest, AWrittenBookIsListedSearchedQueriedAndDeleted) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  write_text(source / "src" / "loop.rs", kLoopRs);
  Json outline = Json::parse(R"({"chapters": [{"id": "c1", "order": 1, "title": "The Event Loop",
    "summary": "How events are handled", "keyFiles": ["src/loop.rs"]}]})");
  Json meta = {{"id", "b1"}, {"title", "Loops"}, {"sourcePath", source.path().string()}};
  std::string book = commands.ok("save_book_outline_command", {{"sourcePath", source.path().string()}, {"meta", meta},
                                                               {"outline", outline}, {"glossary", {{"terms", Json::array()}}}})
                         ["bookPath"].get<std::string>();
  commands.ok("save_chapter_command", {{"bookPath", book}, {"chapterId", "c1"}, {"order", 1}, {"title", "The Event Loop"},
                                       {"content", "# The Event Loop\n\nThe loop pops events [FACT:src/loop.rs:6-7].\n"}});

  Json list = commands.ok("list_books_command");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["bookPath"], book);
  // The status stays "generating" even though the outline's only chapter has been saved.
  EXPECT_EQ(list[0]["status"], "generating");
  EXPECT_EQ(list[0]["completedChapterCount"], 1);

  Json hits = commands.ok("search_book_command", {{"bookPath", book}, {"query", "POPS"}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["lineNumber"], 3);

  // The citation was snapped onto run_event_loop (lines 5-9) when the chapter was saved.
  Json knowledge = commands.ok("query_file_knowledge_command", {{"bookPath", book}, {"filePath", "./src/loop.rs"}});
  // The leading "./" of the queried path is ignored, so it finds the fact stored under
  // src/loop.rs.
  ASSERT_EQ(knowledge["facts"].size(), 1u);
  EXPECT_EQ(knowledge["facts"][0]["startLine"], 5);
  EXPECT_EQ(knowledge["links"][0]["name"], "run_event_loop");
  EXPECT_EQ(knowledge["referencedRanges"].dump(), R"([{"startLine":5,"endLine":9}])");
  EXPECT_EQ(commands.ok("query_facts_by_file_command", {{"bookPath", book}, {"filePath", "src/loop.rs"}, {"line", 9}}).size(), 1u);
  // Part of a name in another case is enough: EVENT_LOOP matches run_event_loop.
  EXPECT_EQ(commands.ok("query_facts_by_symbol_command", {{"bookPath", book}, {"symbolName", "EVENT_LOOP"}}).size(), 1u);
  // The chapter both cites this file and lists it in keyFiles, yet it appears once, as a fact
  // reference.
  EXPECT_EQ(commands.ok("query_chapters_by_file_command", {{"bookPath", book}, {"filePath", "src/loop.rs"}}).dump(),
            R"([{"chapterId":"c1","chapterTitle":"The Event Loop","chapterOrder":1,"referenceKind":"fact"}])");

  Json explanation = {{"id", "e1"}, {"projectId", "p"}, {"symbolName", "EventLoop"}, {"filePath", "src/loop.rs"},
                      {"architectureContext", "Holds the queue"}, {"responsibility", "Keeps pending events"},
                      {"codeDeepDive", "d"}, {"designRationale", "r"}, {"snippetStartLine", 1}, {"snippetEndLine", 3},
                      {"updatedAt", "2026-01-01T00:00:00+00:00"}};
  commands.ok("save_four_layer_explain_command", {{"bookPath", book}, {"record", explanation}});
  Json found = commands.ok("search_unified_knowledge_command", {{"bookPath", book}, {"query", "event loop"}});
  std::vector<std::string> ids;
  for (const Json& item : found["items"]) ids.push_back(item["id"].get<std::string>());
  // The order is part of the check: the fact comes before the chapter. The explanation is absent,
  // as its symbol EventLoop has no space in it.
  EXPECT_EQ(ids, (std::vector<std::string>{"fact-c1-fact-1", "chapter-c1"}));
  // Written as one word and limited to symbols, the query now reaches the explanation.
  found = commands.ok("search_unified_knowledge_command", {{"bookPath", book}, {"query", "eventloop"}, {"category", "symbol"}});
  ASSERT_EQ(found["total"], 1);
  EXPECT_EQ(found["items"][0]["id"], "explain-e1");

  EXPECT_TRUE(commands.ok("delete_book_command", {{"bookPath", book}}).is_null());
  // It was the project's only book, so the project folder goes as well.
  EXPECT_FALSE(fs::exists(fs::path(book).parent_path()));
  EXPECT_EQ(commands.ok("list_books_command"), Json::array());
}

}  // namespace
}  // namespace lf
