/*
 * Runs the knowledge query commands by name against a small book in a temporary folder and checks
 * the JSON or the error text that comes back. The fixture writes a fact map and book links before
 * each test, and its two query helpers add the book's path to the arguments. GoogleTest builds a
 * new fixture for each test, so a test may delete or rewrite these files without affecting the
 * next one. Where lists of ids or names are compared, their order counts too.
 */
#include "services/knowledge/knowledge_queries.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

// The title is derived from the chapter, so "c1" gives "Title of c1"; the chapter test relies on
// this to tell a fact's title from an outline title. The chapter is used twice and therefore not
// moved.
FactMapEntry fact(std::string id, std::string chapter, std::string file, std::uint32_t start, std::uint32_t end) {
  return {std::move(id), chapter, "Title of " + chapter, std::move(file), start, end, std::nullopt, std::nullopt};
}

BookLinkEntry link(std::string file, std::string name, std::uint32_t start, std::uint32_t end) {
  return {std::move(file), std::move(name), "function", start, end, {"c1"}, {"c1-fact-1"}};
}

class KnowledgeQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only this fact has the two optional fields set, so the tests can compare an entry with them
    // to one without.
    FactMapEntry with_context = fact("c1-fact-1", "c1", "src/Loop.rs", 10, 20);
    with_context.paragraph_id = "c1#block-2";
    with_context.context_snippet = "the loop";
    ASSERT_TRUE(write_fact_map(knowledge() / "fact-map.json",
                               {with_context, fact("c1-fact-2", "c1", "src/Loop.rs", 10, 20),
                                fact("c2-fact-1", "c2", "src/other.rs", 1, 2), fact("c3-fact-1", "c3", "src/Loop.rs", 30, 31)}));
    // The range 10-20 occurs in two facts and one link, which gives the distinct-range check
    // duplicates to collapse.
    ASSERT_TRUE(write_book_links(knowledge() / "book-links.json",
                                 {link("src/Loop.rs", "run_event_loop", 10, 20), link("src/Loop.rs", "EventQueue", 5, 40),
                                  link("src/other.rs", "helper_loop", 1, 3)}));
  }
  fs::path knowledge() const { return book / "knowledge"; }
  // The arguments are taken by value, so adding bookPath leaves the caller's object alone.
  Json query(const std::string& name, Json args) {
    args["bookPath"] = book.path().string();
    return commands.ok(name, args);
  }
  std::string query_error(const std::string& name, Json args) {
    args["bookPath"] = book.path().string();
    return commands.error(name, args);
  }
  // Keeps the order and any duplicates of the entries; each entry must hold a text under the key.
  static std::vector<std::string> ids(const Json& entries, const char* key = "id") {
    std::vector<std::string> out;
    for (const Json& entry : entries) out.push_back(entry[key].get<std::string>());
    return out;
  }

  IsolatedHome home;
  CommandHarness commands;
  TempDir book;
};

