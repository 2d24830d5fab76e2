/*
 * Turns project scan results into project maps and checks how modules, their files, reading steps,
 * layers and key functions are chosen. Most tests fill a scan by hand with scan_of(), so no source
 * tree has to exist; those on key functions and vendored code write real files. Modules come from
 * the entry files and core modules, or from top-level folders when both are empty. The two path
 * predicates tested at the end of their groups separate a folder found at any depth from the
 * module's own path, and that difference decides which files are listed first.
 */
#include "services/project_map/map_from_scan.h"

#include <gtest/gtest.h>

#include "services/scanner/project_scanner.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// The counters are fixed and independent of the lists, so summaries say 3 files and 120 lines
// however many source files a test passes.
ProjectScanResult scan_of(std::vector<std::string> entry_files, std::vector<std::string> core_modules,
                          std::vector<std::string> source_files) {
  ProjectScanResult scan;
  scan.project_name = "demo";
  scan.file_count = 3;
  scan.total_lines = 120;
  scan.entry_files = std::move(entry_files);
  scan.core_modules = std::move(core_modules);
  scan.source_files = std::move(source_files);
  return scan;
}

std::vector<std::string> ids_of(const ProjectMap& map) {
  std::vector<std::string> ids;
  for (const auto& module : map.modules) ids.push_back(module.id);
  return ids;
}

TEST(MapFromScanTest, EntryAndCoreModulesWithTheirSteps) {
  ProjectScanResult scan = scan_of({"src/main.rs"}, {"src", "lib\\net"},
                                   {"lib/net/conn.rs", "src/main.rs", "src/x.rs", "srcgen/y.rs", "tools/src/z.rs"});
  scan.tech_stack = {"Rust", "Cargo"};
  scan.dependency_summary = "  依赖 serde  ";
  ProjectMap map = project_map_from_scan(scan);
  EXPECT_EQ(map.map_source, "scan-heuristic");
  // A core module id holds its index from 0 and its name as given, backslash included. The order
  // field starts at 1 with the entry module, so index 0 has order 2.
  EXPECT_EQ(ids_of(map), (std::vector<std::string>{"mod-entry", "mod-0-src", "mod-1-lib\\net"}));
  EXPECT_EQ(map.modules[0].order, 1u);
  EXPECT_EQ(map.modules[0].summary, "入口文件：src/main.rs");
  EXPECT_EQ(map.modules[1].order, 2u);
  EXPECT_EQ(map.modules[1].depends_on, (std::vector<std::string>{"mod-entry"}));
  // Whole path parts: srcgen/ is not src, a src folder deeper down is.
  EXPECT_EQ(map.modules[1].key_files, (std::vector<std::string>{"src/main.rs", "src/x.rs", "tools/src/z.rs"}));
  // The name uses a backslash but the scanned path a slash, so separators are made equal before
  // matching.
  EXPECT_EQ(map.modules[2].key_files, (std::vector<std::string>{"lib/net/conn.rs"}));
  // One opening step about the whole project, then one for each of the three modules.
  ASSERT_EQ(map.learning_path.size(), 4u);
  EXPECT_EQ(map.learning_path[0].reason, "先建立全局印象：3 文件 / 120 行 / 技术栈 Rust、Cargo");
  EXPECT_EQ(map.learning_path[1].reason, "理解程序从哪里启动、主流程如何展开");
  EXPECT_EQ(map.learning_path[2].reason, "建议在 程序入口 之后阅读。");
  EXPECT_EQ(map.learning_path[2].kind, "module");
  EXPECT_EQ(map.overview.book_title, "demo 项目地图");
  // The dependency text is trimmed and closed with a full stop before the counts follow.
  EXPECT_EQ(map.overview.summary, "依赖 serde。demo 共 3 个源文件、120 行代码。");
  EXPECT_EQ(map.diagrams.data_flow.substr(0, 13), "flowchart LR\n");
  EXPECT_FALSE(map.diagrams.learning_path);
}

