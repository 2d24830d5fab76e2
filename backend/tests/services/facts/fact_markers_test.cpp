// The fact-marker parser: the marker table shared with the front end (bodies and whole texts),
// then invariants on arbitrary text.

#include "services/facts/fact_markers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/test_support.h"

namespace lf {
namespace {

// The marker table shared with the front end's tests: both halves must read every body alike.
const Json& marker_table() {
  // A function-local static is parsed on the first call only, and both table tests then read the
  // same document.
  static const Json table = Json::parse(
      testing::read_text(std::filesystem::path(LANTERNFLY_SHARED_TEST_DATA_DIR) / "citations" / "fact-markers.json"));
  return table;
}

TEST(FactMarkersTest, ReadsEveryBodyOfTheSharedTable) {
  const Json& bodies = marker_table().at("bodies");
  // An empty or cut-down table would let the loop below pass without checking much.
  ASSERT_GT(bodies.size(), 40u);
  for (const Json& item : bodies) {
    std::string inner = item.at("body").get<std::string>();
    const Json& reading = item.at("reading");
    std::optional<FactMarker> marker = read_fact_marker(inner);
    // A null reading means the body must be refused. Stopping on a mismatch keeps the marker and
    // its reading in step, so the fields read below exist on both sides.
    ASSERT_EQ(marker.has_value(), !reading.is_null()) << inner;
    if (!marker) continue;
    EXPECT_EQ(marker->path, reading.at("path").get<std::string>()) << inner;
    EXPECT_EQ(marker->start_line, reading.at("startLine").get<std::uint32_t>()) << inner;
    EXPECT_EQ(marker->end_line, reading.at("endLine").get<std::uint32_t>()) << inner;
    EXPECT_EQ(marker->raw, "[FACT:" + inner + "]");
  }
}

TEST(FactMarkersTest, FindsTheMarkersOfEveryTextOfTheSharedTable) {
  for (const Json& item : marker_table().at("texts")) {
    std::string text = item.at("text").get<std::string>();
    std::vector<FactMarker> markers = parse_fact_markers(text);
    const Json& expected = item.at("markers");
    // This must stop the test, since the loop indexes the expected list by the parsed list's size.
    ASSERT_EQ(markers.size(), expected.size()) << text;
    for (std::size_t i = 0; i < markers.size(); ++i) {
      EXPECT_EQ(to_json(markers[i]), expected[i]) << text;
    }
  }
}

TEST(FactMarkersTest, WritesAMarkerInFieldOrder) {
  // The path loses its leading space and "./", and its backslash becomes a slash. L2-L1 is swapped
  // to 1 and 2. The raw text keeps the body as typed and only has its prefix put in upper case.
  std::vector<FactMarker> markers = parse_fact_markers("Intro [fact: ./src\\main.rs#L2-L1] then");
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(dump_compact(to_json(markers[0])),
            R"({"path":"src/main.rs","startLine":1,"endLine":2,"raw":"[FACT: ./src\\main.rs#L2-L1]"})");
  EXPECT_TRUE(parse_fact_markers("").empty());
  EXPECT_TRUE(parse_fact_markers("[FACT").empty());
}

TEST(FactMarkersTest, InvariantsHoldOnArbitraryText) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(20261216);
  // The pieces mix whole and broken markers with awkward input: 4294967295 is the largest 32-bit
  // line number, 99999999999 is past it, and \xff is not valid UTF-8.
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
      // Seven is the six characters of the prefix plus the closing bracket; back() below needs a
      // text that is not empty.
      ASSERT_GE(marker.raw.size(), 7u) << text;
      EXPECT_EQ(marker.raw.substr(0, 6), "[FACT:") << text;
      EXPECT_EQ(marker.raw.back(), ']') << text;
      // The raw text re-parses to the same marker.
      std::vector<FactMarker> again = parse_fact_markers(marker.raw);
      ASSERT_EQ(again.size(), 1u) << text;
      EXPECT_EQ(again[0], marker) << text;
    }
  }
  // The checks above run only for markers found, so too few of them would make this test prove
  // little.
  EXPECT_GT(found, 500u);  // the pieces do make markers
}

}  // namespace
}  // namespace lf
