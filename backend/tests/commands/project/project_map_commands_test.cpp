// The six project-map commands as the page calls them, through the dispatcher.

#include <gtest/gtest.h>

#include <regex>

#include "core/hash.h"
#include "core/json_file.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The build time is the only part of a built map that changes from run to run.
std::string without_time(std::string text) {
  // Accepts the time with or without a space after the colon and always writes it with one, as the
  // golden texts have it. The rest of the text stays as it is, so the comparisons remain exact.
  return std::regex_replace(text, std::regex("\"builtAt\": ?\"[^\"]*\""), "\"builtAt\": \"<time>\"");
}

// A scan result as the page would send it. Its figures need not match the disk: it claims 3 files
// and 7 lines, and those are the numbers the golden map repeats.
Json fixture_scan(const fs::path& tree) {
  Json scan = Json::object();
  scan["projectName"] = "demo";
  scan["sourcePath"] = tree.string();
  scan["sourceHash"] = std::string(64, '0');
  scan["fileCount"] = 3;
  scan["totalLines"] = 7;
  scan["languages"] = Json::parse(R"([{"language":"Rust","fileCount":3,"lineCount":7}])");
  scan["techStack"] = Json::array({"Rust"});
  // The core module "src" becomes "mod-0-src" in the map, and the entry files below are gathered
  // into "mod-entry".
  scan["coreModules"] = Json::array({"src"});
  scan["entryFiles"] = Json::array({"src/main.rs"});
  // "srcgen/out.rs" begins with the letters "src" but lies outside that folder. The golden map
  // leaves it out of the key files of "src", so a module has to match whole folder names.
  scan["sourceFiles"] = Json::array({"src/main.rs", "src/util.rs", "srcgen/out.rs"});
  scan["directoryTree"] = "demo";
  scan["dependencySummary"] = "";
  scan["coreFileSummaries"] = Json::parse(R"([{"path":"src/util.rs","lineCount":2,"preview":""}])");
  scan["scannedAt"] = "2026-01-01T00:00:00Z";
  // An unknown field is ignored, whereas a missing one is refused, as the last test shows with
  // entryFiles.
  scan["ignoredByThePage"] = true;
  return scan;
}

const char* kGoldenScanMap = R"({
  "version": 1,
  "builtAt": "<time>",
  "mapSource": "scan-heuristic",
  "overview": {
    "projectName": "demo",
    "bookTitle": "demo 项目地图",
    "summary": "demo 共 3 个源文件、7 行代码。建议先阅读入口与核心模块，再深入子系统。",
    "techStack": [
      "Rust"
    ]
  },
  "layers": [
    {
      "id": "layer-src",
      "name": "源码核心层",
      "description": "聚合 2 个书籍模块，主要覆盖 src 目录下的关键源码。",
      "moduleIds": [
        "mod-entry",
        "mod-0-src"
      ]
    }
  ],
  "modules": [
    {
      "id": "mod-entry",
      "title": "程序入口",
      "summary": "入口文件：src/main.rs",
      "coreFocus": "理解程序从哪里启动、主流程如何展开",
      "keyFiles": [
        "src/main.rs"
      ],
      "dependsOn": [],
      "order": 1
    },
    {
      "id": "mod-0-src",
      "title": "src",
      "summary": "扫描识别的核心模块：src",
      "coreFocus": "src 目录/模块下的关键实现与协作关系",
      "keyFiles": [
        "src/main.rs",
        "src/util.rs"
      ],
      "dependsOn": [
        "mod-entry"
      ],
      "order": 2
    }
  ],
  "learningPath": [
    {
      "id": "overview",
      "title": "项目概览",
      "kind": "overview",
      "reason": "先建立全局印象：3 文件 / 7 行 / 技术栈 Rust"
    },
    {
      "id": "mod-entry",
      "title": "程序入口",
      "kind": "module",
      "reason": "理解程序从哪里启动、主流程如何展开"
    },
    {
      "id": "mod-0-src",
      "title": "src",
      "kind": "module",
      "reason": "建议在 程序入口 之后阅读。"
    }
  ],
  "conceptDistribution": [],
  "keyFunctions": [
    {
      "name": "main",
      "kind": "function",
      "filePath": "src/main.rs",
      "startLine": 1,
      "endLine": 3,
      "chapterIds": [],
      "factCount": 0
    },
    {
      "name": "run",
      "kind": "function",
      "filePath": "src/util.rs",
      "startLine": 1,
      "endLine": 2,
      "chapterIds": [],
      "factCount": 0
    }
  ],
  "diagrams": {
    "architectureLayers": "flowchart TB\n  subgraph layer_src[\"源码核心层\"]\n    mod_entry[\"程序入口\"]\n    mod_0_src[\"src\"]\n  end",
    "moduleDependencies": "flowchart LR\n  mod_entry[\"程序入口\"]\n  mod_0_src[\"src\"]\n  mod_entry --> mod_0_src",
    "dataFlow": "flowchart LR\n  overview[\"项目概览\"]\n  mod_entry[\"程序入口\"]\n  overview --> mod_entry\n  mod_0_src[\"src\"]\n  mod_entry --> mod_0_src"
  }
})";

