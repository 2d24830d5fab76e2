#include "services/source/source_resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_stamp.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

class SourceResolutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_text(root_ / "src/app/main.rs", "fn main() {}\n");
    testing::write_text(root_ / "src/util.rs", "x\n");
    testing::write_text(root_ / "a/dup.txt", "1");
    testing::write_text(root_ / "b/dup.txt", "2");
    testing::write_text(root_ / "node_modules/pkg/hidden.js", "h");
    testing::write_text(root_ / "target/debug/built.rs", "b");
    testing::write_text(outside_ / "outside.txt", "secret");
  }
  std::string resolved(const std::string& written) {
    Result<ResolvedSourceFile> result = resolve_source_file(root_.path(), written);
    if (!result) return "error: " + app_error_display(result.error());
    return result->relative_path + " @ " + result->file.lexically_relative(root_.path()).string();
  }
  testing::TempDir root_, outside_;
};

TEST_F(SourceResolutionTest, ResolvesWrittenPaths) {
  const std::pair<std::string, std::string> cases[] = {
      {"src/util.rs", "src/util.rs @ src/util.rs"},
      {"./src/util.rs", "src/util.rs @ src/util.rs"},
      {"././src/util.rs", "src/util.rs @ src/util.rs"},
      {"src\\util.rs", "src/util.rs @ src/util.rs"},
      {"  src/util.rs \n", "src/util.rs @ src/util.rs"},
      {"wrong/folder/MAIN.RS", "src/app/main.rs @ src/app/main.rs"},  // found by name, any case
      {"node_modules/pkg/hidden.js", "node_modules/pkg/hidden.js @ node_modules/pkg/hidden.js"},
      {"hidden.js", "error: File not found: hidden.js"},  // the name search skips node_modules
      {"built.rs", "error: File not found: built.rs"},    // and target
      {"missing.rs", "error: File not found: missing.rs"},
      {"", "error: File not found: "},
  };
  for (const auto& [written, expected] : cases) EXPECT_EQ(resolved(written), expected) << written;
}

TEST_F(SourceResolutionTest, AnAbsolutePathInsideAnswersItsRelativeForm) {
  EXPECT_EQ(resolved((root_ / "src/util.rs").string()), "src/util.rs @ src/util.rs");
}

TEST_F(SourceResolutionTest, ReportsAmbiguousNamesWithEveryMatch) {
  std::string message = resolved("dup.txt");
  EXPECT_TRUE(message.rfind("error: Ambiguous file path: dup.txt (matches: ", 0) == 0) << message;
  EXPECT_NE(message.find((root_ / "a/dup.txt").string()), std::string::npos) << message;
  EXPECT_NE(message.find((root_ / "b/dup.txt").string()), std::string::npos) << message;
  EXPECT_NE(message.find(", "), std::string::npos);
}

TEST_F(SourceResolutionTest, NeverLeavesTheTree) {
  std::string outside_name = outside_.path().filename().string();
  EXPECT_EQ(resolved("../" + outside_name + "/outside.txt"), "error: File not found: ../" + outside_name + "/outside.txt");
  EXPECT_EQ(resolved((outside_ / "outside.txt").string()),
            "error: File not found: " + (outside_ / "outside.txt").string());

  // A link in the tree to a file outside: neither the direct path nor the name search takes it.
  fs::create_symlink(outside_ / "outside.txt", root_ / "src/leak.txt");
  EXPECT_EQ(resolved("src/leak.txt"), "error: File not found: src/leak.txt");
  // A linked folder pointing out of the tree is not searched.
  fs::create_symlink(outside_.path(), root_ / "linked-out");
  EXPECT_EQ(resolved("outside.txt"), "error: File not found: outside.txt");
  EXPECT_EQ(resolved("linked-out/outside.txt"), "error: File not found: linked-out/outside.txt");
}