TEST(MapFromScanTest, CoreModulesWithoutEntryAndTheSummaryFallback) {
  ProjectScanResult scan = scan_of({}, {"core", "ui"}, {"core/a.rs"});
  // No source file lies in ui, so its key files come from these summaries. build/ui.rs stays out
  // because ui must be a folder there, not the start of a file name.
  scan.core_file_summaries = {{"ui/view.rs", 3, ""}, {"build/ui.rs", 1, ""}};
  scan.dependency_summary = "   ";
  ProjectMap map = project_map_from_scan(scan);
  EXPECT_EQ(ids_of(map), (std::vector<std::string>{"mod-0-core", "mod-1-ui"}));
  // Without an entry module there is nothing to depend on.
  EXPECT_TRUE(map.modules[1].depends_on.empty());
  EXPECT_EQ(map.modules[1].key_files, (std::vector<std::string>{"ui/view.rs"}));
  EXPECT_EQ(map.learning_path[1].reason, "core 目录/模块下的关键实现与协作关系");
  EXPECT_EQ(map.learning_path[0].reason, "先建立全局印象：3 文件 / 120 行 / 技术栈 待识别");
  // A blank dependency summary is treated as none, and general reading advice is added after the
  // counts instead.
  EXPECT_EQ(map.overview.summary, "demo 共 3 个源文件、120 行代码。建议先阅读入口与核心模块，再深入子系统。");
}

TEST(MapFromScanTest, LargestTopLevelFoldersWithTiesInNameOrder) {
  // With neither entries nor core modules, files are grouped by their first path part. src has two
  // files and leads; a.rs in the root forms a group of its own.
  ProjectMap small = project_map_from_scan(scan_of({}, {}, {"a.rs", "src/x.rs", "src/y.rs"}));
  EXPECT_EQ(ids_of(small), (std::vector<std::string>{"mod-seg-src", "mod-seg-a.rs"}));
  EXPECT_EQ(small.modules[0].title, "源码核心层");
  EXPECT_EQ(small.modules[1].title, "a.rs/ 模块区");

  std::vector<std::string> files;
  // Folders are added from z down to a, so the expected order a to g cannot come from the input.
  // Only q has 20 files and leads; the other 25 tie at one and fill the places up to eight
  // modules.
  for (char folder = 'z'; folder >= 'a'; --folder) {
    for (int i = 0; i < (folder == 'q' ? 20 : 1); ++i) files.push_back(std::string(1, folder) + "/f" + std::to_string(i));
  }
  ProjectMap many = project_map_from_scan(scan_of({}, {}, files));
  EXPECT_EQ(ids_of(many), (std::vector<std::string>{"mod-seg-q", "mod-seg-a", "mod-seg-b", "mod-seg-c", "mod-seg-d",
                                                    "mod-seg-e", "mod-seg-f", "mod-seg-g"}));
  // Key files stop at 12 of the 20.
  EXPECT_EQ(many.modules[0].key_files.size(), 12u);
}

