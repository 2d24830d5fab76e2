// Reading git's unified diff: hunk headers as tables, whole diffs from files of real git output.

#include "services/change_radar/unified_diff.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

// LANTERNFLY_TEST_DATA_DIR has to be defined by the build, so the tests find their data from any
// working directory.
std::string data_file(const std::string& name) {
  return testing::read_text(std::filesystem::path(LANTERNFLY_TEST_DATA_DIR) / "change_radar" / name);
}

// One header and what it should yield. An end of 0 is the marker for "no hunk", which works
// because real line numbers start at 1.
struct HunkCase {
  std::string header;
  std::uint32_t start = 0;  // 0 with end 0: no hunk
  std::uint32_t end = 0;
  std::string symbol;  // "" when the header names none
};

TEST(UnifiedDiff, HunkHeadersGiveNewSideRangesAndHeadings) {
  const HunkCase cases[] = {
      {"@@ -40,6 +40,7 @@ fn parse_args() {", 40, 46, "fn parse_args() {"},
      {"@@ -0,0 +1,12 @@", 1, 12, ""},
      {"@@ -1,3 +0,0 @@", 0, 0, ""},  // a deleted file: no hunk
      {"@@ -5 +3 @@", 3, 3, ""},
      {"@@ -5,2 +10,0 @@ impl Parser", 10, 10, "impl Parser"},
      {"@@ -1 +x,4 @@", 1, 4, ""},                      // an unreadable start counts as line 1
      {"@@ -1 +4294967295,9 @@", 4294967295, 4294967295, ""},  // no overflow past the last line
      {"@@ broken", 0, 0, ""},                          // too few pieces: the range stays unset
  };
  for (const HunkCase& c : cases) {
    // The body is a single added line whatever the header claims, so the expected ranges can only
    // come from the header.
    ParsedDiff diff = parse_unified_diff("diff --git a/f.rs b/f.rs\n" + c.header + "\n+x\n");
    SCOPED_TRACE(c.header);
    if (c.end == 0) {
      EXPECT_TRUE(diff.hunks.empty());
    } else {
      ASSERT_EQ(diff.hunks.size(), 1u);
      EXPECT_EQ(diff.hunks[0].start_line, c.start);
      EXPECT_EQ(diff.hunks[0].end_line, c.end);
      // The hunk's text includes its own header line, not just the body.
      EXPECT_EQ(diff.hunks[0].text, c.header + "\n+x\n");
    }
    if (c.symbol.empty()) {
      EXPECT_TRUE(diff.symbols.empty());
    } else {
      ASSERT_EQ(diff.symbols.size(), 1u);
      EXPECT_EQ(diff.symbols[0].symbol_name, c.symbol);
    }
    // The file is listed even when its hunk was dropped, so deleted files still count as changed.
    EXPECT_EQ(diff.files, std::vector<std::string>{"f.rs"});
  }
}

TEST(UnifiedDiff, FileHeadersNameTheNewSide) {
  struct Case {
    std::string line;
    std::optional<std::string> path;
  };
  // Backslashes in names become slashes, but only after git's quoting is undone: "b/new\\name.rs"
  // holds one real backslash and gives new/name.rs. For the name with " b/" inside, the right
  // split is the one where both sides agree; cutting at the last " b/" would leave just "y".
  const Case cases[] = {
      {"diff --git a/src/main.rs b/src/main.rs", "src/main.rs"},
      {"diff --git a/src/中/b.rs b/src/中/b.rs", "src/中/b.rs"},
      {"diff --git a/x b/y b/x b/y", "x b/y"},  // a name holding " b/" itself
      {"diff --git a/old.rs b/new.rs", "new.rs"},
      {R"(diff --git "a/src/we\"ird\tname.rs" "b/src/we\"ird\tname.rs")", "src/we\"ird\tname.rs"},
      {R"(diff --git "a/src/\344\270\255/b.rs" "b/src/\344\270\255/b.rs")", "src/中/b.rs"},
      {R"(diff --git a/plain.rs "b/new\\name.rs")", "new/name.rs"},
      {"diff --git a/dir\\file.rs b/dir\\file.rs", "dir/file.rs"},
      {"diff --git nothing-here", std::nullopt},
      {R"(diff --git "a/unterminated)", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diff_header_path(c.line), c.path) << c.line;
  }
}

