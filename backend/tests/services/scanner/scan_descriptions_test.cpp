// The descriptive parts of a scan: technology markers, dependencies, the directory tree, the
// choice of summarised files and their previews.

#include "services/scanner/scan_descriptions.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// One folder layout and the labels it must give. The vectors are compared element by element, so
// labels must stand in the order the detector returns them, here byte order: Cargo.toml is written
// first in the last case, yet Rust comes seventh.
struct StackCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // path, content ("/" at the end: a folder)
  Texts labels;
};

// Some markers count by presence, others by content. A package.json gives Node.js, but React needs
// the name in its own quotes, so "preact" adds nothing. Content that is not UTF-8 adds nothing
// either: the file with the stray byte holds "react" in quotes and still gives Node.js alone.
// TypeScript is marked by two files in one case and listed once.
TEST(ScanDescriptionsTest, DetectsTheTechnologyStack) {
  const StackCase cases[] = {
      {"empty", {}, {}},
      {"node with react and typescript twice",
       {{"package.json", R"({"dependencies":{"react":"18"},"devDependencies":{"typescript":"5"}})"},
        {"tsconfig.json", "{}"}},
       {"Node.js", "React", "TypeScript"}},
      {"quoted names only", {{"package.json", R"({"name":"preact","x":"vue-router","@tauri-apps/api":"1"})"}},
       {"Node.js", "Tauri"}},
      {"package.json that is not UTF-8", {{"package.json", "\"react\"\xFF"}}, {"Node.js"}},
      {"a folder named Makefile", {{"Makefile/", ""}}, {"Make"}},
      {"python either way", {{"requirements.txt", ""}, {"pyproject.toml", ""}}, {"Python"}},
      {"gradle kotlin script", {{"build.gradle.kts", ""}}, {"Gradle"}},
      {"solution file in any case", {{"App.SLN", ""}}, {"C#"}},
      {"project file", {{"x.csproj", ""}}, {"C#"}},
      {"cuda device folder and nccl readme", {{"src/device/", ""}, {"README.md", "Uses NCCL."}}, {"CUDA", "NCCL"}},
      {"many markers",
       {{"Cargo.toml", ""}, {"go.mod", ""}, {"pom.xml", ""}, {"pubspec.yaml", ""}, {"Gemfile", ""},
        {"composer.json", ""}, {"Podfile", ""}, {"CMakeLists.txt", ""}},
       {"CMake", "Dart", "Go", "Maven", "PHP", "Ruby", "Rust", "Swift"}},
  };
  // A fresh root for each case keeps the markers of one layout out of the next.
  for (const StackCase& item : cases) {
    testing::TempDir root;
    for (const auto& [path, content] : item.files) {
      // A path such as src/device/ becomes an empty folder, which tests markers that rest on a
      // folder's name alone.
      if (path.ends_with("/")) {
        fs::create_directories(root / path);
      } else {
        testing::write_text(root / path, content);
      }
    }
    EXPECT_EQ(detect_tech_stack(root.path()), item.labels) << item.label;
  }
}

TEST(ScanDescriptionsTest, MarkersAreNotReadThroughLinksOutOfTheTree) {
  // The README lies in a second temporary folder and the scanned root holds just a link to it, so
  // a label here would mean that text from outside the root was read.
  testing::TempDir outside;
  testing::write_text(outside / "README.md", "nccl");
  testing::TempDir root;
  fs::create_symlink(outside / "README.md", root / "README.md");
  EXPECT_EQ(detect_tech_stack(root.path()), Texts{});
}

// The names are compared in order, and a repeated name keeps its first place, as requests does in
// the requirements.txt case.
struct DependencyCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;
  Texts names;
};

