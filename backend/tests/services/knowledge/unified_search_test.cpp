/*
 * Runs the unified search command against a small book folder on disk and pins which records
 * match, how hits are ranked and what each hit carries. The fixture writes the JSON sources before
 * each test; search() sends the command with the book path, and ids() reduces an answer to its hit
 * ids in rank order. Tests that need other data overwrite or remove files after setup and search
 * again, so the command has to read the book anew instead of keeping an earlier load. The last
 * test builds its own nearly empty book to measure subtitle lengths.
 */
#include "services/knowledge/unified_search.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

// A book with one or two entries in each of the six sources the search reads.
class UnifiedSearchTest : public ::testing::Test {
 protected:
  // Some entries hold values of the wrong type: an alias 5, a term that is plain text, the lines
  // -1 and 1.5, a concept 3. The expected answers drop just that value and keep the rest of the
  // record; the term that is no object yields no hit at all.
  void SetUp() override {
    write_text(book / "knowledge" / "book-links.json", R"({"links": [
      {"filePath": "src/parse.rs", "name": "Parse", "kind": "function", "startLine": 1, "endLine": 5,
       "chapterIds": ["c1", "c2"], "factIds": ["c1-fact-1"]},
      {"filePath": "src/io.rs", "name": "read_all", "kind": "fn", "startLine": 3, "endLine": 4,
       "chapterIds": [], "factIds": ["c2-fact-1"]}]})");
    // This name matches the query "parse", so its absence from an answer shows that the index was
    // not used while book-links.json could be loaded.
    write_text(book / "knowledge" / "symbol-index.json", R"({"symbols": [
      {"filePath": "src/parse.rs", "name": "parse_index_only", "kind": "struct", "startLine": 7, "endLine": 8}]})");
    write_text(book / "glossary.json", R"({"terms": [
      {"term": "parser", "definition": "Turns text into trees", "aliases": ["syntax reader", 5], "firstChapterId": "c1"},
      {"term": "Lexer", "definition": "Splits text", "plainExplanation": "comes before any parse"},
      "not a term"]})");
    write_text(book / "outline.json", R"({"chapters": [
      {"id": "c1", "order": 1, "title": "Parsing input", "summary": "How text is read", "keyFiles": ["src/parse.rs"]},
      {"id": "c2", "title": "Output", "summary": "", "keyFiles": []}]})");
    write_text(book / "knowledge" / "fact-map.json", R"({"facts": [
      {"id": "c1-fact-1", "chapterId": "c1", "chapterTitle": "Parsing input", "filePath": "src/parse.rs",
       "startLine": 1, "endLine": 5, "paragraphId": "c1#block-1", "contextSnippet": "parse runs first"},
      {"id": "c2-fact-1", "chapterId": "c2", "chapterTitle": "Output", "filePath": "src/io.rs", "startLine": 3, "endLine": 4}]})");
    // Step s2 has no kind, reason or filePath, so its hit falls back to the badge word "step" and
    // carries neither subtitle nor filePath. It matches through the concept "PARSE tree" alone.
    write_text(book / "project-map.json", R"({"modules": [], "learningPath": [
      {"id": "s1", "title": "Read myparse", "kind": "entry", "reason": "start here", "filePath": "src/parse.rs",
       "startLine": 1, "endLine": 9, "keyConcepts": ["parsing"]},
      {"id": "s2", "title": "Step two", "startLine": -1, "endLine": 1.5, "keyConcepts": ["PARSE tree", 3]}]})");
    write_text(book / "knowledge" / "four-layer-explains.json", R"({"explains": [
      {"id": "e1", "projectId": "p", "symbolName": "parse_all", "filePath": "src/parse.rs",
       "architectureContext": "Top of the parse stage", "responsibility": "", "codeDeepDive": "d",
       "designRationale": "r", "snippetStartLine": 3, "updatedAt": "t"}]})");
  }

  // A null category leaves the argument out of the call, which is a different request from an
  // empty string: the category test expects seven hits for the first and six for the second.
  Json search(const std::string& query, const Json& category = Json()) {
    Json args = {{"bookPath", book.path().string()}, {"query", query}};
    if (!category.is_null()) args["category"] = category;
    return commands.ok("search_unified_knowledge_command", args);
  }
  static std::vector<std::string> ids(const Json& result) {
    std::vector<std::string> out;
    for (const Json& item : result["items"]) out.push_back(item["id"].get<std::string>());
    return out;
  }

  // Members are constructed in this order and destroyed in reverse, so the isolated home is in
  // place before the command harness starts and outlives it.
  IsolatedHome home;
  CommandHarness commands;
  TempDir book;
};

// The query comes back untrimmed, and a blank one gives the same empty answer even beside a
// category that does not exist.
TEST_F(UnifiedSearchTest, ABlankQueryAnswersNothingAndEchoesTheQuery) {
  EXPECT_EQ(search(" \t ").dump(), R"({"query":" \t ","total":0,"items":[]})");
  EXPECT_EQ(search("", "no such category").dump(), R"({"query":"","total":0,"items":[]})");
}