TEST_F(KnowledgeQueriesTest, FactsByFileCompareNormalisedPathKeysAndLines) {
  // Spaces are trimmed, backslashes become slashes and a leading "./" goes, which leaves
  // "src/Loop.rs". Case is kept, so "src/loop.rs" below finds nothing.
  Json facts = query("query_facts_by_file_command", {{"filePath", " .\\src\\Loop.rs "}});
  EXPECT_EQ(ids(facts), (std::vector<std::string>{"c1-fact-1", "c1-fact-2", "c3-fact-1"}));
  EXPECT_EQ(facts[0].dump(), R"({"id":"c1-fact-1","chapterId":"c1","chapterTitle":"Title of c1","filePath":"src/Loop.rs",)"
                             R"("startLine":10,"endLine":20,"paragraphId":"c1#block-2","contextSnippet":"the loop"})");
  EXPECT_FALSE(facts[1].contains("paragraphId"));
  EXPECT_EQ(query("query_facts_by_file_command", {{"filePath", "src/loop.rs"}}), Json::array());

  // Both ends of a range count: 10 and 20 hit 10-20, 31 hits 30-31, and 21 falls in the gap. A
  // null line filters nothing.
  struct Case {
    Json line;
    std::vector<std::string> ids;
  } cases[] = {
      {nullptr, {"c1-fact-1", "c1-fact-2", "c3-fact-1"}},
      {10, {"c1-fact-1", "c1-fact-2"}},
      {20, {"c1-fact-1", "c1-fact-2"}},
      {21, {}},
      {31, {"c3-fact-1"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ids(query("query_facts_by_file_command", {{"filePath", "./src/Loop.rs"}, {"line", test.line}})), test.ids)
        << test.line;
  }
  EXPECT_NE(query_error("query_facts_by_file_command", {{"filePath", "a"}, {"line", -1}}).find("line"), std::string::npos);
}

TEST_F(KnowledgeQueriesTest, SymbolQueriesMatchLowerCasedNamesAnywhere) {
  // The query becomes "loop". EventQueue stays out although its file is src/Loop.rs, so paths are
  // not searched.
  EXPECT_EQ(ids(query("query_facts_by_symbol_command", {{"symbolName", "  LOOP "}}), "name"),
            (std::vector<std::string>{"run_event_loop", "helper_loop"}));
  EXPECT_EQ(ids(query("query_facts_by_symbol_command", {{"symbolName", "eventq"}}), "name"),
            (std::vector<std::string>{"EventQueue"}));
  // A blank name matches every link; with a file path given, only the file narrows the answer.
  EXPECT_EQ(ids(query("query_facts_by_symbol_command", {{"symbolName", " "}}), "name").size(), 3u);
  EXPECT_EQ(ids(query("query_facts_by_symbol_command", {{"symbolName", ""}, {"filePath", "./src/other.rs"}}), "name"),
            (std::vector<std::string>{"helper_loop"}));
  // All links have the kind "function", so an empty answer shows that the kind is not searched.
  EXPECT_EQ(query("query_facts_by_symbol_command", {{"symbolName", "function"}}), Json::array());
}

TEST_F(KnowledgeQueriesTest, FileKnowledgeGathersFactsLinksAndDistinctRanges) {
  Json answer = query("query_file_knowledge_command", {{"filePath", "src/Loop.rs"}});
  EXPECT_EQ(ids(answer["facts"]).size(), 3u);
  EXPECT_EQ(ids(answer["links"], "name"), (std::vector<std::string>{"run_event_loop", "EventQueue"}));
  // Ranges are sorted by start line and only equal ones collapse: 5-40 covers the other two but
  // does not absorb them.
  EXPECT_EQ(answer["referencedRanges"].dump(),
            R"([{"startLine":5,"endLine":40},{"startLine":10,"endLine":20},{"startLine":30,"endLine":31}])");
  EXPECT_EQ(query("query_file_knowledge_command", {{"filePath", "src/none.rs"}}).dump(),
            R"({"facts":[],"links":[],"referencedRanges":[]})");

  fs::remove(knowledge() / "book-links.json");
  EXPECT_EQ(query_error("query_file_knowledge_command", {{"filePath", "src/Loop.rs"}}),
            "IO error: No such file or directory (os error 2)");
  fs::remove(knowledge() / "fact-map.json");
  EXPECT_EQ(query_error("query_facts_by_file_command", {{"filePath", "src/Loop.rs"}}),
            "IO error: No such file or directory (os error 2)");
  // The book links are still missing here, so this message also shows that the fact map's failure
  // is the one reported.
  write_text(knowledge() / "fact-map.json", "  \n");
  EXPECT_EQ(query_error("query_file_knowledge_command", {{"filePath", "src/Loop.rs"}}),
            "File is empty: " + (knowledge() / "fact-map.json").string());
}

TEST_F(KnowledgeQueriesTest, ChaptersByFileJoinCitationsAndKeyFilesInOutlineOrder) {
  // The array is deliberately not in "order" sequence: c1 stands second but has order 4 and must
  // come last. The number among c5's key files and the text among the chapters must be passed over
  // without an error.
  write_text(book / "outline.json", R"({"chapters": [
    {"id": "c3", "order": 1, "title": "Third", "keyFiles": ["src/Loop.rs"]},
    {"id": "c1", "order": 4, "title": "First", "keyFiles": ["./src/Loop.rs"]},
    {"id": "c5", "order": 2, "keyFiles": [7, " src\\Loop.rs"]},
    {"order": 3, "title": "No id", "keyFiles": ["src/Loop.rs"]},
    {"id": "c6", "order": -1, "title": "Odd", "keyFiles": ["src/other.rs"]},
    "not a chapter"]})");
  Json chapters = query("query_chapters_by_file_command", {{"filePath", "src/Loop.rs"}});
  // c1 has two facts and a key file for this path yet appears once, as "fact" and with the fact
  // map's title instead of "First". c5 has no title and gets the default one.
  EXPECT_EQ(chapters.dump(), Json::parse(R"([
    {"chapterId": "c3", "chapterTitle": "Title of c3", "chapterOrder": 1, "referenceKind": "fact"},
    {"chapterId": "c5", "chapterTitle": "章节", "chapterOrder": 2, "referenceKind": "keyFile"},
    {"chapterId": "", "chapterTitle": "No id", "chapterOrder": 3, "referenceKind": "keyFile"},
    {"chapterId": "c1", "chapterTitle": "Title of c1", "chapterOrder": 4, "referenceKind": "fact"}])").dump());

  // Without a fact map only the outline answers; without an outline orders are 0.
  fs::remove(knowledge() / "fact-map.json");
  EXPECT_EQ(ids(query("query_chapters_by_file_command", {{"filePath", "src/other.rs"}}), "chapterId"),
            (std::vector<std::string>{"c6"}));
  fs::remove(book / "outline.json");
  ASSERT_TRUE(write_fact_map(knowledge() / "fact-map.json", {fact("c2-fact-1", "c2", "src/other.rs", 1, 2)}));
  EXPECT_EQ(query("query_chapters_by_file_command", {{"filePath", "src/other.rs"}}).dump(),
            R"([{"chapterId":"c2","chapterTitle":"Title of c2","chapterOrder":0,"referenceKind":"fact"}])");
}

}  // namespace
}  // namespace lf
