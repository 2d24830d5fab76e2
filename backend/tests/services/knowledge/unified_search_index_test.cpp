// The search keeps a prepared index of each book between queries. Its answers must be those of
// the search that reads and scans every file afresh, kept here as the reference.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/json_file.h"
#include "core/text.h"
#include "services/knowledge/four_layer_store.h"
#include "services/knowledge/knowledge_files.h"
#include "services/knowledge/learning_path.h"
#include "services/knowledge/unified_search.h"
#include "services/storage/book_folder.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// The reference search below reads the book's files on its own, leniently, as the search once did:
// a member that is missing or of another kind counts as absent.
const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(std::string(key));
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> json_text(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

std::optional<std::uint64_t> json_whole_number(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  if (value && value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value && value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

const Json& json_array_member(const Json& object, std::string_view key) {
  static const Json kEmpty = Json::array();
  const Json* value = json_member(object, key);
  return value && value->is_array() ? *value : kEmpty;
}

std::vector<std::string> json_text_items(const Json& object, std::string_view key) {
  std::vector<std::string> items;
  for (const Json& item : json_array_member(object, key)) {
    if (item.is_string()) items.push_back(item.get<std::string>());
  }
  return items;
}

constexpr std::size_t kConceptSubtitleCharacters = 120;
constexpr std::size_t kExplainSubtitleCharacters = 90;

// Which sources one search runs.
struct Sources {
  bool symbols = false;
  bool concepts = false;
  bool chapters = false;
  bool facts = false;
  bool learning_steps = false;
  bool explanations = false;
};

Sources select_sources(const std::optional<std::string>& category) {
  Sources sources;
  std::string name = category ? to_lower_unicode(trim(*category)) : std::string();
  bool every = name.empty() || name == "all";
  sources.symbols = every || name == "symbol";
  sources.concepts = every || name == "concept";
  sources.chapters = every || name == "chapter";
  sources.facts = every || name == "fact";
  sources.learning_steps = every || name == "learningstep" || name == "learning";
  // Explanations compare the category as sent, without trimming or lower-casing.
  sources.explanations = !category || *category == "all" || *category == "symbol" || *category == "explain";
  return sources;
}

class Matcher {
 public:
  explicit Matcher(std::string needle) : needle_(std::move(needle)) {}
  const std::string& needle() const { return needle_; }
  bool matches(std::string_view text) const { return to_lower_unicode(text).find(needle_) != std::string::npos; }
  bool matches_any(const std::vector<std::string>& texts) const {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return matches(text); });
  }

 private:
  std::string needle_;
};

std::string line_text(std::uint32_t line) { return std::to_string(line); }

void search_symbols(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  auto symbol_item = [](const std::string& file, const std::string& name, std::uint32_t start, std::uint32_t end) {
    UnifiedSearchItem item;
    item.id = "sym-" + file + "-" + name;
    item.category = "symbol";
    item.title = name;
    item.subtitle = file + ":" + line_text(start);
    item.file_path = file;
    item.start_line = start;
    item.end_line = end;
    return item;
  };
  // The book links name the chapters citing each symbol; the symbol index serves only when the
  // links cannot be loaded at all (a loaded but empty list stays empty).
  Result<std::vector<BookLinkEntry>> links = load_book_links(book);
  if (links) {
    for (const BookLinkEntry& link : *links) {
      if (!matcher.matches(link.name) && !matcher.matches(link.file_path)) continue;
      UnifiedSearchItem item = symbol_item(link.file_path, link.name, link.start_line, link.end_line);
      item.badge = link.kind + " (" + std::to_string(link.chapter_ids.size()) + "章)";
      if (!link.chapter_ids.empty()) item.chapter_id = link.chapter_ids.front();
      hits.push_back(std::move(item));
    }
    return;
  }
  Result<std::vector<SymbolIndexEntry>> symbols = load_symbol_index(book / kKnowledgeFolder / kSymbolIndexFile);
  if (!symbols) return;
  for (const SymbolIndexEntry& symbol : *symbols) {
    if (!matcher.matches(symbol.name) && !matcher.matches(symbol.file_path)) continue;
    UnifiedSearchItem item = symbol_item(symbol.file_path, symbol.name, symbol.start_line, symbol.end_line);
    item.badge = symbol.kind;
    hits.push_back(std::move(item));
  }
}

void search_concepts(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<Json> glossary = read_json_file(book / kGlossaryFile);
  if (!glossary) return;
  for (const Json& term : json_array_member(*glossary, "terms")) {
    std::string name = json_text(term, "term").value_or("");
    std::string definition = json_text(term, "definition").value_or("");
    std::string plain = json_text(term, "plainExplanation").value_or(definition);
    std::vector<std::string> aliases = json_text_items(term, "aliases");
    if (!matcher.matches(name) && !matcher.matches(definition) && !matcher.matches_any(aliases)) continue;
    UnifiedSearchItem item;
    item.id = "concept-" + name;
    item.category = "concept";
    item.title = name;
    item.subtitle = std::string(first_code_points(plain, kConceptSubtitleCharacters));
    item.badge = "核心概念";
    item.chapter_id = json_text(term, "firstChapterId");
    item.snippet = definition;
    if (!aliases.empty()) item.concepts = std::move(aliases);
    hits.push_back(std::move(item));
  }
}

void search_chapters(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<Json> outline = read_json_file(book / kOutlineFile);
  if (!outline) return;
  for (const Json& chapter : json_array_member(*outline, "chapters")) {
    std::string id = json_text(chapter, "id").value_or("");
    std::string title = json_text(chapter, "title").value_or("");
    std::string summary = json_text(chapter, "summary").value_or("");
    std::uint32_t order = static_cast<std::uint32_t>(json_whole_number(chapter, "order").value_or(0));
    std::vector<std::string> key_files = json_text_items(chapter, "keyFiles");
    if (!matcher.matches(title) && !matcher.matches(summary) && !matcher.matches_any(key_files)) continue;
    UnifiedSearchItem item;
    item.id = "chapter-" + id;
    item.category = "chapter";
    item.title = "第" + std::to_string(order) + "章 " + title;
    if (!summary.empty()) item.subtitle = summary;
    item.badge = "章节";
    if (!key_files.empty()) item.file_path = key_files.front();
    item.start_line = 1;
    item.end_line = 1;
    item.chapter_id = id;
    item.chapter_title = title;
    hits.push_back(std::move(item));
  }
}

void search_facts(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<std::vector<FactMapEntry>> facts = load_fact_map(book / kKnowledgeFolder / kFactMapFile);
  if (!facts) return;
  for (const FactMapEntry& fact : *facts) {
    bool hit = matcher.matches(fact.file_path) || (fact.context_snippet && matcher.matches(*fact.context_snippet)) ||
               matcher.matches(fact.chapter_title);
    if (!hit) continue;
    UnifiedSearchItem item;
    item.id = "fact-" + fact.id;
    item.category = "fact";
    item.title = fact.chapter_title;
    item.subtitle = fact.file_path + ":L" + line_text(fact.start_line) + "-L" + line_text(fact.end_line);
    item.badge = "书中引用";
    item.file_path = fact.file_path;
    item.start_line = fact.start_line;
    item.end_line = fact.end_line;
    item.chapter_id = fact.chapter_id;
    item.chapter_title = fact.chapter_title;
    item.snippet = fact.context_snippet;
    hits.push_back(std::move(item));
  }
}

void search_learning_steps(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  for (LearningStep& step : load_learning_path(book)) {
    bool hit = matcher.matches(step.title) || (step.reason && matcher.matches(*step.reason)) ||
               matcher.matches_any(step.key_concepts);
    if (!hit) continue;
    UnifiedSearchItem item;
    item.id = "step-" + step.id;
    item.category = "learningStep";
    item.title = step.title;
    item.subtitle = step.reason;
    item.badge = "学习路径 · " + step.kind;
    item.file_path = step.file_path;
    item.start_line = step.start_line;
    item.end_line = step.end_line;
    if (!step.key_concepts.empty()) item.concepts = std::move(step.key_concepts);
    item.step_id = step.id;
    hits.push_back(std::move(item));
  }
}

void search_explanations(const fs::path& book, const Matcher& matcher, std::vector<UnifiedSearchItem>& hits) {
  Result<std::vector<FourLayerExplainRecord>> records = load_four_layer_store(book);
  if (!records) return;
  for (const FourLayerExplainRecord& record : *records) {
    bool hit = matcher.matches(record.symbol_name) || matcher.matches(record.responsibility) ||
               matcher.matches(record.architecture_context) || matcher.matches(record.file_path);
    if (!hit) continue;
    const std::string& lead = record.responsibility.empty() ? record.architecture_context : record.responsibility;
    UnifiedSearchItem item;
    item.id = "explain-" + record.id;
    item.category = "symbol";
    item.title = record.symbol_name;
    item.subtitle = std::string(first_code_points(lead, kExplainSubtitleCharacters));
    item.badge = "四层解读";
    item.file_path = record.file_path;
    item.start_line = record.snippet_start_line;
    item.end_line = record.snippet_end_line;
    item.snippet = record.summary.value_or(record.architecture_context);
    hits.push_back(std::move(item));
  }
}

// 0: the title equals the query; 1: it starts with it; 2: neither.
int title_match_class(const std::string& lowered_title, const std::string& needle) {
  if (lowered_title == needle) return 0;
  if (lowered_title.starts_with(needle)) return 1;
  return 2;
}

void order_by_title(std::vector<UnifiedSearchItem>& hits, const std::string& needle) {
  struct Ranked {
    int match_class;
    std::size_t length;
    std::size_t position;
  };
  std::vector<Ranked> ranks;
  ranks.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    ranks.push_back({title_match_class(to_lower_unicode(hits[i].title), needle), hits[i].title.size(), i});
  }
  std::stable_sort(ranks.begin(), ranks.end(), [](const Ranked& a, const Ranked& b) {
    if (a.match_class != b.match_class) return a.match_class < b.match_class;
    return a.length < b.length;
  });
  std::vector<UnifiedSearchItem> ordered;
  ordered.reserve(hits.size());
  for (const Ranked& rank : ranks) ordered.push_back(std::move(hits[rank.position]));
  hits = std::move(ordered);
}

