// The parts of the diff impact that need no git: topic files, touched facts and the preview cut.

#include "services/change_radar/git_diff_impact.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(GitDiffImpact, TopicFilesMatchKeyFilesByComponents) {
  std::vector<std::string> changed{"src/a.rs", "src/domain.rs", "docs/main.rs"};
  EXPECT_EQ(topic_changed_files(changed, {}), changed);
  EXPECT_EQ(topic_changed_files(changed, {" src\\a.rs "}), std::vector<std::string>{"src/a.rs"});
  EXPECT_EQ(topic_changed_files(changed, {"main.rs"}), std::vector<std::string>{"docs/main.rs"});
  EXPECT_TRUE(topic_changed_files(changed, {"  "}).empty());
}

TEST(GitDiffImpact, FactsTouchedByHunks) {
  std::vector<DiffHunk> hunks{{"src/lib.rs", 10, 16, "@@ -10,6 +10,7 @@\n"}, {"src/other.rs", 1, 3, "@@ other\n"}};
  struct Case {
    std::string content;
    std::vector<std::string> raws;
  };
  const Case cases[] = {
      {"[FACT: src\\lib.rs:L20-L12]", {"[FACT:src/lib.rs:12-20]"}},
      {"[FACT:./src/lib.rs#L15]", {"[FACT:src/lib.rs:15-15]"}},
      {"[fact:src/lib.rs:L15]", {"[FACT:src/lib.rs:15-15]"}},  // recognised in any letter case
      {"[FACT:src/lib.rs:1-10]", {"[FACT:src/lib.rs:1-10]"}},  // ends on the hunk's first line
      {"[FACT:src/lib.rs:1-9]", {}},                          // ends on the line before
      {"[FACT:lib.rs:12]", {"[FACT:lib.rs:12-12]"}},
      {"[FACT:b.rs:12]", {}},  // "src/lib.rs" does not end with "/b.rs"
      {"[FACT:src/lib.rs:12] [FACT:src/lib.rs:12]", {"[FACT:src/lib.rs:12-12]"}},
      {"[FACT:src/lib.rs:12] [FACT:src/other.rs:2] [FACT:src/lib.rs:12]",
       {"[FACT:src/lib.rs:12-12]", "[FACT:src/other.rs:2-2]", "[FACT:src/lib.rs:12-12]"}},
      {"[FACT:src/lib.rs] [FACT::12] [FACT:src/lib.rs:x]", {}},
  };
  for (const Case& c : cases) {
    LoadedChapter chapter{"ch-01", 1, "Intro", "01-intro.md", c.content};
    std::vector<TouchedFact> facts = find_touched_facts({chapter}, hunks);
    std::vector<std::string> raws;
    for (const TouchedFact& fact : facts) raws.push_back(fact.raw);
    EXPECT_EQ(raws, c.raws) << c.content;
  }
  LoadedChapter chapter{"ch-02", 2, "Parser", "02-parser.md", "see [FACT: src\\lib.rs:L20-L12]"};
  std::vector<TouchedFact> facts = find_touched_facts({chapter}, hunks);
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(dump_compact(to_json(facts[0])),
            R"({"raw":"[FACT:src/lib.rs:12-20]","path":"src/lib.rs","startLine":12,"endLine":20,)"
            R"("chapterTitle":"Parser","chapterId":"ch-02","status":"modified","diffHunk":"@@ -10,6 +10,7 @@\n"})");
}

TEST(GitDiffImpact, PreviewIsCutAtACharacterBoundaryNearEightThousandBytes) {
  const std::string suffix = "\n\n... (后续变更过多已截断)";
  EXPECT_EQ(diff_snippet(std::string(8000, 'a')), std::string(8000, 'a'));
  // Byte 8000 falls on the second or third byte of "中": the whole character goes.
  for (std::size_t lead : {7999u, 7998u}) {
    std::string text = std::string(lead, 'a') + "中" + std::string(9000 - lead - 3, 'b');
    EXPECT_EQ(diff_snippet(text), std::string(lead, 'a') + suffix) << lead;
  }
  std::string text = std::string(8000, 'a') + "中";
  EXPECT_EQ(diff_snippet(text), std::string(8000, 'a') + suffix);
}

}  // namespace
}  // namespace lf