TEST(MapFromScanTest, KeyFunctionsComeOnlyFromRegularFilesInsideTheTree) {
  TempDir root;
  fs::path tree = root / "tree";
  write_text(tree / "src/main.rs", "fn main() {\n}\n\nfn helper() {\n}\n");
  write_text(tree / "src/lib.rs", "pub struct Config {\n}\n");
  write_text(root / "outside.rs", "fn secret() {\n}\n");
  // The byte FF cannot occur in UTF-8, and the file adds no function to the expected list.
  write_text(tree / "bad.rs", "fn \xFF() {\n}\n");
  fs::create_symlink(root / "outside.rs", tree / "link.rs");
  // Three ways out of the tree: a parent path, a symlink whose target is outside, and an absolute
  // path. None may bring in the function of outside.rs.
  ProjectScanResult scan = scan_of({"src/main.rs", "../outside.rs", "link.rs", (root / "outside.rs").string()}, {},
                                   {});
  scan.source_path = tree.string();
  scan.core_file_summaries = {{"src/main.rs", 5, ""}, {"src/lib.rs", 2, ""}, {"bad.rs", 2, ""}, {"src", 0, ""}};
  ProjectMap map = project_map_from_scan(scan);
  std::vector<std::string> found;
  for (const auto& function : map.key_functions) {
    found.push_back(function.file_path + ":" + function.name + ":" + std::to_string(function.start_line));
    EXPECT_EQ(function.fact_count, 0u);
    EXPECT_TRUE(function.chapter_ids.empty());
  }
  // Sorted by path and then by line, so lib.rs leads although main.rs is given first. main.rs is
  // both an entry and a summarized file, yet its functions appear once.
  EXPECT_EQ(found, (std::vector<std::string>{"src/lib.rs:Config:1", "src/main.rs:main:1", "src/main.rs:helper:4"}));

  // 13 entry files: all stay key files, only 12 are read, and at most 30 functions are kept.
  std::vector<std::string> entries;
  for (int i = 0; i < 13; ++i) {
    std::string name = "e" + std::string(1, static_cast<char>('a' + i)) + ".rs";
    std::string text;
    for (int f = 0; f < 3; ++f) text += "fn f" + std::to_string(f) + "() {\n}\n";
    write_text(tree / name, text);
    entries.push_back(name);
  }
  scan.entry_files = entries;
  // Without this the files under src would still be read and mix into the count.
  scan.core_file_summaries.clear();
  map = project_map_from_scan(scan);
  EXPECT_EQ(map.modules[0].key_files.size(), 13u);
  // Twelve files with three functions each give 36, cut to 30. That is ten whole files, ea.rs to
  // ej.rs.
  ASSERT_EQ(map.key_functions.size(), 30u);
  EXPECT_EQ(map.key_functions.front().file_path, "ea.rs");
  EXPECT_EQ(map.key_functions.back().file_path, "ej.rs");
}

// The folder may sit at any depth but must match complete parts, so mysrc and srcgen are not src.
// An empty folder name matches nothing.
TEST(MapFromScanTest, ModuleFolderMatchesWholePathParts) {
  EXPECT_TRUE(file_in_module_folder("src/x.rs", "src"));
  EXPECT_TRUE(file_in_module_folder("a/src/x.rs", "src"));
  EXPECT_TRUE(file_in_module_folder("lib/net/c.rs", "lib/net"));
  EXPECT_FALSE(file_in_module_folder("srcgen/x.rs", "src"));
  EXPECT_FALSE(file_in_module_folder("a/mysrc/x.rs", "src"));
  EXPECT_FALSE(file_in_module_folder("x.rs", ""));
}