// Text without an opening quote passes through untouched. In quoted text, octal escapes are bytes:
// \344\270\255 are the three UTF-8 bytes of "中". An unknown escape, a missing closing quote or
// text after it makes the whole path unreadable.
TEST(UnifiedDiff, UnquotesGitPaths) {
  EXPECT_EQ(unquote_git_path("plain/path.rs"), "plain/path.rs");
  EXPECT_EQ(unquote_git_path(R"("a\tb\n\"c\\")"), std::string("a\tb\n\"c\\"));
  EXPECT_EQ(unquote_git_path(R"("\344\270\255")"), "中");
  EXPECT_EQ(unquote_git_path(R"("\9")"), std::nullopt);
  EXPECT_EQ(unquote_git_path(R"("open)"), std::nullopt);
  EXPECT_EQ(unquote_git_path(R"("a" tail)"), std::nullopt);
}

TEST(UnifiedDiff, ReadsARealWorkingTreeDiff) {
  ParsedDiff diff = parse_unified_diff(data_file("working_tree.diff"));
  // gone.txt is listed here although it has no hunk, so hunks cannot be used to find every changed
  // file.
  EXPECT_EQ(diff.files, (std::vector<std::string>{"gone.txt", "new.txt", "src/main.rs", "src/we\"ird\tname.rs",
                                                  "src/中/b.rs"}));
  ASSERT_EQ(diff.hunks.size(), 4u);  // the deleted file has none
  EXPECT_EQ(diff.hunks[0].file, "new.txt");
  EXPECT_EQ(diff.hunks[0].start_line, 1u);
  EXPECT_EQ(diff.hunks[0].end_line, 12u);
  EXPECT_EQ(diff.hunks[1].file, "src/main.rs");
  EXPECT_EQ(diff.hunks[1].start_line, 42u);
  // The header says +42,7, hence 42 + 7 - 1 = 48.
  EXPECT_EQ(diff.hunks[1].end_line, 48u);
  EXPECT_TRUE(diff.hunks[1].text.starts_with("@@ -42,6 +42,7 @@ fn parse_args() {\n     let a42 = 42;\n"));
  EXPECT_TRUE(diff.hunks[1].text.ends_with("     let a47 = 47;\n"));
  EXPECT_EQ(diff.hunks[3].file, "src/中/b.rs");
  // Only one of the four hunks has a heading after its second "@@", so there is a single symbol.
  // Its last field is the range text between the markers.
  EXPECT_EQ(diff.symbols, (std::vector<ModifiedSymbol>{{"src/main.rs", "fn parse_args() {", "modified", "-42,6 +42,7"}}));
}

TEST(UnifiedDiff, ReadsGitsDefaultQuotingAndCarriageReturns) {
  ParsedDiff quoted = parse_unified_diff(data_file("quoted_path.diff"));
  EXPECT_EQ(quoted.files, std::vector<std::string>{"src/中/b.rs"});
  ParsedDiff crlf = parse_unified_diff(data_file("crlf.diff"));
  ASSERT_EQ(crlf.hunks.size(), 1u);
  // Carriage returns are removed from the hunk text, so it reads the same whichever line ending
  // the diff used.
  EXPECT_EQ(crlf.hunks[0].text.find('\r'), std::string::npos);
  EXPECT_EQ(crlf.hunks[0].end_line, 2u);
}

TEST(UnifiedDiff, HunkTextStopsGrowingAtTwoThousandBytes) {
  std::string diff = "diff --git a/f b/f\n@@ -1,300 +1,300 @@\n";
  for (int i = 0; i < 300; ++i) diff += "+" + std::string(19, 'x') + "\n";  // 21 bytes a line
  ParsedDiff parsed = parse_unified_diff(diff);
  ASSERT_EQ(parsed.hunks.size(), 1u);
  // Lines are taken while fewer than 2000 bytes are held; the one that crosses the mark is whole.
  std::size_t header = std::string("@@ -1,300 +1,300 @@\n").size();
  std::size_t lines = (2000 - header + 20) / 21;
  EXPECT_EQ(parsed.hunks[0].text.size(), header + lines * 21);
  EXPECT_GE(parsed.hunks[0].text.size(), 2000u);
}

TEST(UnifiedDiff, EmptyAndHeaderlessInputGiveNothing) {
  // The last input has a valid hunk header but no "diff --git" line before it, so there is no file
  // to attach the hunk to.
  for (const char* text : {"", "\n", "no diff here\n", "@@ -1 +1 @@ orphan\n+x\n"}) {
    ParsedDiff diff = parse_unified_diff(text);
    EXPECT_TRUE(diff.files.empty()) << text;
    EXPECT_TRUE(diff.hunks.empty()) << text;  // a hunk needs a file
  }
}

}  // namespace
}  // namespace lf
