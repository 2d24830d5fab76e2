// The fact-marker parser: inner texts as a table, then whole chapters (openings, closings, order),
// then invariants on arbitrary text.

#include "services/facts/fact_markers.h"

#include <gtest/gtest.h>

#include <random>

namespace lf {
namespace {

struct InnerCase {
  std::string inner;
  std::optional<FactMarker> expected;  // raw is checked separately
};

FactMarker at(std::string path, std::uint32_t start, std::uint32_t end) { return {std::move(path), "", start, end}; }

TEST(FactMarkersTest, ReadsInnerTexts) {
  const InnerCase cases[] = {
      {"src/main.rs:10-20", at("src/main.rs", 10, 20)},
      {" src/main.rs#L10-L20 ", at("src/main.rs", 10, 20)},
      {"src/main.rs:15", at("src/main.rs", 15, 15)},
      {"./src\\main.rs:L10-20", at("src/main.rs", 10, 20)},
      {"././a.rs:1", at("a.rs", 1, 1)},
      {"src/main.rs:20-10", at("src/main.rs", 10, 20)},  // reversed reads in order
      {"a.rs:l10-20", at("a.rs", 10, 20)},
      {"a.rs:10 - 20", at("a.rs", 10, 20)},
      {"a.rs:LL10-lL20", at("a.rs", 10, 20)},            // a run of L/l on both numbers
      {"a.rs: L 10 - L 20", at("a.rs", 10, 20)},         // trimmed again after the letters
      {"a.rs:+7", at("a.rs", 7, 7)},
      {"a.rs:+7-+9", at("a.rs", 7, 9)},
      {"a.rs:0", at("a.rs", 0, 0)},
      {"a.rs:4294967295", at("a.rs", 4294967295u, 4294967295u)},
      {"C:\\work\\a.rs:3", at("C:/work/a.rs", 3, 3)},      // the drive colon stays: the last ":" splits
      {"a.rs:1:2", at("a.rs:1", 2, 2)},                    // the last ":" splits
      {"a.rs#3:5", std::nullopt},                          // "#" wins over a later ":": line part "3:5"
      {"dir#x/a.rs:5", std::nullopt},                      // split at the only "#"
      {"a.rs:10-", std::nullopt},
      {"a.rs:-10", std::nullopt},
      {"a.rs:ten", std::nullopt},
      {"a.rs:", std::nullopt},
      {"a.rs:+", std::nullopt},
      {"a.rs:1-2-3", std::nullopt},                         // end "2-3"
      {"a.rs:4294967296", std::nullopt},                    // beyond 32 bits
      {"a.rs:0x10", std::nullopt},
      {"a.rs: 1 2", std::nullopt},
      {"a.rs:١٢", std::nullopt},                            // digits of other scripts are not numbers
      {"a.rs", std::nullopt},                               // no separator
      {":10", std::nullopt},                                // empty path
      {"./:10", std::nullopt},                              // empty after "./"
      {" \t:10", std::nullopt},
      {"", std::nullopt},
  };
  for (const InnerCase& item : cases) {
    std::optional<FactMarker> marker = read_fact_marker(item.inner);
    ASSERT_EQ(marker.has_value(), item.expected.has_value()) << item.inner;
    if (!marker) continue;
    EXPECT_EQ(marker->path, item.expected->path) << item.inner;
    EXPECT_EQ(marker->start_line, item.expected->start_line) << item.inner;
    EXPECT_EQ(marker->end_line, item.expected->end_line) << item.inner;
    EXPECT_EQ(marker->raw, "[FACT:" + item.inner + "]");
  }
}

TEST(FactMarkersTest, FindsMarkersInAChapter) {
  std::string chapter =
      "Intro [fact: ./src\\main.rs#L2-L1] then [FACT:nope.rs:1], a [Fact:bad] one,\n"
      "a [link](x) and [FACT:a.rs:3-4][FACT:b.rs:5].";
  std::vector<FactMarker> markers = parse_fact_markers(chapter);
  ASSERT_EQ(markers.size(), 4u);
  EXPECT_EQ(markers[0], (FactMarker{"src/main.rs", "[FACT: ./src\\main.rs#L2-L1]", 1, 2}));
  EXPECT_EQ(markers[1], (FactMarker{"nope.rs", "[FACT:nope.rs:1]", 1, 1}));
  EXPECT_EQ(markers[2], (FactMarker{"a.rs", "[FACT:a.rs:3-4]", 3, 4}));
  EXPECT_EQ(markers[3], (FactMarker{"b.rs", "[FACT:b.rs:5]", 5, 5}));
  EXPECT_EQ(dump_compact(to_json(markers[0])),
            R"({"path":"src/main.rs","startLine":1,"endLine":2,"raw":"[FACT: ./src\\main.rs#L2-L1]"})");
}

TEST(FactMarkersTest, InnerTextRunsToTheFirstClosingBracket) {
  // An opening without a closing ends the search: the markers before it stay.
  EXPECT_EQ(parse_fact_markers("[FACT:a.rs:1] and [FACT:b.rs:2 [FACT:c.rs:3").size(), 1u);
  // The inner text spans lines and swallows later openings up to the first "]".
  std::vector<FactMarker> spanning = parse_fact_markers("[FACT:a.rs\n[FACT:b.rs:2] [FACT:c.rs:3]");
  ASSERT_EQ(spanning.size(), 2u);
  EXPECT_EQ(spanning[0].path, "a.rs\n[FACT:b.rs");  // the last ":" splits; the path is taken as written
  EXPECT_EQ(spanning[0].start_line, 2u);
  EXPECT_EQ(spanning[1].path, "c.rs");
  // A "[" inside an inner text is kept; the search resumes after the "]".
  std::vector<FactMarker> bracket = parse_fact_markers("[FACT:[x]/a.rs:1]");
  EXPECT_TRUE(bracket.empty());  // inner "[x" has no separator; "/a.rs:1]" follows no opening
  EXPECT_TRUE(parse_fact_markers("").empty());
  EXPECT_TRUE(parse_fact_markers("[FACT").empty());
  EXPECT_TRUE(parse_fact_markers("[FACT:]").empty());
}

TEST(FactMarkersTest, InvariantsHoldOnArbitraryText) {
  std::mt19937 random(20261216);
  const std::string pieces[] = {"[FACT:", "[fact:", "]", "[", ":", "#", "-", "L", "l", "./", "\\", "a.rs",
                                "src/", " ", "\n", "7", "42", "+", "4294967295", "99999999999", "é", "\xff",
                                "[FACT:a.rs:", "[fact: ./b\\c.rs#L", "x.rs:3-9]", "5]", "L2-L1]"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::size_t found = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
    for (const FactMarker& marker : parse_fact_markers(text)) {
      ++found;
      EXPECT_FALSE(marker.path.empty()) << text;
      EXPECT_LE(marker.start_line, marker.end_line) << text;
      ASSERT_GE(marker.raw.size(), 7u) << text;
      EXPECT_EQ(marker.raw.substr(0, 6), "[FACT:") << text;
      EXPECT_EQ(marker.raw.back(), ']') << text;
      // The raw text re-parses to the same marker.
      std::vector<FactMarker> again = parse_fact_markers(marker.raw);
      ASSERT_EQ(again.size(), 1u) << text;
      EXPECT_EQ(again[0], marker) << text;
    }
  }
  EXPECT_GT(found, 500u);  // the pieces do make markers
}

}  // namespace
}  // namespace lf
