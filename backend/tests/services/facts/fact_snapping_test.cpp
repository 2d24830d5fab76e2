// Snapping a cited range onto a nearby declaration.

#include "services/facts/fact_snapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/text.h"

namespace lf {
namespace {

SourceSymbol symbol(std::string name, std::uint32_t start, std::uint32_t end) {
  return {std::move(name), "function", start, end};
}

struct SnapCase {
  std::string what;
  std::uint32_t start;
  std::uint32_t end;
  std::size_t total;
  std::vector<SourceSymbol> symbols;
  LineRange expected;
};

TEST(FactSnappingTest, SnapsCitationsOntoNearbyDeclarations) {
  const SnapCase cases[] = {
      {"no declarations: unchanged", 12, 18, 100, {}, {12, 18}},
      {"start 0 reads as 1", 0, 3, 100, {}, {1, 3}},
      {"end 1 beyond the file", 95, 101, 100, {}, {95, 100}},
      {"end 8 beyond the file", 95, 108, 100, {}, {95, 100}},
      {"end 10 beyond the file", 95, 110, 100, {}, {95, 100}},
      {"end 11 beyond the file stays", 95, 111, 100, {}, {95, 111}},
      {"empty file: the end stays", 1, 5, 0, {}, {1, 5}},
      {"end at the last line", 95, 100, 100, {}, {95, 100}},
      {"the method wins over its class (smaller sum)", 12, 18, 100,
       {symbol("Class", 10, 20), symbol("method", 11, 19)}, {11, 19}},
      {"the class alone", 12, 18, 100, {symbol("Class", 10, 20)}, {10, 20}},
      {"equal sums: the earlier symbol", 12, 18, 100, {symbol("a", 10, 18), symbol("b", 12, 20)}, {10, 18}},
      {"a line between two declarations belongs to neither", 15, 15, 100,
       {symbol("a", 10, 14), symbol("b", 16, 20)}, {15, 15}},
      {"12-20: 14-19 is nearer but holds 6 of 9 lines; 10-22 holds all", 12, 20, 100,
       {symbol("a", 10, 22), symbol("b", 14, 19)}, {10, 22}},
      {"a declaration holding exactly 80% of the lines: its lines join the cited ones", 10, 19, 100,
       {symbol("a", 12, 25)}, {10, 25}},
      {"a declaration holding 70% of the lines", 10, 19, 100, {symbol("a", 13, 25)}, {10, 19}},
      {"most of a function becomes the whole function", 202, 236, 300, {symbol("f", 200, 240)}, {200, 240}},
      {"four prototypes and a struct head stay as cited", 165, 178, 300,
       {symbol("p1", 165, 165), symbol("p2", 166, 166), symbol("p3", 167, 167), symbol("p4", 168, 168),
        {"config", "struct", 170, 188}},
       {165, 178}},
      {"one cited prototype is its own declaration", 168, 168, 300, {symbol("p4", 168, 168)}, {168, 168}},
      {"start exactly 10 away", 20, 25, 100, {symbol("a", 10, 25)}, {10, 25}},
      {"start 11 away", 21, 25, 100, {symbol("a", 10, 25)}, {21, 25}},
      {"end 11 away", 10, 14, 100, {symbol("a", 10, 25)}, {10, 14}},
      {"a declaration below the cited lines holds none of them", 30, 32, 100, {symbol("a", 35, 40)}, {30, 32}},
      {"the end is clamped before snapping", 92, 108, 100, {symbol("tail", 90, 100)}, {90, 100}},
      {"a one-line citation never jumps to a declaration 4 lines away", 1, 1, 100, {symbol("a", 5, 9)}, {1, 1}},
      {"far-out numbers do not overflow", 4294967295u, 4294967295u, 100, {symbol("a", 1, 2)},
       {4294967295u, 4294967295u}},
      {"a marker far past the end snaps nowhere", 150, 160, 100, {symbol("a", 90, 100)}, {150, 160}},
      // A declaration whose computed range stops short of the citation widens it, never cuts it.
      {"a def whose end was found too early keeps the cited last line", 87, 93, 200, {symbol("f", 87, 92)}, {87, 93}},
      {"a long def cut short keeps every cited line", 1001, 1015, 2000, {symbol("f", 1001, 1012)}, {1001, 1015}},
      {"a const whose literal was cut before its closing line", 6, 13, 50, {{"page", "const", 6, 12}}, {6, 13}},
      {"a citation starting on a one-line type keeps that line and gains the function below", 8, 19, 50,
       {{"Id", "type", 8, 8}, symbol("f", 9, 23)}, {8, 23}},
      {"a declaration starting below and ending above the citation", 10, 30, 100, {symbol("f", 11, 29)}, {10, 30}},
  };
  for (const SnapCase& item : cases) {
    LineRange snapped = snap_fact_range(item.start, item.end, item.total, item.symbols);
    EXPECT_EQ(snapped, item.expected) << item.what;
    // Snapping only widens: every line the citation names (after the end is clamped to the file
    // and a start of 0 read as 1) stays inside the saved range.
    LineRange cited = snap_fact_range(item.start, item.end, item.total, {});
    EXPECT_LE(snapped.start_line, cited.start_line) << item.what;
    EXPECT_GE(snapped.end_line, cited.end_line) << item.what;
  }
}

TEST(FactSnappingTest, TheSavedRangeAlwaysHoldsTheCitedOne) {
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t total = static_cast<std::size_t>(random() % 120);
    std::vector<SourceSymbol> symbols;
    // Declarations that may nest, overlap or run past the end of the file.
    for (auto start = static_cast<std::uint32_t>(1 + random() % 6); start < 130;
         start += static_cast<std::uint32_t>(1 + random() % 9)) {
      symbols.push_back(symbol("s", start, start + static_cast<std::uint32_t>(random() % 40)));
    }
    const auto start = static_cast<std::uint32_t>(random() % 130);
    const auto end = start + static_cast<std::uint32_t>(random() % 30);
    const LineRange cited = snap_fact_range(start, end, total, {});
    const LineRange snapped = snap_fact_range(start, end, total, symbols);
    ASSERT_LE(snapped.start_line, cited.start_line) << "round " << round;
    ASSERT_GE(snapped.end_line, cited.end_line) << "round " << round;
    // It widens by at most the snapping distance on either side.
    ASSERT_LE(cited.start_line - snapped.start_line, kFactSnapDistance) << "round " << round;
    ASSERT_LE(snapped.end_line - cited.end_line, kFactSnapDistance) << "round " << round;
    if (snapped != cited) {
      // …and only to take in one declaration whole.
      ASSERT_TRUE(std::any_of(symbols.begin(), symbols.end(), [&](const SourceSymbol& s) {
        return s.start_line >= snapped.start_line && s.end_line <= snapped.end_line &&
               (s.start_line == snapped.start_line || s.end_line == snapped.end_line);
      })) << "round " << round;
    }
  }
}

TEST(FactSnappingTest, WorksOnExtractedDeclarations) {
  std::string text;
  for (int line = 1; line <= 9; ++line) text += "// note\n";
  text += "fn parse() {\n";  // line 10
  for (int line = 11; line <= 19; ++line) text += "    step();\n";
  text += "}\n";  // line 20
  std::vector<SourceSymbol> symbols = extract_symbols(text);
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(snap_fact_range(12, 18, count_lines(text), symbols), (LineRange{10, 20}));
}

// Shaped like the top of a large C file: includes, four prototypes, then a struct with its fields.
std::string c_file_with_prototypes_above_a_struct() {
  std::string text;
  for (int line = 1; line <= 164; ++line) text += line % 7 == 0 ? "\n" : "#include \"header" + std::to_string(line) + ".h\"\n";
  text += "static void usage(int err);\n";                      // 165
  text += "static void slotsInfoReply(redisReply *r);\n";       // 166
  text += "char *redisGitSHA1(void);\n";                        // 167
  text += "int spectrumPalette(int idx, int len);\n";           // 168
  text += "\n";                                                 // 169
  text += "static struct config {\n";                           // 170
  for (int line = 171; line <= 187; ++line) text += "    int field" + std::to_string(line) + ";\n";
  text += "} config;\n";                                        // 188
  text += "\n";                                                 // 189
  text += "static long long ustime(void) {\n";                  // 190
  text += "    struct timeval tv;\n";
  for (int line = 192; line <= 219; ++line) text += "    step(" + std::to_string(line) + ");\n";
  text += "}\n";                                                // 220
  return text;
}

TEST(FactSnappingTest, KeepsTheCitedLinesOfCodeShapedLikeARealProject) {
  std::string text = c_file_with_prototypes_above_a_struct();
  std::vector<SourceSymbol> symbols = extract_file_symbols("src/cli.c", text);
  std::size_t total = count_lines(text);
  // The extractor does see the prototypes and the struct, so the citations below have something to jump to.
  ASSERT_TRUE(std::any_of(symbols.begin(), symbols.end(), [](const SourceSymbol& s) { return s.start_line == 168; }));
  ASSERT_TRUE(std::any_of(symbols.begin(), symbols.end(), [](const SourceSymbol& s) { return s.start_line == 170; }));
  EXPECT_EQ(snap_fact_range(165, 178, total, symbols), (LineRange{165, 178}));  // formerly the prototype at 168
  EXPECT_EQ(snap_fact_range(170, 185, total, symbols), (LineRange{170, 188}));  // most of the struct: all of it
  EXPECT_EQ(snap_fact_range(192, 215, total, symbols), (LineRange{190, 220}));  // most of a function: all of it
  EXPECT_EQ(snap_fact_range(190, 220, total, symbols), (LineRange{190, 220}));
}

TEST(FactSnappingTest, ProseHasNoDeclarationsToSnapTo) {
  const std::string readme =
      "This README is just a fast *quick start* document.\n"
      "\n"
      "What is this project?\n"
      "---\n"
      "\n"
      "It is often referred to as a data structures server (keys map to values) over a set of commands {\n"
      "sent using a server-client model with TCP sockets and a simple protocol.\n"
      "}\n";
  // Read line by line, the prose looks like a declaration to the textual rules…
  ASSERT_FALSE(extract_symbols(readme).empty());
  // …but a Markdown file declares nothing, so a citation of its first lines stays on them.
  for (const char* name : {"README.md", "docs/guide.markdown", "notes.txt", "conf.yaml", "data.json", "README", "COPYING"}) {
    std::vector<SourceSymbol> symbols = extract_file_symbols(name, readme);
    EXPECT_TRUE(symbols.empty()) << name;
    EXPECT_EQ(snap_fact_range(1, 3, count_lines(readme), symbols), (LineRange{1, 3})) << name;
  }
  for (const char* name : {"src/server.c", "Makefile", "deps/x/y.h"}) {
    EXPECT_FALSE(extract_file_symbols(name, readme).empty()) << name;
  }
  // TypeScript and Python are read by their own rules, under which prose begins no declaration.
  for (const char* name : {"lib/a.ts", "tool.py"}) {
    EXPECT_TRUE(extract_file_symbols(name, readme).empty()) << name;
  }
}

}  // namespace
}  // namespace lf
