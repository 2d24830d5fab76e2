// Which chapters a change hits, how the hit spreads along dependencies, and the advice texts.

#include "services/change_radar/incremental_changes.h"

#include <gtest/gtest.h>

#include "services/change_radar/key_file_match.h"

namespace lf {
namespace {

// Builds a chapter from just the fields a test cares about. By default it has no dependency list
// at all, which is distinct from an empty one.
OutlineChapter chapter(std::string id, std::vector<std::string> key_files,
                       std::optional<std::vector<std::string>> depends_on = std::nullopt, std::uint32_t order = 1,
                       std::string title = "T") {
  OutlineChapter made;
  made.id = std::move(id);
  made.order = order;
  made.title = std::move(title);
  made.key_files = std::move(key_files);
  made.depends_on = std::move(depends_on);
  return made;
}

TEST(KeyFileMatch, MatchesWholePathComponentsOnly) {
  struct Case {
    std::string changed;
    std::string key;
    bool matches;
  };
  // Either path may be the longer one, but the shorter must begin at a component boundary:
  // "src/domain.rs" ends with the letters "main.rs" and still does not match. An empty path
  // matches nothing, not even another empty one.
  const Case cases[] = {
      {"src/main.rs", "src/main.rs", true},
      {"src/main.rs", "main.rs", true},
      {"main.rs", "src/main.rs", true},
      {"src/domain.rs", "main.rs", false},
      {"src/main.rs", "n.rs", false},
      {"src/a.rs", "./src/a.rs", true},
      {"src/a.rs", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths_match_by_components(c.changed, c.key), c.matches) << c.changed << " / " << c.key;
  }
  EXPECT_EQ(normalize_key_file("  src\\main.rs \t"), "src/main.rs");
  // A leading "./" is kept here because the matcher copes with it, as the table above shows.
  EXPECT_EQ(normalize_key_file("./src/a.rs"), "./src/a.rs");
  // A blank key file becomes empty, and the rule for empty paths then keeps it from matching every
  // file.
  EXPECT_FALSE(paths_match_by_components("src/a.rs", normalize_key_file("   ")));
}

TEST(IncrementalChanges, DependentsJoinWhateverTheirPlaceAndIdsComeInOutlineOrder) {
  // Outline A, C, B with C depending on B and B on A: a pass in order reaches C only on the second pass.
  std::vector<OutlineChapter> chapters{chapter("A", {"src/a.rs"}), chapter("C", {}, {{"B"}}),
                                             chapter("B", {}, {{"A"}}), chapter("D", {"src/d.rs"}, {{"X"}})};
  // A is hit directly, B follows through A and C through B. The result keeps the outline's order
  // A, C, B, not the order in which the chapters were reached.
  EXPECT_EQ(affected_chapter_ids(chapters, {"src/a.rs"}), (std::vector<std::string>{"A", "C", "B"}));
  // D is hit by its own key file; its dependency on "X", which no chapter has, does no harm.
  EXPECT_EQ(affected_chapter_ids(chapters, {"src/d.rs"}), std::vector<std::string>{"D"});
  EXPECT_TRUE(affected_chapter_ids(chapters, {"src/other.rs"}).empty());
  EXPECT_TRUE(affected_chapter_ids(chapters, {}).empty());
}

TEST(IncrementalChanges, KeyFilesAreNormalisedAndMatchedByComponents) {
  std::vector<OutlineChapter> chapters{chapter("main", {" src\\main.rs "}), chapter("short", {"main.rs"}),
                                             chapter("blank", {"  "})};
  EXPECT_EQ(affected_chapter_ids(chapters, {"src/main.rs"}), (std::vector<std::string>{"main", "short"}));
  EXPECT_TRUE(affected_chapter_ids(chapters, {"src/domain.rs"}).empty());
}

// Chapter x stands first and third. Its id is listed once, at the third place and so after y,
// while its number and title come from the first entry. The third entry has no key files, yet
// shares the hit through the id.
TEST(IncrementalChanges, AnIdSharedByChaptersTakesItsLastPlaceAndFirstTitle) {
  std::vector<OutlineChapter> chapters{chapter("x", {"a.rs"}, std::nullopt, 1, "First"),
                                             chapter("y", {"b.rs"}, std::nullopt, 2, "Second"),
                                             chapter("x", {}, std::nullopt, 3, "Again")};
  std::vector<std::string> ids = affected_chapter_ids(chapters, {"a.rs", "b.rs"});
  EXPECT_EQ(ids, (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(affected_chapter_titles(ids, chapters),
            (std::vector<std::string>{"第 2 章 · Second", "第 1 章 · First"}));
}

TEST(IncrementalChanges, RecommendationTexts) {
  struct Case {
    std::size_t affected;
    std::uint32_t total;
    std::size_t changed;
    bool tree_changed;
    std::string text;
  };
  // The advice turns at one half: 1 of 3 still suggests an incremental update, while 2 of 4 is
  // exactly 50% and already suggests a full one. With no chapter hit, tree_changed decides between
  // advising an analysis and reporting no change. The last row also has zero chapters in total, so
  // the share must not be needed there.
  const Case cases[] = {
      {1, 3, 2, true, "检测到 2 个文件发生变动，级联影响 1/3 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。"},
      {2, 4, 1, true,
       "检测到变更波及 2/4 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。"},
      {0, 4, 3, true, "检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。"},
      {0, 0, 0, false, "当前源码与书籍版本完全一致，无需更新。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(change_recommendation(c.affected, c.total, c.changed, c.tree_changed), c.text);
  }
}

}  // namespace
}  // namespace lf
