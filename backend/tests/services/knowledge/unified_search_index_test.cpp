// The search keeps a prepared index of each book between queries: the hits and their order are
// written out below for a small book, asked first with a fresh index and then from the kept one,
// and again after its files change, break or go away. A large book is scanned in parts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "services/knowledge/unified_search.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// Sets a file's modification time back, as for a book written a while ago.
void age(const fs::path& file, int seconds) {
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

const char* const kBookFiles[] = {"knowledge/book-links.json", "knowledge/symbol-index.json", "knowledge/fact-map.json",
                                  "glossary.json",             "outline.json",                "project-map.json",
                                  "knowledge/four-layer-explains.json"};

void age_book(const fs::path& book) {
  for (const char* name : kBookFiles) {
    if (fs::exists(book / name)) age(book / name, 120);
  }
}

// One or more entries in each source: names in Chinese, with capitals outside ASCII, with path
// punctuation; titles that equal, start with or merely contain the queries below.
void write_small_book(const fs::path& book) {
  write_text(book / "knowledge" / "book-links.json", R"({"links": [
    {"filePath": "src/io/read.rs", "name": "io::read", "kind": "function", "startLine": 1, "endLine": 4, "chapterIds": ["c1"], "factIds": []},
    {"filePath": "src/解析/mod.rs", "name": "解析器", "kind": "struct", "startLine": 5, "endLine": 9, "chapterIds": ["c2"], "factIds": ["f2"]},
    {"filePath": "src/a.rs", "name": "Parser", "kind": "struct", "startLine": 2, "endLine": 3, "chapterIds": [], "factIds": []}]})");
  write_text(book / "knowledge" / "symbol-index.json", R"({"symbols": [
    {"filePath": "src/only_index.rs", "name": "parse_from_index", "kind": "struct", "startLine": 1, "endLine": 2}]})");
  write_text(book / "glossary.json", R"({"terms": [
    {"term": "parse", "definition": "Reads text", "aliases": ["Ärger"], "firstChapterId": "c1"},
    {"term": "Straße", "definition": "a road", "plainExplanation": "路"},
    {"term": "İstanbul", "definition": "city"}]})");
  write_text(book / "outline.json", R"({"chapters": [
    {"id": "c1", "order": 1, "title": "Parsing", "summary": "How text becomes trees", "keyFiles": ["src/a.rs"]},
    {"id": "c2", "order": 2, "title": "解析器与索引", "summary": "索引的构建", "keyFiles": []}]})");
  write_text(book / "knowledge" / "fact-map.json", R"({"facts": [
    {"id": "f1", "chapterId": "c1", "chapterTitle": "Parsing", "filePath": "src/a.rs", "startLine": 2, "endLine": 3,
     "contextSnippet": "parse [1] then render"},
    {"id": "f2", "chapterId": "c2", "chapterTitle": "解析器与索引", "filePath": "src/解析/mod.rs", "startLine": 5,
     "endLine": 9, "contextSnippet": "a->b 链接"}]})");
  write_text(book / "project-map.json", R"({"learningPath": [
    {"id": "s1", "title": "Parse", "kind": "entry", "reason": "start here", "filePath": "src/a.rs", "startLine": 1,
     "endLine": 2, "keyConcepts": ["索引"]},
    {"id": "s2", "title": "Render", "kind": "step", "reason": "after parse", "keyConcepts": []}]})");
  write_text(book / "knowledge" / "four-layer-explains.json", R"({"explains": [
    {"id": "e1", "projectId": "p", "symbolName": "render", "filePath": "src/r.rs", "architectureContext": "Draws ÄRGER",
     "responsibility": "", "codeDeepDive": "d", "designRationale": "r", "snippetStartLine": 4, "updatedAt": "t"}]})");
  age_book(book);
}

struct Case {
  std::string query;
  std::optional<std::string> category;
  std::vector<std::string> ids;
};

std::vector<std::string> ids_of(const UnifiedSearchResult& result) {
  std::vector<std::string> ids;
  for (const UnifiedSearchItem& item : result.items) ids.push_back(item.id);
  return ids;
}

