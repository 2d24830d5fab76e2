/*
 * Builds project maps from the records of a generated book and checks the reading path, modules,
 * concepts and key functions, then where the result is stored. Each test writes meta, outline and
 * glossary with write_book(), adds knowledge files where it needs them, and calls
 * build_project_map_from_book(). A successful build returns the map and also writes it as
 * project-map.json into the book, with a second copy kept per source tree when the meta names one.
 * Much of the expected text is the wording used when a record lacks a title, a chapter or a
 * summary.
 */
#include "services/project_map/map_from_book.h"

#include <gtest/gtest.h>

#include "core/hash.h"
#include "services/project_map/project_map_store.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

// Makes a complete outline entry whose title comes from its order, so 3 gives "第3章". Tests for
// missing fields build the object by hand or overwrite a key.
Json chapter(std::string id, std::uint32_t order, std::vector<std::string> depends_on = {},
             std::vector<std::string> key_files = {}) {
  Json made = Json::object();
  made["id"] = id;
  made["title"] = "第" + std::to_string(order) + "章";
  made["order"] = order;
  made["dependsOn"] = depends_on;
  made["keyFiles"] = key_files;
  return made;
}

// Writes all three records together because a build fails when the glossary is absent, as the last
// test shows. An empty object is enough for each of them.
void write_book(const fs::path& book, const Json& meta, const Json& outline, const Json& glossary) {
  write_text(book / "meta.json", dump_pretty(meta));
  write_text(book / "outline.json", dump_pretty(outline));
  write_text(book / "glossary.json", dump_pretty(glossary));
}

std::vector<std::string> path_of(const ProjectMap& map) {
  std::vector<std::string> ids;
  for (const auto& step : map.learning_path) ids.push_back(step.id);
  return ids;
}

// The initializer of book reads home, so home has to stay declared before it.
class MapFromBookTest : public ::testing::Test {
 protected:
  IsolatedHome home;
  TempDir folder;
  // Map writers accept only a book folder of the data directory.
  fs::path book = home.default_data_dir() / "books" / "p" / "book";
};

TEST_F(MapFromBookTest, GeneratedPathPlacesChaptersAfterTheirDependenciesInOutlineOrder) {
  Json outline = Json::object();
  // Listed out of order, with one chain (ch-03 needs ch-02, which needs ch-04), one cycle between
  // x and y, and one dependency on an id that no chapter has.
  outline["chapters"] = Json::array({chapter("ch-03", 3, {"ch-02"}), chapter("ch-01", 1), chapter("ch-02", 2, {"ch-04"}),
                                     chapter("ch-05", 5), chapter("ch-04", 4), chapter("x", 6, {"y"}),
                                     chapter("y", 7, {"x"}), chapter("z", 8, {"nobody"})});
  write_book(book, Json::object(), outline, Json::object());
  Result<ProjectMap> map = build_project_map_from_book(book);
  ASSERT_TRUE(map) << app_error_display(map.error());
  // Chapters with nothing to wait for come first by order: ch-01, ch-04, ch-05. That frees ch-02
  // and then ch-03. x and y wait for each other and z waits for an unknown id, so these three are
  // never freed and follow at the end in outline order instead of being lost.
  EXPECT_EQ(path_of(*map), (std::vector<std::string>{"preface", "prerequisites", "ch-01", "ch-04", "ch-05", "ch-02",
                                                     "ch-03", "x", "y", "z", "glossary", "about"}));
  EXPECT_EQ(map->learning_path[2].reason, "基础模块，建议优先阅读。");
  // The reason names the dependency once it has been placed earlier in the path. Chapters whose
  // dependencies were never met, such as x and z, get the plain outline wording instead.
  EXPECT_EQ(map->learning_path[5].reason, "依赖 ch-04 后再读本章，便于理解上下文。");
  EXPECT_EQ(map->learning_path[7].reason, "按大纲顺序继续阅读。");
  EXPECT_EQ(map->learning_path[9].reason, "按大纲顺序继续阅读。");
  EXPECT_EQ(map->learning_path[0].title, "前言");
  EXPECT_EQ(map->learning_path[11].reason, "回到原项目背景与仓库信息。");
  EXPECT_EQ(map->overview.book_title, "未命名书籍");
  EXPECT_EQ(map->overview.project_name, "项目");
  EXPECT_EQ(map->modules[0].id, "ch-01");  // sorted by order
  // The same book always gives the same map (apart from its time).
  Result<ProjectMap> again = build_project_map_from_book(book);
  ASSERT_TRUE(again);
  // The build time is the one field allowed to differ, so it is levelled before the whole maps are
  // compared.
  again->built_at = map->built_at;
  EXPECT_EQ(*again, *map);
}