TEST(MapFromScanTest, ModuleFilesComeFromItsOwnFolderBeforeVendoredCopies) {
  // A C project that vendors a library with its own src/ folder under deps/, which sorts first.
  TempDir root;
  fs::path tree = root / "server";
  // Fourteen vendored files are more than the limit of 12, so taking files in scan order would
  // leave no place for the project's own three.
  for (char name = 'a'; name <= 'n'; ++name) {
    write_text(tree / "deps/alloc/src" / (std::string(1, name) + ".c"), "int f(void) { return 0; }\n");
  }
  write_text(tree / "src/main.c", "int main(void) {\n  return 0;\n}\n");
  write_text(tree / "src/server.c", "void serve(void) {\n}\n");
  write_text(tree / "src/util.c", "void util(void) {\n}\n");
  Result<ProjectScanResult> scan = scan_project(tree.string(), {});
  ASSERT_TRUE(scan) << app_error_display(scan.error());
  // Guards the premise: if the scan did not list the vendored files first, the checks below would
  // prove nothing.
  ASSERT_EQ(scan->source_files.front(), "deps/alloc/src/a.c");

  ProjectMap map = project_map_from_scan(*scan);
  // Points into map.modules, so map has to stay alive and unchanged while it is used.
  const ProjectMapModule* src = nullptr;
  for (const auto& module : map.modules) {
    if (module.title == "src") src = &module;
  }
  ASSERT_NE(src, nullptr) << "core modules: " << ::testing::PrintToString(scan->core_modules);
  ASSERT_EQ(src->key_files.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(src->key_files.begin(), src->key_files.begin() + 4),
            (std::vector<std::string>{"src/main.c", "src/server.c", "src/util.c", "deps/alloc/src/a.c"}));
  // Three own files leave nine places, filled by a.c to i.c.
  EXPECT_EQ(src->key_files.back(), "deps/alloc/src/i.c");

  // The module sits in the layer of its own folder, not in the vendored one.
  const ProjectMapLayer* layer = nullptr;
  for (const auto& candidate : map.layers) {
    if (std::find(candidate.module_ids.begin(), candidate.module_ids.end(), src->id) != candidate.module_ids.end()) {
      layer = &candidate;
    }
  }
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->id, "layer-src");
  EXPECT_EQ(layer->name, "源码核心层");
}

TEST(MapFromScanTest, KeyFilesTakeTheModulePathFirstThenDeeperFolders) {
  struct Case {
    std::string module;
    std::vector<std::string> source_files;
    std::vector<std::string> key_files;
  };
  std::vector<std::string> vendored;
  for (int i = 0; i < 12; ++i) vendored.push_back("a/src/v" + std::to_string(i) + ".c");
  // The own file comes last in the scan. It has to move to the front and push out v11.c, the last
  // of the twelve vendored files.
  std::vector<std::string> crowded = vendored;
  crowded.push_back("src/own.c");
  std::vector<std::string> crowded_keys = {"src/own.c"};
  crowded_keys.insert(crowded_keys.end(), vendored.begin(), vendored.begin() + 11);
  // Files under the module path come first, then those in a deeper folder of that name, each group
  // in scan order: v10.c stays behind v9.c. A path equal to the module counts as its own, srcgen
  // never matches, and a backslash or a trailing slash in the module name makes no difference.
  const Case cases[] = {
      {"src", {"a/src/x.c", "srcgen/y.c", "src/z.c", "src"}, {"src/z.c", "src", "a/src/x.c"}},
      {"src", crowded, crowded_keys},
      {"src", vendored, vendored},
      {"lib\\net", {"deps/lib/net/v.c", "lib/net/conn.rs", "lib/network/x.rs"}, {"lib/net/conn.rs", "deps/lib/net/v.c"}},
      {"src/", {"x/src/a.c", "src/b.c"}, {"src/b.c", "x/src/a.c"}},
  };
  for (const Case& c : cases) {
    ProjectMap map = project_map_from_scan(scan_of({}, {c.module}, c.source_files));
    ASSERT_EQ(map.modules.size(), 1u);
    EXPECT_EQ(map.modules[0].key_files, c.key_files) << c.module << " " << ::testing::PrintToString(c.source_files);
  }
}

// The match is tied to the start of the path, so deps/a/src/x.c fails here while
// file_in_module_folder accepts a src folder deeper down. The path of the module itself counts as
// a match, and an empty module matches nothing.
TEST(MapFromScanTest, ModulePathMatchesOnlyTheFolderItself) {
  EXPECT_TRUE(file_under_module_path("src/x.rs", "src"));
  EXPECT_TRUE(file_under_module_path("src", "src"));
  EXPECT_TRUE(file_under_module_path("lib/net/c.rs", "lib/net"));
  EXPECT_FALSE(file_under_module_path("deps/a/src/x.c", "src"));
  EXPECT_FALSE(file_under_module_path("srcgen/x.rs", "src"));
  EXPECT_FALSE(file_under_module_path("x.rs", ""));
}

}  // namespace
}  // namespace lf