void expect_answers(const fs::path& book, const std::vector<Case>& cases) {
  for (const Case& test : cases) {
    SCOPED_TRACE("query \"" + test.query + "\", category " + test.category.value_or("(none)"));
    UnifiedSearchResult result = search_unified_knowledge(book, test.query, test.category);
    EXPECT_EQ(ids_of(result), test.ids);
    EXPECT_EQ(result.total, test.ids.size());
    EXPECT_EQ(result.query, test.query);
  }
}

// Ranking: a title equal to the query, then one starting with it, then the rest; within each,
// shorter titles (in bytes) first; ties keep the order of the sources (symbols, terms, chapters,
// citations, learning steps, explanations). A chapter's title carries its "第N章 " prefix.
const std::vector<Case> kSmallBookCases = {
    {"  PARSE ", std::nullopt, {"concept-parse", "step-s1", "sym-src/a.rs-Parser", "step-s2", "fact-f1"}},
    {"parse", "learning", {"step-s1", "step-s2"}},
    {"解析", std::nullopt, {"sym-src/解析/mod.rs-解析器", "fact-f2", "chapter-c2"}},
    {"索引", std::nullopt, {"step-s1", "fact-f2", "chapter-c2"}},
    {"ärger", std::nullopt, {"concept-parse", "explain-e1"}},
    {"ÄRGER", "concept", {"concept-parse"}},
    // Lower-casing, not case folding: ß is no "ss", and a title compares in its lower-case form.
    {"STRASSE", std::nullopt, {}},
    {"STRAßE", std::nullopt, {"concept-Straße"}},
    {"İSTANBUL", std::nullopt, {"concept-İstanbul"}},
    {"io::read", std::nullopt, {"sym-src/io/read.rs-io::read"}},
    {"->", std::nullopt, {"fact-f2"}},
    {"[1", std::nullopt, {"fact-f1"}},
    // Equal lengths keep the sources' order: the symbol "Parser" before the explanation "render".
    {"src/", std::nullopt,
     {"sym-src/a.rs-Parser", "explain-e1", "fact-f1", "sym-src/io/read.rs-io::read", "sym-src/解析/mod.rs-解析器",
      "chapter-c1", "fact-f2"}},
    {"src/", "symbol",
     {"sym-src/a.rs-Parser", "explain-e1", "sym-src/io/read.rs-io::read", "sym-src/解析/mod.rs-解析器"}},
    {"src/", "fact", {"fact-f1", "fact-f2"}},
    {"src/", "nothing", {}},
    // Texts are searched one by one: a query spanning the end of one and the start of the next,
    // or two entries, finds nothing.
    {"sereads", std::nullopt, {}},
    {"ärgerstraße", std::nullopt, {}},
    {"zzz", std::nullopt, {}},
    {"  ", std::nullopt, {}},
};

TEST(UnifiedSearchIndexTest, AnswersOfAFreshAndOfAKeptIndex) {
  TempDir book;
  write_small_book(book.path());
  expect_answers(book.path(), kSmallBookCases);
  expect_answers(book.path(), kSmallBookCases);  // from the kept index
}

TEST(UnifiedSearchIndexTest, ChangedDamagedAndRemovedFilesAreReadAgain) {
  TempDir book;
  write_small_book(book.path());
  expect_answers(book.path(), {{"parse", std::nullopt, {"concept-parse", "step-s1", "sym-src/a.rs-Parser", "step-s2", "fact-f1"}}});

  // Rewritten and read soon after, then aged.
  write_text(book / "glossary.json", R"({"terms": [{"term": "parsed", "definition": "d"}]})");
  write_text(book / "project-map.json", R"({"learningPath": []})");
  const std::vector<Case> rewritten = {
      {"parse", std::nullopt, {"sym-src/a.rs-Parser", "concept-parsed", "fact-f1"}},
      {"ärger", std::nullopt, {"explain-e1"}}};
  expect_answers(book.path(), rewritten);
  age_book(book.path());
  expect_answers(book.path(), rewritten);

  // Damaged book links: the symbol index serves. A removed glossary and a citation map that is
  // now a folder lose only their own hits.
  write_text(book / "knowledge" / "book-links.json", "{\"links\": [");
  age(book / "knowledge" / "book-links.json", 60);
  fs::remove(book / "glossary.json");
  fs::remove(book / "knowledge" / "fact-map.json");
  fs::create_directory(book / "knowledge" / "fact-map.json");
  expect_answers(book.path(), {{"parse", std::nullopt, {"sym-src/only_index.rs-parse_from_index"}},
                               {"src/", "fact", {}},
                               {"parsed", std::nullopt, {}}});
}