// Chapters follow their order field, and the learning path puts two fixed entries before them and
// two after. The term "API" names no chapter, so its chapterId is empty and it gets the title for
// unlinked terms. The one key function comes from the book's links with one fact id, hence a
// factCount of 1.
const char* kGoldenBookMap = R"({
  "version": 1,
  "builtAt": "<time>",
  "mapSource": "book-heuristic",
  "overview": {
    "projectName": "demo",
    "bookTitle": "演示之书",
    "summary": "一本小书",
    "techStack": [
      "Rust"
    ]
  },
  "layers": [
    {
      "id": "layer-src",
      "name": "源码核心层",
      "description": "聚合 2 个书籍模块，主要覆盖 src 目录下的关键源码。",
      "moduleIds": [
        "ch-01",
        "ch-02"
      ]
    }
  ],
  "modules": [
    {
      "id": "ch-01",
      "title": "入口",
      "summary": "程序入口",
      "coreFocus": "程序入口",
      "keyFiles": [
        "src/main.rs"
      ],
      "dependsOn": [],
      "order": 1
    },
    {
      "id": "ch-02",
      "title": "工具",
      "summary": "工具函数",
      "coreFocus": "工具函数",
      "keyFiles": [
        "src/util.rs"
      ],
      "dependsOn": [
        "ch-01"
      ],
      "order": 2
    }
  ],
  "learningPath": [
    {
      "id": "preface",
      "title": "前言",
      "kind": "preface",
      "reason": "了解本书目标与生成声明。"
    },
    {
      "id": "prerequisites",
      "title": "阅读前必读",
      "kind": "prerequisites",
      "reason": "补齐阅读本书所需的前置背景。"
    },
    {
      "id": "ch-01",
      "title": "入口",
      "kind": "chapter",
      "reason": "基础模块，建议优先阅读。"
    },
    {
      "id": "ch-02",
      "title": "工具",
      "kind": "chapter",
      "reason": "依赖 ch-01 后再读本章，便于理解上下文。"
    },
    {
      "id": "glossary",
      "title": "术语表",
      "kind": "glossary",
      "reason": "回顾全书关键概念定义。"
    },
    {
      "id": "about",
      "title": "关于原项目",
      "kind": "about",
      "reason": "回到原项目背景与仓库信息。"
    }
  ],
  "conceptDistribution": [
    {
      "term": "API",
      "chapterId": "",
      "chapterTitle": "未关联章节"
    },
    {
      "term": "入口",
      "chapterId": "ch-01",
      "chapterTitle": "入口"
    }
  ],
  "keyFunctions": [
    {
      "name": "main",
      "kind": "function",
      "filePath": "src/main.rs",
      "startLine": 1,
      "endLine": 3,
      "chapterIds": [
        "ch-01"
      ],
      "factCount": 1
    }
  ],
  "diagrams": {
    "architectureLayers": "flowchart TB\n  subgraph layer_src[\"源码核心层\"]\n    ch_01[\"入口\"]\n    ch_02[\"工具\"]\n  end",
    "moduleDependencies": "flowchart LR\n  ch_01[\"入口\"]\n  ch_02[\"工具\"]\n  ch_01 --> ch_02",
    "dataFlow": "flowchart LR\n  preface[\"前言\"]\n  prerequisites[\"阅读前必读\"]\n  preface --> prerequisites\n  ch_01[\"入口\"]\n  prerequisites --> ch_01\n  ch_02[\"工具\"]\n  ch_01 --> ch_02\n  glossary[\"术语表\"]\n  ch_02 --> glossary\n  about[\"关于原项目\"]\n  glossary --> about"
  }
})";