// A bookTitle that is text wins even when it is empty. A number there counts as missing and title
// is tried next; if that is no text either, the default name is used.
TEST_F(MapFromBookTest, TheMapNamesTheBookByEitherTitleKey) {
  struct Case {
    const char* meta;
    const char* title;
  };
  const Case cases[] = {
      {R"({"title":"深入 Redis"})", "深入 Redis"},
      {R"({"bookTitle":"旧书名","title":"新书名"})", "旧书名"},
      {R"({"bookTitle":"","title":"新书名"})", ""},
      {R"({"bookTitle":7,"title":"新书名"})", "新书名"},
      {R"({"title":["x"]})", "未命名书籍"},
      {R"({})", "未命名书籍"},
  };
  for (const Case& c : cases) {
    write_book(book, Json::parse(c.meta), Json::object(), Json::object());
    Result<ProjectMap> map = build_project_map_from_book(book);
    ASSERT_TRUE(map) << app_error_display(map.error());
    EXPECT_EQ(map->overview.book_title, c.title) << c.meta;
  }
}

TEST_F(MapFromBookTest, StoredReadingPathChapterDefaultsAndConcepts) {
  Json outline = Json::object();
  // Built by hand because chapter() always sets a title, and this case needs the key to be
  // missing.
  Json untitled = Json::object();
  untitled["id"] = "ch-02";
  untitled["order"] = 2;
  untitled["summary"] = std::string(300, 'a');
  untitled["dependsOn"] = Json::array({"ch-01"});
  Json empty_title = chapter("ch-01", 1);
  empty_title["title"] = "";
  empty_title["summary"] = "   ";
  // The entry 5 is no object. It still becomes a module with an empty id and order 0, so it sorts
  // ahead of ch-01 and ch-02.
  outline["chapters"] = Json::array({untitled, empty_title, 5});
  // A stored path replaces the generated one: ch-01 is not added, no glossary or about step
  // follows, and only the number 7 is dropped.
  outline["readingPath"] = Json::array({"preface", "ch-02", 7, "x"});
  Json glossary = Json::object();
  glossary["terms"] = Json::parse(R"([{"term":"缓存","firstChapterId":"ch-02"},{"term":"API","firstChapterId":"nope"},
    {"term":3},{"term":"Z"}])");
  Json meta = Json::parse(R"({"bookTitle":"","projectName":"demo","techStack":["Rust",1]})");
  write_book(book, meta, outline, glossary);
  Result<ProjectMap> map = build_project_map_from_book(book);
  ASSERT_TRUE(map) << app_error_display(map.error());
  EXPECT_EQ(path_of(*map), (std::vector<std::string>{"preface", "ch-02", "x"}));
  // A missing title becomes "章节", while the empty title of ch-01 is kept as it is.
  EXPECT_EQ(map->learning_path[1].title, "章节");
  // Steps of a stored path word their dependency differently from those of a generated path.
  EXPECT_EQ(map->learning_path[1].reason, "建议在 ch-01 之后阅读。");
  // No chapter has the id x, so the id itself serves as the title and there is no reason.
  EXPECT_EQ(map->learning_path[2].title, "x");
  EXPECT_FALSE(map->learning_path[2].reason);
  ASSERT_EQ(map->modules.size(), 3u);
  EXPECT_EQ(map->modules[0].id, "");  // the chapter that is no object: order 0
  EXPECT_EQ(map->modules[1].title, "");
  // A summary of blanks counts as empty for the focus text, yet the summary field keeps its three
  // spaces.
  EXPECT_EQ(map->modules[1].core_focus, "本章核心模块与关键源码文件");
  EXPECT_EQ(map->modules[1].summary, "   ");
  // The focus is the summary cut from 300 to 120 characters.
  EXPECT_EQ(map->modules[2].core_focus, std::string(120, 'a'));
  EXPECT_EQ(map->overview.book_title, "");
  EXPECT_EQ(map->overview.tech_stack, (std::vector<std::string>{"Rust"}));
  // The term 3 is no text and is skipped. The rest come as API, Z, 缓存, which is their byte order
  // and not the order of the glossary.
  ASSERT_EQ(map->concept_distribution.size(), 3u);
  EXPECT_EQ(map->concept_distribution[0].term, "API");
  // An id that no chapter has and a missing id both leave a concept without a chapter; only the
  // missing one is stored as an empty id.
  EXPECT_EQ(map->concept_distribution[0].chapter_title, "未关联章节");
  EXPECT_EQ(map->concept_distribution[1].term, "Z");
  EXPECT_EQ(map->concept_distribution[1].chapter_id, "");
  EXPECT_EQ(map->concept_distribution[2].chapter_title, "章节");
}