// A book large enough that its citations are scanned in parts on several threads (32,000
// citations, over 2 MB of match texts): hits from every part come back in one order, and ties
// of rank are broken by place across the parts.
TEST(UnifiedSearchIndexTest, ALargeBookScannedInPartsAnswersAsOneScan) {
  TempDir book;
  const std::set<int> marked = {10, 9000, 17000, 25000, 31990};
  Json facts = Json::array();
  for (int i = 0; i < 32000; ++i) {
    std::string snippet = "step " + std::to_string(i) + " of a long road through the scheduler";
    if (marked.contains(i)) snippet += " Marker";
    // The first marked citation has the longest title and ranks last; the others tie.
    std::string title = i == 10 ? "The long chapter" : i % 2 == 0 ? "Short" : "Other";
    facts.push_back({{"id", "f" + std::to_string(i)}, {"chapterId", "c"}, {"chapterTitle", title},
                     {"filePath", "src/mod_" + std::to_string(i % 97) + "/file.rs"}, {"startLine", 1}, {"endLine", 2}});
    facts.back()["contextSnippet"] = snippet;
  }
  write_text(book / "knowledge" / "fact-map.json", Json({{"facts", facts}}).dump());
  age(book / "knowledge" / "fact-map.json", 120);

  expect_answers(book.path(), {{"MARKER", "fact", {"fact-f9000", "fact-f17000", "fact-f25000", "fact-f31990", "fact-f10"}},
                               {"step 31999 ", std::nullopt, {"fact-f31999"}}});
  UnifiedSearchResult all = search_unified_knowledge(book.path(), "src/mod_", std::string("fact"));
  EXPECT_EQ(all.total, 32000u);
  ASSERT_EQ(all.items.size(), kUnifiedSearchItemLimit);
  // Every title is five bytes save one: the first sixty in place, f10 left out.
  EXPECT_EQ(all.items.front().id, "fact-f0");
  EXPECT_EQ(all.items[10].id, "fact-f11");
  EXPECT_EQ(all.items.back().id, "fact-f60");
}

TEST(UnifiedSearchIndexTest, AnIndexIsKeptWhileItsFilesKeepTheirStamps) {
  TempDir book;
  write_small_book(book.path());
  write_text(book / "glossary.json", R"({"terms": [{"term": "alpha", "definition": "first"}]})");
  age_book(book.path());
  EXPECT_EQ(search_unified_knowledge(book.path(), "alpha", std::nullopt).total, 1u);

  // Edited in place with its stamp put back, as an unchanged file looks: the kept index answers ...
  fs::path glossary = book / "glossary.json";
  struct stat before {};
  ASSERT_EQ(::lstat(glossary.c_str(), &before), 0);
  {
    std::FILE* file = std::fopen(glossary.c_str(), "r+");
    ASSERT_TRUE(file);
    std::fputs(R"({"terms": [{"term": "omega", "definition": "final"}]})", file);
    std::fclose(file);
  }
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, glossary.c_str(), times, 0), 0);
  EXPECT_EQ(search_unified_knowledge(book.path(), "alpha", std::nullopt).total, 1u);

  // ... and any change of the stamp makes the search read the file again.
  age(glossary, 10);
  EXPECT_EQ(search_unified_knowledge(book.path(), "alpha", std::nullopt).total, 0u);
  EXPECT_EQ(search_unified_knowledge(book.path(), "omega", std::nullopt).total, 1u);
}

}  // namespace
}  // namespace lf
