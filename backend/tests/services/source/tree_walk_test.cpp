/*
 * Runs walk_tree over small temporary trees and compares the visited entries, in order, with an
 * expected list. A helper turns each entry into text, with a slash after folders, and hands it to
 * an optional callback whose answer steers the walk. The cases cover order, links, skipping,
 * stopping and the root itself.
 */
#include "services/source/tree_walk.h"

#include <gtest/gtest.h>

#include "services/source/source_paths.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// An entry is recorded before decide is asked, so a folder that is skipped or stops the walk still
// appears. The root has no relative parts and shows as "/".
std::vector<std::string> walk(const fs::path& root, WalkOrder order,
                              const std::function<WalkStep(const WalkEntry&)>& decide = nullptr) {
  std::vector<std::string> seen;
  walk_tree(root, order, [&](const WalkEntry& entry) {
    seen.push_back(join_relative_parts(entry.relative_parts) + (entry.is_folder ? "/" : ""));
    return decide ? decide(entry) : WalkStep::Continue;
  });
  return seen;
}

TEST(TreeWalkTest, VisitsDepthFirstByNameWithoutFollowingLinks) {
  testing::TempDir root, outside;
  testing::write_text(root / "b/z.rs", "");
  testing::write_text(root / "b/a.rs", "");
  testing::write_text(root / "a.rs", "");
  testing::write_text(outside / "far.rs", "");
  // Points back at the root, so a walk that followed links would go round in circles. Links are
  // listed without a slash, even when they name folders.
  fs::create_symlink(root.path(), root / "b/loop");
  fs::create_symlink(outside.path(), root / "out");
  EXPECT_EQ(walk(root.path(), WalkOrder::ByName),
            (std::vector<std::string>{"/", "a.rs", "b/", "b/a.rs", "b/loop", "b/z.rs", "out"}));
}

TEST(TreeWalkTest, SkipsAndStops) {
  testing::TempDir root;
  testing::write_text(root / "a/x.rs", "");
  testing::write_text(root / "b/y.rs", "");
  testing::write_text(root / "c/z.rs", "");
  auto skip_a_stop_at_c = [](const WalkEntry& entry) {
    std::string text = join_relative_parts(entry.relative_parts);
    if (text == "a") return WalkStep::SkipFolder;
    if (text == "c") return WalkStep::Stop;
    return WalkStep::Continue;
  };
  EXPECT_EQ(walk(root.path(), WalkOrder::ByName, skip_a_stop_at_c),
            (std::vector<std::string>{"/", "a/", "b/", "b/y.rs", "c/"}));
}

// A link given as the root is entered, unlike one met on the way; a missing root yields no entry,
// not even "/".
TEST(TreeWalkTest, FollowsALinkedRoot) {
  testing::TempDir real, holder;
  testing::write_text(real / "f.rs", "");
  fs::create_symlink(real.path(), holder / "root");
  EXPECT_EQ(walk(holder / "root", WalkOrder::AsListed), (std::vector<std::string>{"/", "f.rs"}));
  EXPECT_TRUE(walk(holder / "missing", WalkOrder::AsListed).empty());
}

}  // namespace
}  // namespace lf
