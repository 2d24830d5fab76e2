/*
 * Pins how paths are sorted into languages, source files, listable files and entry files, and
 * which entries a folder walk keeps. The first two tests are tables of path texts for which no
 * files are created. The last one builds a real tree, because there the kind of entry matters as
 * well as its name.
 */
#include "services/source/file_classification.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services/source/language_ids.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// One path with the answer expected from each of the four classifiers. They are separate
// questions: README.md has a language but is no source, and config.yaml has no language but is
// listable.
struct ClassCase {
  std::string path;
  std::optional<std::string> language;
  bool source;
  bool listable;
  std::string language_id;
};

TEST(FileClassificationTest, ClassifiesByExtension) {
  // The extension is matched in any case, as Main.TS and lib.RS show. Where no language is known,
  // the id falls back to "text".
  const ClassCase cases[] = {
      {"README.md", "Markdown", false, true, "markdown"},
      {"package.json", "JSON", false, true, "json"},
      {"src/Main.TS", "TypeScript", true, true, "typescript"},
      {"lib.RS", "Rust", true, true, "rust"},
      {"include/util.h", "C/C++ Header", true, true, "c"},
      {"a.hpp", "C++ Header", true, true, "cpp"},
      {"k.cu", "CUDA", true, true, "cpp"},
      {"v.mm", "Objective-C++", true, true, "objective-cpp"},
      {"s.sc", "Scala", true, true, "scala"},
      {"config.yaml", std::nullopt, false, true, "text"},
      {"Cargo.toml", std::nullopt, false, true, "text"},
      {"notes.txt", std::nullopt, false, true, "text"},
      {"pom.xml", std::nullopt, false, true, "text"},
      {"styles.css", std::nullopt, false, false, "text"},
      {"Dockerfile", std::nullopt, false, false, "text"},
      {"Makefile", std::nullopt, false, false, "text"},
      {".env", std::nullopt, false, false, "text"},
      {".gitignore", std::nullopt, false, false, "text"},
      {"trailing.", std::nullopt, false, false, "text"},
      {"..", std::nullopt, false, false, "text"},
      {"Photo.PNG", std::nullopt, false, false, "text"},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(language_for_path(c.path), c.language) << c.path;
    EXPECT_EQ(is_source_file(c.path), c.source) << c.path;
    EXPECT_EQ(is_listable_file(c.path), c.listable) << c.path;
    EXPECT_EQ(language_id_for_path(c.path), c.language_id) << c.path;
  }
  EXPECT_EQ(file_extension("Photo.PNG"), "png");
  EXPECT_TRUE(is_binary_extension("png"));
  // The byte FF never occurs in UTF-8, so the name has no usable extension.
  EXPECT_EQ(file_extension("bad.\xFF"), std::nullopt);
}

TEST(FileClassificationTest, EntryFiles) {
  // The place that counts depends on the name: main.rs is accepted at the top but not in src,
  // while main.go is accepted in cmd/server. Unlike extensions, Program.cs must match in case.
  const std::pair<std::string, bool> cases[] = {
      {"main.rs", true},         {"src/main.rs", false},       {"src/lib.rs", false},
      {"cmd/server/main.go", true}, {"app/src/main/kotlin/main.kt", true}, {"main.kt", false},
      {"src/App.tsx", true},     {"web/src/App.tsx", false},   {"pkg/index.tsx", true},
      {"Program.cs", true},      {"Tool/Program.cs", true},    {"program.cs", false},
  };
  for (const auto& [path, entry] : cases) EXPECT_EQ(is_entry_file(path), entry) << path;
}

TEST(FileClassificationTest, WalkFilter) {
  testing::TempDir root;
  IgnoreNameSet names(builtin_ignore_names().begin(), builtin_ignore_names().end());
  testing::write_text(root / "src/a.ts", "x");
  testing::write_text(root / "src/logo.png", "x");
  testing::write_text(root / "src/styles.css", "x");
  testing::write_text(root / "node_modules/m/index.js", "x");
  // The target is never created, which leaves a dangling link.
  fs::create_symlink(root / "missing", root / "data.json");
  ASSERT_EQ(::mkfifo((root / "main.c").c_str(), 0600), 0);
  const std::pair<std::string, bool> cases[] = {
      {"src", true},  // folders are accepted
      {"src/a.ts", true},
      {"src/logo.png", false},
      {"src/styles.css", false},
      {"node_modules", false},
      {"node_modules/m/index.js", false},
      {"data.json", true},  // a dangling link is not a regular file
      {"main.c", true},     // neither is a pipe; the callers decide
  };
  for (const auto& [relative, kept] : cases) {
    // The root is passed along so that folders above an entry count too: index.js is dropped
    // because of node_modules in its path.
    EXPECT_EQ(keep_listing_entry(root / relative, root.path(), names), kept) << relative;
  }
}

}  // namespace
}  // namespace lf
