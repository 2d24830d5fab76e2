/*
 * Checks how the set of ignore names is put together and how a path is judged against it. The
 * built-in names, the caller's entries and the lines of the ignore file end up in one set, the
 * latter two normalised first. A path relative to the root is ignored when a name equals one of
 * its parts, ends it, or starts it before a "/". The tests of that decision use invented paths,
 * while the loading tests need a real folder.
 */
#include "services/source/ignore_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

TEST(IgnoreRulesTest, FixedSets) {
  // The size is fixed here because the loading tests below count from 51.
  EXPECT_EQ(builtin_ignore_names().size(), 51u);
  EXPECT_EQ(skipped_dir_names().size(), 14u);
  for (const char* name : {"coverage", "Pods", ".gradle"}) EXPECT_EQ(skipped_dir_names().count(name), 0u) << name;
  EXPECT_EQ(skipped_dir_names().count(".vscode"), 1u);
}

TEST(IgnoreRulesTest, NormalisesEntries) {
  const std::pair<std::string, std::string> cases[] = {
      {"./src/", "src"},
      {"././src", "src"},
      {"  docs/generated  ", "docs/generated"},
      {"dist\\", "dist/"},  // trailing "/" is dropped before "\" becomes "/"
      {"a\\b", "a/b"},
      {"out//", "out"},
      {"/", ""},
      {"./", ""},
      {"", ""},
      {"\u3000.min.js\u3000", ".min.js"},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(normalize_ignore_pattern(entry), expected) << entry;
}

struct IgnoreCase {
  std::string relative;
  bool ignored;
};

TEST(IgnoreRulesTest, DecidesByPartSuffixAndPrefix) {
  const fs::path root = "/work/project";
  IgnoreNameSet names(builtin_ignore_names().begin(), builtin_ignore_names().end());
  for (const char* entry : {"docs/generated", ".min.js", "**/node_modules/**"}) {
    // Entries are normalised before they go in, as load_ignore_names does with the caller's.
    names.insert(normalize_ignore_pattern(entry));
  }
  const IgnoreCase cases[] = {
      {"", false},  // the root itself
      {"src/main.rs", false},
      {"app/index.ts", false},
      {"node_modules", true},
      {"a/b/node_modules/x/y.js", true},
      {"Debug/out.txt", true},
      {"debug/out.txt", false},  // case-sensitive
      {"x/.lantern/cache.json", true},
      {"packages/core/index.ts", true},
      {"lib/util.py", true},
      {"src/stdlib", true},   // suffix "lib"
      {"devtools", true},     // suffix "tools"
      {"rebuild", true},  // ends with "build"; the walk never enters it, so its files are left out too
      {"rebuild/main.c", false},  // on its own the file path matches nothing
      {"web/app.min.js", true},
      {"docs/generated", true},
      {"docs/generated/api.md", true},  // prefix with "/"
      {"src/docs/generated", true},     // suffix
      {"docs/generated-old/a.md", false},
      {".lanternfly/books/index.json", false},
      {"src/app/main.ts", false},
  };
  for (const IgnoreCase& c : cases) {
    // An empty relative path is kept apart because root / "" would add a separator and give
    // "/work/project/".
    fs::path path = c.relative.empty() ? root : root / c.relative;
    EXPECT_EQ(is_ignored_path(path, root, names), c.ignored) << c.relative;
  }
  EXPECT_TRUE(is_ignored_path("/elsewhere/a.rs", root, names));  // outside the root
}

TEST(IgnoreRulesTest, AnEmptyEntryIgnoresEverythingEvenTheRoot) {
  const fs::path root = "/r";
  // The empty text is a suffix of every text. A caller's "./" normalises to it and is kept, so
  // that one entry leaves out the whole tree.
  IgnoreNameSet names = {""};
  EXPECT_TRUE(is_ignored_path(root, root, names));
  EXPECT_TRUE(is_ignored_path(root / "src/a.rs", root, names));
}

TEST(IgnoreRulesTest, ReadsTheIgnoreFile) {
  testing::TempDir root;
  // Mixes CRLF ends, an indented comment, a blank line, padding and a last line without an end;
  // only generated and secret.txt are names.
  testing::write_text(root / ".lanternignore", "# comment\r\n   # indented comment\r\n\r\n  ./generated/  \r\nsecret.txt");
  IgnoreNameSet names = load_ignore_names({"./src/", " out "}, root.path());
  // Two names come from the caller and two from the file, and none of the four is built in, or the
  // sum would be smaller.
  EXPECT_EQ(names.size(), 51u + 4u);
  for (const char* member : {"src", "out", "generated", "secret.txt"}) EXPECT_EQ(names.count(member), 1u) << member;
  EXPECT_EQ(names.count("# comment"), 0u);
  EXPECT_EQ(names.count(""), 0u);
}

TEST(IgnoreRulesTest, AnUnusableIgnoreFileContributesNothing) {
  {
    testing::TempDir root;
    testing::write_text(root / ".lanternignore", "valid\n\xFF\xFE broken\n");
    // The first line is valid, yet the count stays 51: bytes that are not UTF-8 discard the whole
    // file and not just their line.
    EXPECT_EQ(load_ignore_names({}, root.path()).size(), 51u);
  }
  {
    testing::TempDir root;
    fs::create_directories(root / ".lanternignore");
    EXPECT_EQ(load_ignore_names({}, root.path()).size(), 51u);
  }
  {
    // A link out of the tree is not read.
    testing::TempDir root, outside;
    testing::write_text(outside / "ignore", "src\n");
    fs::create_symlink(outside / "ignore", root / ".lanternignore");
    EXPECT_EQ(load_ignore_names({}, root.path()).count("src"), 0u);
  }
  {
    testing::TempDir root;
    // A plain open of a pipe for reading waits for a writer, so a loader that didn't check the
    // kind of file would hang here.
    ASSERT_EQ(::mkfifo((root / ".lanternignore").c_str(), 0600), 0);
    EXPECT_EQ(load_ignore_names({}, root.path()).size(), 51u);  // returns at once
  }
  {
    testing::TempDir root;  // no ignore file; an empty caller entry is kept
    IgnoreNameSet names = load_ignore_names({"./"}, root.path());
    EXPECT_EQ(names.count(""), 1u);
  }
}

}  // namespace
}  // namespace lf