// "Parse" equals the trimmed query without regard to case, "parser" and "parse_all" begin with it,
// and the other four titles do neither. Inside each group the shorter title stands first, which is
// why "Step two" precedes "Read myparse" although only the latter contains the query.
TEST_F(UnifiedSearchTest, HitsOfEverySourceAreRankedByHowTheirTitleMatches) {
  Json result = search("  PARSE ");
  EXPECT_EQ(result.dump(), Json::parse(R"json({"query": "  PARSE ", "total": 7, "items": [
    {"id": "sym-src/parse.rs-Parse", "category": "symbol", "title": "Parse", "subtitle": "src/parse.rs:1",
     "badge": "function (2章)", "filePath": "src/parse.rs", "startLine": 1, "endLine": 5, "chapterId": "c1"},
    {"id": "concept-parser", "category": "concept", "title": "parser", "subtitle": "Turns text into trees",
     "badge": "核心概念", "chapterId": "c1", "snippet": "Turns text into trees", "concepts": ["syntax reader"]},
    {"id": "explain-e1", "category": "symbol", "title": "parse_all", "subtitle": "Top of the parse stage",
     "badge": "四层解读", "filePath": "src/parse.rs", "startLine": 3, "snippet": "Top of the parse stage"},
    {"id": "step-s2", "category": "learningStep", "title": "Step two", "badge": "学习路径 · step",
     "concepts": ["PARSE tree"], "stepId": "s2"},
    {"id": "step-s1", "category": "learningStep", "title": "Read myparse", "subtitle": "start here",
     "badge": "学习路径 · entry", "filePath": "src/parse.rs", "startLine": 1, "endLine": 9,
     "concepts": ["parsing"], "stepId": "s1"},
    {"id": "fact-c1-fact-1", "category": "fact", "title": "Parsing input", "subtitle": "src/parse.rs:L1-L5",
     "badge": "书中引用", "filePath": "src/parse.rs", "startLine": 1, "endLine": 5, "chapterId": "c1",
     "chapterTitle": "Parsing input", "snippet": "parse runs first"},
    {"id": "chapter-c1", "category": "chapter", "title": "第1章 Parsing input", "subtitle": "How text is read",
     "badge": "章节", "filePath": "src/parse.rs", "startLine": 1, "endLine": 1, "chapterId": "c1",
     "chapterTitle": "Parsing input"}]})json").dump());

  // Hits through file paths and other match texts; a term matching only in its plain explanation
  // is no hit; a chapter without an order is chapter 0 and keeps lines 1-1 without a key file.
  result = search("output");
  // The fact has no snippet and matches by its chapterTitle, which also serves as its title.
  EXPECT_EQ(ids(result), (std::vector<std::string>{"fact-c2-fact-1", "chapter-c2"}));
  EXPECT_EQ(result["items"][1].dump(), R"({"id":"chapter-c2","category":"chapter","title":"第0章 Output","badge":"章节",)"
                                       R"("startLine":1,"endLine":1,"chapterId":"c2","chapterTitle":"Output"})");
  EXPECT_FALSE(result["items"][0].contains("snippet"));
  // Both records match by the path src/io.rs. Neither title begins with the query, so "Output"
  // with 6 characters comes before "read_all" with 8.
  EXPECT_EQ(ids(search("io.rs")), (std::vector<std::string>{"fact-c2-fact-1", "sym-src/io.rs-read_all"}));
  // The badge counts chapterIds, and chapterId is the first of them. An empty list gives 0 and no
  // chapterId key, where Parse with c1 and c2 shows 2 and c1.
  EXPECT_EQ(search("io.rs")["items"][1]["badge"], "fn (0章)");
  EXPECT_FALSE(search("io.rs")["items"][1].contains("chapterId"));
  EXPECT_EQ(ids(search("comes before")), std::vector<std::string>{});
  // The alias "syntax reader" is matched without regard to case.
  EXPECT_EQ(ids(search("SYNTAX")), std::vector<std::string>{"concept-parser"});
}

TEST_F(UnifiedSearchTest, CategoriesSelectSourcesAsWritten) {
  // The hits for "parse" without explain-e1, as expected when the category is empty or is "all"
  // written with other case or spaces.
  const std::vector<std::string> five = {"sym-src/parse.rs-Parse", "concept-parser", "step-s2", "step-s1",
                                         "fact-c1-fact-1", "chapter-c1"};
  // Two comparisons are at work. The four-layer explains join only for a missing category or for
  // exactly "all", "symbol" or "explain", while the other sources accept a category after trimming
  // and ignoring case. So "Symbol " still finds the link but loses explain-e1, and "Explain" finds
  // nothing.
  struct Case {
    Json category;
    std::vector<std::string> ids;
  } cases[] = {
      {nullptr, {"sym-src/parse.rs-Parse", "concept-parser", "explain-e1", "step-s2", "step-s1", "fact-c1-fact-1", "chapter-c1"}},
      {"all", {"sym-src/parse.rs-Parse", "concept-parser", "explain-e1", "step-s2", "step-s1", "fact-c1-fact-1", "chapter-c1"}},
      {"", five},
      {" ALL ", five},
      {"symbol", {"sym-src/parse.rs-Parse", "explain-e1"}},
      {"Symbol ", {"sym-src/parse.rs-Parse"}},
      {"explain", {"explain-e1"}},
      {"Explain", {}},
      {"concept", {"concept-parser"}},
      {"CHAPTER", {"chapter-c1"}},
      {" fact", {"fact-c1-fact-1"}},
      {"learningStep", {"step-s2", "step-s1"}},
      {"learning", {"step-s2", "step-s1"}},
      {"learning_step", {}},
      {"steps", {}},
  };
  for (const Case& test : cases) {
    Json result = search("parse", test.category);
    EXPECT_EQ(ids(result), test.ids) << test.category;
    EXPECT_EQ(result["total"], test.ids.size()) << test.category;
  }
}