class ProjectMapCommandsTest : public ::testing::Test {
 protected:
  // Where a source tree's own map is stored. The folder name is the hash of the path text, so a
  // test must pass exactly the same spelling to the command and to this method.
  fs::path per_source(const std::string& source) const {
    return home.default_data_dir() / "projects" / sha256_hex(source) / "project-map.json";
  }
  Json source_args(const std::string& source) const {
    Json args = Json::object();
    args["sourcePath"] = source;
    return args;
  }
  Json book_args(const fs::path& book) const {
    Json args = Json::object();
    args["bookPath"] = book.string();
    return args;
  }
  // Writes the smallest book that yields the golden book map. The source path is pasted into JSON
  // text unescaped, so it must contain no quotes or backslashes. The source tree itself is not
  // created: the map is built from the book's files alone.
  void write_fixture_book(const fs::path& book, const std::string& source) {
    write_text(book / "meta.json", dump_pretty(Json::parse(R"({"bookTitle":"演示之书","summary":"一本小书",
      "projectName":"demo","techStack":["Rust"],"sourcePath":")" + source + R"("})")));
    // ch-02 is listed before ch-01, so a map that kept the order of this file would not match the
    // golden one.
    write_text(book / "outline.json", dump_pretty(Json::parse(R"({"chapters":[
      {"id":"ch-02","order":2,"title":"工具","summary":"工具函数","keyFiles":["src/util.rs"],"dependsOn":["ch-01"]},
      {"id":"ch-01","order":1,"title":"入口","summary":"程序入口","keyFiles":["src/main.rs"],"dependsOn":[]}]})")));
    write_text(book / "glossary.json",
               dump_pretty(Json::parse(R"({"terms":[{"term":"入口","firstChapterId":"ch-01"},{"term":"API"}]})")));
    // Links main to chapter ch-01 with a single fact. The golden map takes its key function from
    // here.
    write_text(book / "knowledge/book-links.json", R"({"links":[
      {"filePath":"src/main.rs","name":"main","kind":"function","startLine":1,"endLine":3,"chapterIds":["ch-01"],"factIds":["ch-01-fact-1"]}]})");
  }

  // Declared before the harness, so the isolated home is in place when the harness is built and
  // outlasts it.
  IsolatedHome home;
  CommandHarness harness;
  TempDir folder;
};

TEST_F(ProjectMapCommandsTest, MapFromAScanIsAnsweredAndStoredAsTheGoldenMap) {
  fs::path tree = folder / "demo";
  // These two files supply the line ranges of the key functions. The third file named in the scan
  // is never written, and the map is built all the same.
  write_text(tree / "src/main.rs", "fn main() {\n    run();\n}\n");
  write_text(tree / "src/util.rs", "pub fn run() {\n}\n");
  Json args = Json::object();
  args["scan"] = fixture_scan(tree);
  Json map = harness.ok("build_project_map_from_scan_command", args);
  EXPECT_EQ(without_time(read_text(per_source(tree.string()))), kGoldenScanMap);
  EXPECT_EQ(without_time(dump_pretty(map)), kGoldenScanMap);
  // Compared with the build time left in: the answer and the stored file are the same map, not two
  // maps built one after the other.
  EXPECT_EQ(dump_pretty(map), read_text(per_source(tree.string())));

  // The stored map is what the tree's load answers.
  EXPECT_EQ(harness.ok("load_project_map_for_source_command", source_args(tree.string())), map);

  // generate scans the tree itself and stores the same kind of map.
  Json generated = harness.ok("generate_project_map_command", source_args(tree.string()));
  // Only a few fields are checked, because this scan counts the two files really on disk and so
  // cannot give the golden figures of 3 files and 7 lines.
  EXPECT_EQ(generated["mapSource"], "scan-heuristic");
  EXPECT_EQ(generated["overview"]["projectName"], "demo");
  EXPECT_EQ(harness.error("generate_project_map_command", source_args((folder / "none").string())),
            "Not a directory: " + (folder / "none").string());
}