TEST_F(SourceResolutionTest, InTreeLinksWorkAndLoopsEnd) {
  fs::create_symlink(root_ / "src/util.rs", root_ / "alias.rs");
  EXPECT_EQ(resolved("alias.rs"), "alias.rs @ alias.rs");
  // A link back to an ancestor and a second link to the same folder: the search ends and finds
  // each file once.
  fs::create_symlink(root_.path(), root_ / "src/app/loop");
  fs::create_symlink(root_ / "src", root_ / "src-again");
  // Which of the two names of the folder is met first depends on the file system's order.
  std::string found = resolved("x/util.rs");
  EXPECT_TRUE(found == "src/util.rs @ src/util.rs" || found == "src-again/util.rs @ src-again/util.rs") << found;
}

// The check for many files answers as the check for one does, for every kind of entry, also when
// the tree itself is reached through a link; links met on the way are resolved once per folder.
TEST_F(SourceResolutionTest, TheCheckForManyFilesAnswersAsTheCheckForOne) {
  ASSERT_EQ(::mkfifo((root_ / "src/pipe.rs").c_str(), 0600), 0);
  fs::create_symlink(outside_ / "outside.txt", root_ / "src/leak.txt");
  fs::create_symlink(root_ / "src/util.rs", root_ / "alias.rs");
  fs::create_symlink(outside_.path(), root_ / "linked-out");
  fs::create_symlink(root_ / "src", root_ / "src-again");
  fs::create_symlink(root_ / "src/missing.rs", root_ / "dangling.rs");
  const std::string outside_name = outside_.path().filename().string();
  const std::pair<std::string, bool> cases[] = {
      {"src/util.rs", true},
      {"src/app/main.rs", true},
      {"src/./util.rs", true},
      {"src/app/../util.rs", true},
      {"alias.rs", true},                  // a link to a file of the tree
      {"src-again/util.rs", true},         // through a linked folder of the tree
      {"src-again/app/main.rs", true},
      {"src/leak.txt", false},             // a link out of the tree
      {"linked-out/outside.txt", false},   // through a linked folder out of the tree
      {"linked-out/../src/util.rs", false},  // ".." after a link climbs from where it points
      {"../" + outside_name + "/outside.txt", false},
      {(outside_ / "outside.txt").string(), false},
      {"src/pipe.rs", false},
      {"src", false},
      {"src/", false},
      {"dangling.rs", false},
      {"src/missing.rs", false},
      {"", false},
  };
  fs::path linked_root = outside_ / "tree-link";
  fs::create_symlink(root_.path(), linked_root);
  for (const fs::path& folder : {root_.path(), linked_root}) {
    TreeFileCheck check(folder);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the folders it resolved
      for (const auto& [relative, expected] : cases) {
        std::optional<FileStamp> stamp;
        EXPECT_EQ(check.names_file(relative, stamp), expected) << folder << " " << relative;
        EXPECT_EQ(names_tree_file(folder, folder / relative), expected) << folder << " " << relative;
        // The stamp is the file's own: none for a link.
        const bool linked = fs::is_symlink(folder / relative);
        EXPECT_EQ(stamp.has_value(), expected && !linked) << relative;
        if (stamp) {
          EXPECT_EQ(*stamp, *regular_file_stamp(folder / relative)) << relative;
        }
      }
    }
  }
}

TEST_F(SourceResolutionTest, OnlyRegularFilesAreFound) {
  ASSERT_EQ(::mkfifo((root_ / "main.c").c_str(), 0600), 0);
  EXPECT_EQ(resolved("main.c"), "error: File not found: main.c");
  EXPECT_EQ(resolved("other/main.c"), "error: File not found: other/main.c");
}

TEST_F(SourceResolutionTest, AnUnreadableFolderFailsTheSearch) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::create_directories(root_ / "locked");
  fs::permissions(root_ / "locked", fs::perms::none);
  std::string message = resolved("nothing.rs");
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  EXPECT_EQ(message, "error: Failed to read directory " + (root_ / "locked").string() +
                         ": Permission denied (os error 13)");
}

}  // namespace
}  // namespace lf
