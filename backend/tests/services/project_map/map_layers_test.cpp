/*
 * Checks how modules are grouped into layers and drawn as Mermaid flowcharts. A module's first key
 * file gives its top-level folder, and the folder gives the layer's id and display name. Diagram
 * texts are compared whole, so line order, indentation and the lack of a final newline all count.
 */
#include "services/project_map/map_layers.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

ProjectMapModule module(std::string id, std::string title, std::vector<std::string> key_files,
                        std::vector<std::string> depends_on = {}) {
  ProjectMapModule made;
  made.id = std::move(id);
  made.title = std::move(title);
  made.key_files = std::move(key_files);
  made.depends_on = std::move(depends_on);
  return made;
}

TEST(MapLayersTest, TopLevelFolderDisplayNameAndNodeIds) {
  struct Case {
    std::string path, folder;
  } folders[] = {{"src/a.rs", "src"}, {"\\pkg\\util\\x.go", "pkg"}, {"/src/x", "src"}, {"README.md", "README.md"},
                 {"", "root"},         {"///", "root"}};
  for (const Case& test : folders) EXPECT_EQ(top_level_dir(test.path), test.folder) << test.path;
  EXPECT_EQ(describe_top_level_dir("inc"), "头文件与接口层");
  EXPECT_EQ(describe_top_level_dir("tests"), "测试与验证层");
  // The lookup is case-sensitive: "src" has a display name of its own, but "Src" gets the generic
  // suffix.
  EXPECT_EQ(describe_top_level_dir("Src"), "Src/ 模块区");
  EXPECT_EQ(mermaid_id("mod-0-src"), "mod_0_src");
  // Replacement works per character, not per byte: these four characters take twelve bytes in
  // UTF-8 but give four underscores.
  EXPECT_EQ(mermaid_id("程序入口"), "____");
  EXPECT_EQ(mermaid_id("a.b c_D9"), "a_b_c_D9");
  EXPECT_EQ(mermaid_id(""), "");
}

TEST(MapLayersTest, LayersGroupByFirstKeyFileFolderSortedByNameThenFolder) {
  // "a" lands in src although it also lists a lib file, and "b", with no key files, goes to the
  // root layer.
  std::vector<ProjectMapModule> modules{module("a", "A", {"src/a.rs", "lib/x.rs"}), module("b", "B", {}),
                                        module("c", "C", {"src/b.rs"}), module("d", "D", {"docs/x.md"}),
                                        module("e", "E", {"doc/y.md"}), module("f", "F", {"main.go"})};
  std::vector<ProjectMapLayer> layers = aggregate_modules_by_dir(modules);
  std::vector<std::string> ids;
  for (const auto& layer : layers) ids.push_back(layer.id);
  // "main.go/ 模块区" (ASCII first), then 文档层 (doc before docs), 源码核心层 (E6), 项目根目录 (E9).
  EXPECT_EQ(ids, (std::vector<std::string>{"layer-main.go", "layer-doc", "layer-docs", "layer-src", "layer-root"}));
  EXPECT_EQ(layers[0].name, "main.go/ 模块区");
  EXPECT_EQ(layers[3].name, "源码核心层");
  EXPECT_EQ(layers[3].description, "聚合 2 个书籍模块，主要覆盖 src 目录下的关键源码。");
  EXPECT_EQ(layers[3].module_ids, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(layers[4].name, "项目根目录");
  EXPECT_TRUE(aggregate_modules_by_dir({}).empty());
}

TEST(MapLayersTest, DiagramTexts) {
  std::vector<ProjectMapModule> modules{module("mod-entry", "程序入口", {"main.rs"}),
                                        module("mod-0-src", "src", {"src/a.rs"}, {"mod-entry", "ghost"})};
  // Arrows run from the dependency to the module that needs it. "ghost" matches no module, yet its
  // edge is still drawn, without a labelled node.
  EXPECT_EQ(module_dependencies_diagram(modules),
            "flowchart LR\n  mod_entry[\"程序入口\"]\n  mod_0_src[\"src\"]\n  mod_entry --> mod_0_src\n  ghost --> mod_0_src");
  EXPECT_EQ(module_dependencies_diagram({}), "flowchart LR\n  empty[\"暂无章节依赖关系\"]");

  // A module id that matches nothing is left out, so the second layer is drawn as an empty
  // subgraph that is still opened and closed.
  std::vector<ProjectMapLayer> layers{{"layer-src", "源码核心层", "", {"mod-0-src", "missing"}},
                                      {"layer-x", "X", "", {"missing"}}};
  EXPECT_EQ(architecture_layers_diagram(layers, modules),
            "flowchart TB\n  subgraph layer_src[\"源码核心层\"]\n    mod_0_src[\"src\"]\n  end\n"
            "  subgraph layer_x[\"X\"]\n  end");
  // Without layers only the header remains, whereas the other two diagrams put in a placeholder
  // node.
  EXPECT_EQ(architecture_layers_diagram({}, modules), "flowchart TB");

  std::vector<ProjectMapLearningStep> steps(3);
  steps[0].id = "overview";
  steps[0].title = "项目概览";
  steps[1].id = steps[1].title = "a";
  steps[2].id = steps[2].title = "b";
  EXPECT_EQ(learning_path_diagram(steps),
            "flowchart LR\n  overview[\"项目概览\"]\n  a[\"a\"]\n  overview --> a\n  b[\"b\"]\n  a --> b");
  EXPECT_EQ(learning_path_diagram({}), "flowchart LR\n  empty[\"暂无推荐路径\"]");
}

}  // namespace
}  // namespace lf