TEST_F(ProjectMapCommandsTest, MapFromABookIsAnsweredAndStoredAsTheGoldenMap) {
  fs::path book = home.default_data_dir() / "books" / "p" / "book";
  std::string source = (folder / "demo").string();
  write_fixture_book(book, source);
  // No map exists yet, so loading builds one and stores it twice: in the book and under the source
  // path.
  Json map = harness.ok("load_project_map_command", book_args(book));
  EXPECT_EQ(without_time(read_text(book / "project-map.json")), kGoldenBookMap);
  EXPECT_EQ(without_time(read_text(per_source(source))), kGoldenBookMap);
  EXPECT_EQ(without_time(dump_pretty(map)), kGoldenBookMap);

  // A stored map is answered as it is; a broken one is rebuilt and replaced.
  write_text(book / "project-map.json", "{not json");
  Json rebuilt = harness.ok("load_project_map_command", book_args(book));
  EXPECT_EQ(without_time(read_text(book / "project-map.json")), kGoldenBookMap);
  // Equal to the rebuilt map including its build time, so this load answered the stored file.
  EXPECT_EQ(harness.ok("load_project_map_command", book_args(book)), rebuilt);
  EXPECT_EQ(without_time(dump_pretty(harness.ok("rebuild_project_map_command", book_args(book)))), kGoldenBookMap);

  EXPECT_EQ(harness.error("load_project_map_command", book_args(folder / "nowhere")),
            "Book path not found: " + (folder / "nowhere").string());
  // A plain file in place of the book folder gets the same message as a path that does not exist.
  write_text(folder / "file", "x");
  EXPECT_EQ(harness.error("load_project_map_command", book_args(folder / "file")),
            "Book path not found: " + (folder / "file").string());
}

TEST_F(ProjectMapCommandsTest, ModelWrittenMapOfTheTreeSurvivesLoadingABookWithoutAMap) {
  fs::path book = home.default_data_dir() / "books" / "p" / "book";
  std::string source = (folder / "demo").string();
  write_fixture_book(book, source);
  // Rebuilding is a handy way to get a map with all required fields, which is then relabelled as
  // written by a model.
  Json model = harness.ok("rebuild_project_map_command", book_args(book));
  model["mapSource"] = "ai";
  // This field is not in the golden maps, so the comparison at the end also shows that it survives
  // saving and loading.
  model["promptVersion"] = "project-map-v3";
  Json save = source_args(source);
  save["map"] = model;
  // Saved with a source path only, so the book still has its heuristic copy. That copy is removed
  // next, which forces the following load to build a new one.
  EXPECT_TRUE(harness.ok("save_project_map_command", save).is_null());
  fs::remove(book / "project-map.json");

  Json from_book = harness.ok("load_project_map_command", book_args(book));
  // Building a book's map normally stores a copy for the tree as well, as the golden test shows.
  // Here the tree already has a map marked "ai", and that one is kept.
  EXPECT_EQ(from_book["mapSource"], "book-heuristic");
  // Compared without key order: the page may send keys in any order; the store writes field order.
  EXPECT_EQ(sort_keys(harness.ok("load_project_map_for_source_command", source_args(source))), sort_keys(model));
}