TEST_F(UnifiedSearchTest, TheSymbolIndexServesOnlyWhenTheBookLinksCannotBeLoaded) {
  // A well-formed file with an empty list counts as loaded, so the index is not asked and only the
  // explain hit is left.
  write_text(book / "knowledge" / "book-links.json", R"({"links": []})");
  EXPECT_EQ(ids(search("parse", "symbol")), (std::vector<std::string>{"explain-e1"}));
  // A name that is a number makes the whole links file fail to load, which brings in the symbol
  // index just as a removed file does below.
  write_text(book / "knowledge" / "book-links.json", R"({"links": [{"name": 1}]})");
  Json result = search("parse", "symbol");
  EXPECT_EQ(ids(result), (std::vector<std::string>{"explain-e1", "sym-src/parse.rs-parse_index_only"}));
  EXPECT_EQ(result["items"][1]["badge"], "struct");
  fs::remove(book / "knowledge" / "book-links.json");
  EXPECT_EQ(search("parse", "symbol")["total"], 2);
  fs::remove(book / "knowledge" / "symbol-index.json");
  EXPECT_EQ(search("parse", "symbol")["total"], 1);

  // Broken files only remove their own hits.
  for (const char* file : {"glossary.json", "outline.json", "project-map.json", "knowledge/fact-map.json",
                           "knowledge/four-layer-explains.json"}) {
    // Both symbol files are gone by now, so breaking these five leaves no source with a hit. The
    // answer is still an empty result and not an error.
    write_text(book / file, "{broken");
  }
  EXPECT_EQ(search("parse").dump(), R"({"query":"parse","total":0,"items":[]})");
  EXPECT_EQ(search("parse", "no such").dump(), R"({"query":"parse","total":0,"items":[]})");
}

TEST_F(UnifiedSearchTest, AtMostSixtyItemsOfTheRankedHitsAreAnswered) {
  Json terms = Json::array();
  // Numbering from 100 keeps every title at eight characters, so length cannot reorder the hits
  // and item 59 is "term 159".
  for (int i = 0; i < 75; ++i) terms.push_back({{"term", "term " + std::to_string(100 + i)}, {"definition", "d"}});
  write_text(book / "glossary.json", Json{{"terms", terms}}.dump());
  Json result = search("TERM");
  // The total counts the hits before the cut to 60.
  EXPECT_EQ(result["total"], 75);
  ASSERT_EQ(result["items"].size(), 60u);
  EXPECT_EQ(result["items"][0]["title"], "term 100");
  EXPECT_EQ(result["items"][59]["title"], "term 159");
}

TEST(UnifiedSearchSubtitleTest, SubtitlesAreCutByCharacters) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir book;
  std::string long_text;
  // Each character takes three bytes in UTF-8, so 130 of them exceed both limits, and the expected
  // cuts below are given in bytes as 120 * 3 and 90 * 3. A limit counted in bytes would keep only
  // a third of that.
  for (int i = 0; i < 130; ++i) long_text += "字";
  write_text(book / "glossary.json", Json{{"terms", {{{"term", "t"}, {"definition", "d"}, {"plainExplanation", long_text}}}}}.dump());
  write_text(book / "knowledge" / "four-layer-explains.json",
             Json{{"explains", {{{"id", "e"}, {"projectId", "p"}, {"symbolName", "t"}, {"filePath", "f"},
                                 {"architectureContext", "a"}, {"responsibility", long_text}, {"codeDeepDive", ""},
                                 {"designRationale", ""}, {"summary", "s"}, {"updatedAt", ""}}}}}
                 .dump());
  Json result = commands.ok("search_unified_knowledge_command", {{"bookPath", book.path().string()}, {"query", "t"}});
  ASSERT_EQ(result["items"].size(), 2u);
  // The concept hit prefers plainExplanation over the definition "d" and keeps 120 characters.
  EXPECT_EQ(result["items"][0]["subtitle"], long_text.substr(0, 120 * 3));
  // The explain hit takes its subtitle from responsibility, falling back to architectureContext
  // when that is empty, as e1 in the fixture shows. It keeps 90 characters.
  EXPECT_EQ(result["items"][1]["subtitle"], long_text.substr(0, 90 * 3));
  // A summary is preferred as the snippet; e1 has none and shows its architectureContext.
  EXPECT_EQ(result["items"][1]["snippet"], "s");
}

}  // namespace
}  // namespace lf