// The search as it was before it kept an index: every file read and every text lower-cased per call.
UnifiedSearchResult reference_search(const fs::path& book, std::string_view query,
                                             const std::optional<std::string>& category) {
  UnifiedSearchResult result;
  result.query = std::string(query);
  Matcher matcher(to_lower_unicode(trim(query)));
  if (matcher.needle().empty()) return result;

  Sources sources = select_sources(category);
  std::vector<UnifiedSearchItem> hits;
  if (sources.symbols) search_symbols(book, matcher, hits);
  if (sources.concepts) search_concepts(book, matcher, hits);
  if (sources.chapters) search_chapters(book, matcher, hits);
  if (sources.facts) search_facts(book, matcher, hits);
  if (sources.learning_steps) search_learning_steps(book, matcher, hits);
  if (sources.explanations) search_explanations(book, matcher, hits);

  result.total = hits.size();
  order_by_title(hits, matcher.needle());
  if (hits.size() > kUnifiedSearchItemLimit) hits.resize(kUnifiedSearchItemLimit);
  result.items = std::move(hits);
  return result;
}


// Sets a file's modification time back, as for a book written a while ago.
void age(const fs::path& file, int seconds) {
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A generated book with every source: names in ASCII and Chinese, paths with symbols, titles that
// equal, start with or merely contain common queries, and more than sixty hits for short queries.
void write_generated_book(const fs::path& book, int chapters, int facts_per_chapter) {
  const char* words[] = {"parse", "Parser", "解析器", "render", "io::read", "a->b", "索引", "Ärger", "straße", "İstanbul"};
  auto word = [&](int i) { return std::string(words[static_cast<std::size_t>(i) % std::size(words)]); };
  Json links = Json::array(), symbols = Json::array(), facts = Json::array(), terms = Json::array();
  Json outline_chapters = Json::array(), steps = Json::array(), explains = Json::array();
  for (int c = 1; c <= chapters; ++c) {
    std::string id = "c" + std::to_string(c);
    std::string title = c % 7 == 0 ? word(c) : "Chapter " + std::to_string(c) + " " + word(c);
    Json chapter = {{"id", id}, {"title", title}, {"summary", "How " + word(c + 3) + " works"},
                    {"keyFiles", {"src/" + word(c) + "/mod_" + std::to_string(c) + ".rs"}}};
    if (c % 5 != 0) chapter["order"] = c;
    outline_chapters.push_back(chapter);
    for (int f = 1; f <= facts_per_chapter; ++f) {
      std::string file = "src/" + word(c + f) + "/file_" + std::to_string(f % 13) + ".rs";
      Json fact = {{"id", id + "-fact-" + std::to_string(f)}, {"chapterId", id}, {"chapterTitle", title},
                   {"filePath", file}, {"startLine", f}, {"endLine", f + 4}};
      if (f % 3 != 0) fact["contextSnippet"] = "The " + word(f) + " step [" + std::to_string(f) + "] feeds " + word(f * 7);
      facts.push_back(fact);
      if (f % 4 == 0) {
        std::string name = word(f + c) + "_" + std::to_string(c * 100 + f);
        links.push_back({{"filePath", file}, {"name", name}, {"kind", "function"}, {"startLine", f}, {"endLine", f + 2},
                         {"chapterIds", {id}}, {"factIds", {id + "-fact-" + std::to_string(f)}}});
        symbols.push_back({{"filePath", file}, {"name", name}, {"kind", "struct"}, {"startLine", f}, {"endLine", f + 2}});
      }
    }
    terms.push_back({{"term", word(c * 3)}, {"definition", "Defines " + word(c)}, {"aliases", {word(c + 1), 7}},
                     {"firstChapterId", id}});
    steps.push_back({{"id", "s" + std::to_string(c)}, {"title", "Step " + word(c)}, {"reason", "Because " + word(c + 2)},
                     {"filePath", "src/x.rs"}, {"startLine", c}, {"endLine", c + 1}, {"keyConcepts", {word(c + 4)}}});
    explains.push_back({{"id", "e" + std::to_string(c)}, {"projectId", "p"}, {"symbolName", word(c + 5)},
                        {"filePath", "src/e.rs"}, {"architectureContext", "Context of " + word(c)},
                        {"responsibility", c % 2 ? "" : "Does " + word(c + 6)}, {"codeDeepDive", "d"},
                        {"designRationale", "r"}, {"snippetStartLine", c}, {"updatedAt", "t"}});
  }
  write_text(book / "knowledge" / "book-links.json", Json({{"links", links}}).dump(2));
  write_text(book / "knowledge" / "symbol-index.json", Json({{"symbols", symbols}}).dump(2));
  write_text(book / "knowledge" / "fact-map.json", Json({{"facts", facts}}).dump(2));
  write_text(book / "glossary.json", Json({{"terms", terms}}).dump(2));
  write_text(book / "outline.json", Json({{"chapters", outline_chapters}}).dump(2));
  write_text(book / "project-map.json", Json({{"learningPath", steps}}).dump(2));
  write_text(book / "knowledge" / "four-layer-explains.json", Json({{"explains", explains}}).dump(2));
}

void age_book(const fs::path& book) {
  for (const char* name : {"knowledge/book-links.json", "knowledge/symbol-index.json", "knowledge/fact-map.json",
                           "glossary.json", "outline.json", "project-map.json", "knowledge/four-layer-explains.json"}) {
    if (fs::exists(book / name)) age(book / name, 120);
  }
}

const std::vector<std::string> kQueries = {
    "parse", "  PARSER ", "解析", "索引", "io::read", "->", "[1", "ärger", "STRASSE", "straße", "i̇stanbul",
    "chapter 1", "Chapter 14 render", "e", "s", "zzz-nothing", "  ", "_1", "src/", "1"};
const std::vector<std::optional<std::string>> kCategories = {
    std::nullopt, "all", "", "symbol", "Symbol ", "concept", "chapter", "fact", "learningStep", "explain", "nothing"};

void expect_same_answers(const fs::path& book) {
  for (const std::string& query : kQueries) {
    for (const std::optional<std::string>& category : kCategories) {
      SCOPED_TRACE("query \"" + query + "\", category " + category.value_or("(none)"));
      EXPECT_EQ(to_json(search_unified_knowledge(book, query, category)).dump(),
                to_json(reference_search(book, query, category)).dump());
    }
  }
}

TEST(UnifiedSearchIndexTest, AnswersAreThoseOfTheSearchThatReadsEveryFile) {
  TempDir book;
  write_generated_book(book.path(), 40, 30);
  age_book(book.path());
  expect_same_answers(book.path());
  // Asked again, from the kept index.
  expect_same_answers(book.path());
  // A query matching every fact and symbol: all counted, sixty answered.
  EXPECT_EQ(search_unified_knowledge(book.path(), "src/", std::string("fact")).total, 1200u);
}

// A book large enough that its facts are scanned in parts on several threads (32,000 facts, about
// 1.8 MB of match texts): the hits, their order and their counts are those of one scan.
TEST(UnifiedSearchIndexTest, ALargeBookScannedInPartsAnswersAsOneScan) {
  TempDir book;
  write_generated_book(book.path(), 40, 800);
  age_book(book.path());
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"parse", "fact"}, {"解析", "fact"}, {"->", "fact"},   {"[1", "fact"}, {"STRASSE", "fact"},
      {"e", "fact"},     {"_1", "fact"},   {"zzz-nothing", "fact"}, {"1", "fact"}, {"render", std::nullopt},
      // One fact in each chapter, ranked by title length and then by place: ties cross the parts.
      {"[799]", "fact"}, {"[800]", std::nullopt}};
  for (const auto& [query, category] : cases) {
    SCOPED_TRACE("query \"" + query + "\", category " + category.value_or("(none)"));
    EXPECT_EQ(to_json(search_unified_knowledge(book.path(), query, category)).dump(),
              to_json(reference_search(book.path(), query, category)).dump());
  }
  EXPECT_EQ(search_unified_knowledge(book.path(), "src/", std::string("fact")).total, 32000u);
}

TEST(UnifiedSearchIndexTest, ChangedDamagedAndRemovedFilesAreReadAgain) {
  TempDir book;
  write_generated_book(book.path(), 20, 10);
  age_book(book.path());
  expect_same_answers(book.path());

  write_generated_book(book.path(), 12, 7);  // every file rewritten, some read soon after
  expect_same_answers(book.path());
  age_book(book.path());
  expect_same_answers(book.path());

  write_text(book / "knowledge" / "book-links.json", "{\"links\": [");  // damaged: the symbol index serves
  age(book / "knowledge" / "book-links.json", 60);
  fs::remove(book / "glossary.json");
  fs::remove(book / "knowledge" / "fact-map.json");
  fs::create_directory(book / "knowledge" / "fact-map.json");  // no longer a file
  expect_same_answers(book.path());
  EXPECT_EQ(search_unified_knowledge(book.path(), "Defines", std::nullopt).total, 0u);
}

TEST(UnifiedSearchIndexTest, AnIndexIsKeptWhileItsFilesKeepTheirStamps) {
  TempDir book;
  write_generated_book(book.path(), 3, 2);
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