TEST_F(ProjectMapCommandsTest, SaveWritesTheTreeAndBookCopiesAndLoadPrefersABookMapWithModules) {
  fs::path book = home.default_data_dir() / "books" / "p" / "book";
  std::string source = (folder / "demo").string();
  write_fixture_book(book, source);
  Json map = harness.ok("rebuild_project_map_command", book_args(book));
  // The rebuild stored both copies. They are removed so that anything found below was written by
  // the save command.
  fs::remove(per_source(source));
  fs::remove(book / "project-map.json");

  Json save = source_args(source);
  // A book path that does not exist is no error: the tree's copy is written and the book folder is
  // not created.
  save["bookPath"] = (folder / "missing-book").string();
  save["map"] = map;
  EXPECT_TRUE(harness.ok("save_project_map_command", save).is_null());
  EXPECT_EQ(read_text(per_source(source)), dump_pretty(map));
  EXPECT_FALSE(fs::exists(folder / "missing-book"));

  // A map without modules, given its own summary so that it can be told from the full one.
  Json empty = map;
  empty["modules"] = Json::array();
  empty["overview"]["summary"] = "书中的空地图";
  save["bookPath"] = book.string();
  save["map"] = empty;
  EXPECT_TRUE(harness.ok("save_project_map_command", save).is_null());
  EXPECT_EQ(read_text(book / "project-map.json"), dump_pretty(empty));
  // The tree's copy is the saved one too.
  EXPECT_EQ(harness.ok("load_project_map_for_source_command", source_args(source)), empty);

  // A book map without modules gives way to the tree's map; one with modules is answered.
  ASSERT_TRUE(write_json_pretty(per_source(source), map));
  // At this point the book holds the empty map and the tree holds the full one, so the answer
  // shows which was chosen.
  Json with_book = source_args(source);
  with_book["bookPath"] = book.string();
  EXPECT_EQ(harness.ok("load_project_map_for_source_command", with_book), map);
  Json book_map = map;
  // The two stored maps now differ only in this summary, which again shows which one was answered.
  book_map["overview"]["summary"] = "书中的地图";
  ASSERT_TRUE(write_json_pretty(book / "project-map.json", book_map));
  EXPECT_EQ(harness.ok("load_project_map_for_source_command", with_book), book_map);
}

TEST_F(ProjectMapCommandsTest, NoStoredMapAndRefusedArgumentsWriteNothing) {
  std::string source = (folder / "never").string();
  EXPECT_EQ(harness.error("load_project_map_for_source_command", source_args(source)),
            "项目地图尚未生成。请使用 AI 生成项目地图。");
  // The failed load still creates the tree's folder, but puts no file in it.
  EXPECT_TRUE(fs::is_directory(per_source(source).parent_path()));
  EXPECT_TRUE(fs::is_empty(per_source(source).parent_path()));
  // Valid JSON that lacks the map's fields counts as no map. With only a source path there is no
  // book to rebuild from, so the same message comes back.
  write_text(per_source(source), "{\"version\": 1}");
  EXPECT_EQ(harness.error("load_project_map_for_source_command", source_args(source)),
            "项目地图尚未生成。请使用 AI 生成项目地图。");

  // A second path has a folder of its own, so the incomplete file just written cannot affect the
  // save below.
  std::string other = (folder / "other").string();
  fs::path book = home.default_data_dir() / "books" / "p" / "book";
  write_fixture_book(book, other);
  Json map = harness.ok("rebuild_project_map_command", book_args(book));
  // The rebuild stored a copy here. It is removed so that the check after the refused save proves
  // nothing was written.
  fs::remove(per_source(other));
  // A single missing field in one module is enough to refuse the whole map. The message names both
  // the argument and the field.
  map["modules"][0].erase("order");
  Json save = source_args(other);
  save["map"] = map;
  std::string refused = harness.error("save_project_map_command", save);
  EXPECT_NE(refused.find("invalid args `map`"), std::string::npos) << refused;
  EXPECT_NE(refused.find("missing field `order`"), std::string::npos) << refused;
  EXPECT_FALSE(fs::exists(per_source(other)));

  // The field is back but negative. order is an unsigned 32-bit number, so the value is refused
  // and not wrapped round to a large one.
  map["modules"][0]["order"] = -1;
  save["map"] = map;
  EXPECT_NE(harness.error("save_project_map_command", save).find("invalid value: integer `-1`, expected u32"),
            std::string::npos);

  Json scan = Json::object();
  scan["scan"] = fixture_scan(folder / "demo");
  // entryFiles is required even though it is only a list; leaving it out is not the same as
  // sending an empty one.
  scan["scan"].erase("entryFiles");
  std::string refused_scan = harness.error("build_project_map_from_scan_command", scan);
  EXPECT_NE(refused_scan.find("invalid args `scan`"), std::string::npos) << refused_scan;
  EXPECT_NE(refused_scan.find("missing field `entryFiles`"), std::string::npos) << refused_scan;
}

}  // namespace
}  // namespace lf