TEST_F(MapFromBookTest, KeyFunctionsFromLinksWithOverlappingFactsOrFromTheSymbolIndex) {
  Json outline = Json::object();
  outline["chapters"] = Json::array({chapter("ch-01", 1, {}, {"src\\a.rs", "src/b.rs"})});
  write_book(book, Json::object(), outline, Json::object());
  write_text(book / "knowledge/symbol-index.json", R"({"symbols":[
    {"filePath":"src/b.rs","name":"late","kind":"function","startLine":9,"endLine":12},
    {"filePath":"src/b.rs","name":"early","kind":"function","startLine":1,"endLine":3},
    {"filePath":"other.rs","name":"no","kind":"function","startLine":1,"endLine":3}]})");
  Result<ProjectMap> map = build_project_map_from_book(book);
  ASSERT_TRUE(map) << app_error_display(map.error());
  ASSERT_EQ(map->key_functions.size(), 2u);
  EXPECT_EQ(map->key_functions[0].name, "early");
  EXPECT_EQ(map->key_functions[0].fact_count, 0u);

  write_text(book / "knowledge/book-links.json", R"({"links":[
    {"filePath":"src/b.rs","name":"few","kind":"function","startLine":40,"endLine":50,"chapterIds":["ch-01"],"factIds":["f1","f2"]},
    {"filePath":"src/a.rs","name":"cited","kind":"function","startLine":10,"endLine":20,"chapterIds":["ch-01"],"factIds":[]},
    {"filePath":"other.rs","name":"no","kind":"function","startLine":1,"endLine":3,"chapterIds":[],"factIds":[]}]})");
  write_text(book / "knowledge/fact-map.json", R"({"facts":[
    {"id":"1","chapterId":"c","chapterTitle":"C","filePath":"src/a.rs","startLine":5,"endLine":10},
    {"id":"2","chapterId":"c","chapterTitle":"C","filePath":"src/a.rs","startLine":20,"endLine":30},
    {"id":"3","chapterId":"c","chapterTitle":"C","filePath":"src/a.rs","startLine":12,"endLine":13},
    {"id":"4","chapterId":"c","chapterTitle":"C","filePath":"src/a.rs","startLine":21,"endLine":30}]})");
  map = build_project_map_from_book(book);
  ASSERT_TRUE(map) << app_error_display(map.error());
  ASSERT_EQ(map->key_functions.size(), 2u);
  EXPECT_EQ(map->key_functions[0].name, "cited");
  EXPECT_EQ(map->key_functions[0].fact_count, 3u);
  EXPECT_EQ(map->key_functions[0].chapter_ids, (std::vector<std::string>{"ch-01"}));
  // No fact lies in src/b.rs, so the count of 2 comes from the link's own factIds.
  EXPECT_EQ(map->key_functions[1].name, "few");
  EXPECT_EQ(map->key_functions[1].fact_count, 2u);

  // A broken links file counts as absent: the symbol index serves again.
  write_text(book / "knowledge/book-links.json", "{\"links\": [");
  map = build_project_map_from_book(book);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->key_functions[0].name, "early");
}

TEST_F(MapFromBookTest, PerSourceCopyNeverReplacesAModelWrittenMap) {
  // The folder is never created; the path is only used as text to find where the copy belongs.
  std::string source = (folder / "src-tree").string();
  Json meta = Json::object();
  meta["sourcePath"] = source;
  Json outline = Json::object();
  outline["chapters"] = Json::array({chapter("ch-01", 1)});
  write_book(book, meta, outline, Json::object());

  ASSERT_TRUE(build_project_map_from_book(book));
  Result<fs::path> per_source = project_map_path(source);
  ASSERT_TRUE(per_source);
  // The folder of the copy is named by the hash of the source path text, so the same tree spelled
  // differently would get another copy.
  EXPECT_EQ(per_source->parent_path().filename(), sha256_hex(source));
  std::optional<ProjectMap> stored = read_project_map(*per_source);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->map_source, "book-heuristic");

  ProjectMap model = *stored;
  // Any build after this must see a map_source other than its own and leave the copy alone.
  model.map_source = "ai";
  model.overview.summary = "模型写的地图";
  ASSERT_TRUE(write_project_map(*per_source, model));
  ASSERT_TRUE(build_project_map_from_book(book));
  // Comparing the optional directly also fails when the file cannot be read.
  EXPECT_EQ(read_project_map(*per_source), model);
  // The map inside the book is still the heuristic one, so only the per-source copy is protected.
  EXPECT_EQ(read_project_map(book / "project-map.json")->map_source, "book-heuristic");
}

TEST_F(MapFromBookTest, FailsWithoutTheBookOrItsRecords) {
  Result<ProjectMap> missing = build_project_map_from_book(book);
  ASSERT_FALSE(missing);
  EXPECT_EQ(app_error_display(missing.error()), "Book path not found: " + book.string());
  write_book(book, Json::object(), Json::object(), Json::object());
  // The folder and the other two records remain, so this failure comes from the glossary alone,
  // and no map may be left behind by it.
  fs::remove(book / "glossary.json");
  Result<ProjectMap> no_glossary = build_project_map_from_book(book);
  ASSERT_FALSE(no_glossary);
  EXPECT_FALSE(fs::exists(book / "project-map.json"));
}

}  // namespace
}  // namespace lf