TEST(ScanDescriptionsTest, CollectsDependencyNames) {
  std::string many = R"({"dependencies":{)";
  // Writes fourteen keys from n down to a, the reverse of the expected order. The result a to l
  // then shows both the sorting and the limit of twelve: m, n and flask from requirements.txt are
  // left out.
  for (char c = 'n'; c >= 'a'; --c) many += std::string(c == 'n' ? "" : ",") + "\"" + c + "\":\"1\"";
  many += "}}";
  // In Cargo.toml the plain and the workspace dependency sections count, while the package
  // section, the table of a single crate (rand) and the target section (libc) add no names. In
  // go.mod a one-line require is taken with either host, but inside the block gitlab.com/g/h is
  // passed over. In requirements.txt the version and the marker after it are cut off, while an
  // extra such as [standard] stays part of the name.
  const DependencyCase cases[] = {
      {"package.json keys in byte order, then the limit stops later sources",
       {{"package.json", many}, {"requirements.txt", "flask\n"}},
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
      {"package.json without a dependencies object", {{"package.json", R"({"dependencies":[1]})"}}, {}},
      {"invalid package.json", {{"package.json", "{"}}, {}},
      {"Cargo.toml sections",
       {{"Cargo.toml",
         "[package]\nname = \"x\"\n[dependencies]\nserde = { version = \"1\" }\n# note = 1\n\ntokio=\"1\"\n"
         "[dependencies.rand]\nversion = \"1\"\n[target.'cfg(unix)'.dependencies]\nlibc = \"1\"\n"
         "[workspace.dependencies]\r\n  anyhow = \"1\"\r\n"}},
       {"serde", "tokio", "anyhow"}},
      {"go.mod lines",
       {{"go.mod",
         "module example.com/m\n\nrequire github.com/a/b v1.0.0\nrequire gitlab.com/c/d v1\nrequire (\n"
         "\tgithub.com/e/f v1.2.3\n\tgitlab.com/g/h v2\n\tgolang.org/x/text v0.3.0\n)\n"}},
       {"github.com/a/b", "gitlab.com/c/d", "github.com/e/f", "golang.org/x/text"}},
      {"requirements.txt lines",
       {{"requirements.txt",
         "# comment\nrequests>=2.0; python_version > \"3\"\nuvicorn[standard]==0.1\n\n  numpy ~= 1.2\nrequests\n"}},
       {"requests", "uvicorn[standard]", "numpy"}},
      {"names are distinct across sources",
       {{"package.json", R"({"dependencies":{"serde":"1"}})"}, {"Cargo.toml", "[dependencies]\nserde = \"1\"\n"}},
       {"serde"}},
  };
  for (const DependencyCase& item : cases) {
    testing::TempDir root;
    for (const auto& [path, content] : item.files) testing::write_text(root / path, content);
    EXPECT_EQ(dependency_names(root.path()), item.names) << item.label;
  }
}

TEST(ScanDescriptionsTest, WritesTheDependencySummary) {
  testing::TempDir root;
  // The folder is still empty, so the line of third-party dependencies is missing altogether,
  // while empty modules and entry files are written as 无 and the language heading stays with
  // nothing below it. This check must run before requirements.txt is written.
  EXPECT_EQ(dependency_summary(root.path(), {}, {}, {}), "核心模块: 无\n入口文件: 无\n语言分布:");

  testing::write_text(root / "requirements.txt", "flask\ndjango\n");
  // Six languages go in and five come out: Markdown, last and with 0 lines, is not in the summary
  // although it has the most files.
  std::vector<LanguageStat> languages = {{"Python", 3, 300}, {"Go", 1, 20}, {"C", 1, 10}, {"Rust", 1, 5},
                                         {"Lua", 1, 2},      {"Markdown", 9, 0}};
  EXPECT_EQ(dependency_summary(root.path(), languages, {"api", "src"}, {"main.py"}),
            "核心第三方依赖: flask, django\n"
            "核心模块: api, src\n"
            "入口文件: main.py\n"
            "语言分布:\n"
            "- Python: 3 文件, 300 行\n"
            "- Go: 1 文件, 20 行\n"
            "- C: 1 文件, 10 行\n"
            "- Rust: 1 文件, 5 行\n"
            "- Lua: 1 文件, 2 行");
}

TEST(ScanDescriptionsTest, DrawsTheDirectoryTreeToDepthThree) {
  testing::TempDir parent;
  // A named folder inside the temporary one gives the tree a known first line and leaves room
  // beside it for a folder that is outside the root.
  fs::path root = parent / "proj";
  testing::write_text(root / "b.txt", "");
  // Depth counts from the root: a is 1, b is 2 and c is 3, so c is listed while d and the file in
  // it are not.
  testing::write_text(root / "a/b/c/d/deep.txt", "");
  testing::write_text(root / "a/logo.png", "");      // the walk filter does not apply here
  testing::write_text(root / "node_modules/x.js", "");
  testing::write_text(root / "Makefile", "");
  testing::write_text(root / "shared/util.h", "");
  testing::write_text(parent / "private/secret.txt", "");
  fs::create_directory_symlink(root / "shared", root / "linked");       // inside: listed and entered
  fs::create_directory_symlink(parent / "private", root / "escape");    // outside: listed, not entered
  // This name is not valid UTF-8, and the expected tree leaves it out without losing the entries
  // around it.
  testing::write_text(root / std::string("bad\xFFname"), "");

  // No names are passed in, yet node_modules is missing from the tree below, so the loaded set
  // already holds it.
  IgnoreNameSet names = load_ignore_names({}, root);
  // Files and folders are sorted together in byte order, which puts Makefile before a.
  EXPECT_EQ(directory_tree(root, names),
            "proj\n"
            "  Makefile\n"
            "  a\n"
            "    b\n"
            "      c\n"
            "    logo.png\n"
            "  b.txt\n"
            "  escape\n"
            "  linked\n"
            "    util.h\n"
            "  shared\n"
            "    util.h");
  // A path of "/" has no final component, so the heading falls back to "project". Without the
  // empty entry the result would depend on the folders of the machine running the test.
  EXPECT_EQ(directory_tree("/", {""}), "project");  // the root itself is ignored by the empty entry
}

TEST(ScanDescriptionsTest, ChoosesEntryFilesThenTheLargestOthers) {
  std::vector<SummaryCandidate> candidates;
  // The entry file comes first although it lies under tests, and main.ts is skipped because no
  // candidate has that path. The spec and .d.ts files are passed over. Seven others then fill the
  // list up to eight, which leaves out src/h.ts and src/i.ts.
  for (const char* path : {"src/big.ts", "tests/index.ts", "src/a.spec.ts", "types/x.d.ts", "src/b.ts", "src/c.ts",
                           "src/d.ts", "src/e.ts", "src/f.ts", "src/g.ts", "src/h.ts", "src/i.ts"}) {
    // With 10 lines for every candidate, size decides nothing and the expected order is the order
    // of this list.
    candidates.push_back({path, 10, std::string("line of ") + path});
  }
  std::vector<FileSummary> summaries = core_file_summaries(candidates, {"main.ts", "tests/index.ts"});
  Texts paths;
  for (const FileSummary& summary : summaries) paths.push_back(summary.path);
  EXPECT_EQ(paths, (Texts{"tests/index.ts", "src/big.ts", "src/b.ts", "src/c.ts", "src/d.ts", "src/e.ts", "src/f.ts",
                          "src/g.ts"}));
  EXPECT_EQ(summaries[1].preview, "line of src/big.ts");
  EXPECT_EQ(summaries[1].line_count, 10u);
}

// The range is half-open and the last line gets no line feed: from 0 to 3 gives "code 0", "code 1"
// and "code 2". Each number can thus serve as the zero-based index of its line in the tests below.
std::string numbered_lines(std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += (i > from ? "\n" : "") + std::string("code ") + std::to_string(i);
  return text;
}

TEST(ScanDescriptionsTest, PreviewsStartAtTheFirstDeclaration) {
  // A licence block, three imports and a class on line 9 of a 100-line file.
  std::string text = "/*\n * Licence\n * text\n */\n\n\nimport a from 'a';\nimport b from 'b';\nuse c;\n";
  // Nine lines, 0 to 8, stand before the class, which is the count the note gives.
  text += "export class Widget {\n";
  for (int i = 10; i < 100; ++i) text += "  code " + std::to_string(i) + "\r\n";
  std::string preview = file_preview(text);
  // The lines are views that own no text, so the preview is kept in a named string while they are
  // used. 37 lines are the note and 36 lines of the file, 9 to 44.
  std::vector<std::string_view> lines = split_lines(preview);
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[0], "// ... (已略去前 9 行头部注释/依赖引用)");
  EXPECT_EQ(lines[1], "export class Widget {");
  EXPECT_EQ(lines[36], "  code 44");

  // Short files are shown whole; a line feed at the end adds no empty line.
  EXPECT_EQ(file_preview(numbered_lines(0, 36) + "\n"), numbered_lines(0, 36));
  EXPECT_EQ(file_preview(""), "");

  // No declaration in the first 80 lines: the first code line, here line 0, without a note.
  EXPECT_EQ(file_preview(numbered_lines(0, 100)), numbered_lines(0, 36));

  // Comments, preprocessor lines and imports before the first code line are skipped.
  std::string header = "// a\n#include <x>\n#define MAX 3\nimport x\n";
  std::string preview_b = file_preview(header + numbered_lines(4, 100));
  // The comment and the include are the two lines left out; the #define at index 2 opens the
  // preview.
  EXPECT_EQ(split_lines(preview_b)[0], "// ... (已略去前 2 行头部注释/依赖引用)");
  EXPECT_EQ(split_lines(preview_b)[1], "#define MAX 3");

  // Declarations are matched lower-cased; one past line 80 is not looked for.
  std::string late = numbered_lines(0, 85) + "\nclass Late {}\n" + numbered_lines(86, 120);
  EXPECT_EQ(file_preview(late), numbered_lines(0, 36));
  std::string upper = "// x\n// y\nPUB FN Main() {\n" + numbered_lines(3, 60);
  // Index 0 is the note about the two comment lines, so the declaration is at index 1.
  EXPECT_EQ(split_lines(file_preview(upper))[1], "PUB FN Main() {");
}

// A trailing slash does not hide the name, although the standard filename() of such a path is
// empty. The root, a final ".." and a name that is not UTF-8 give no name, so callers need a
// fallback.
TEST(ScanDescriptionsTest, NamesFoldersByTheirFinalComponent) {
  EXPECT_EQ(folder_name_text("/work/proj/"), "proj");
  EXPECT_EQ(folder_name_text("/work/proj"), "proj");
  EXPECT_EQ(folder_name_text("/"), std::nullopt);
  EXPECT_EQ(folder_name_text("/work/.."), std::nullopt);
  EXPECT_EQ(folder_name_text(std::string("/work/bad\xFF")), std::nullopt);
}

}  // namespace
}  // namespace lf
