// Snapping a cited range onto a nearby declaration.

#include "services/facts/fact_snapping.h"

#include <gtest/gtest.h>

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
      {"equal sums: the earlier symbol", 15, 15, 100, {symbol("a", 10, 14), symbol("b", 16, 20)}, {10, 14}},
      {"12-20 between 10-22 (4) and 14-19 (3)", 12, 20, 100, {symbol("a", 10, 22), symbol("b", 14, 19)}, {14, 19}},
      {"start exactly 10 away", 20, 25, 100, {symbol("a", 10, 25)}, {10, 25}},
      {"start 11 away", 21, 25, 100, {symbol("a", 10, 25)}, {21, 25}},
      {"end 11 away", 10, 14, 100, {symbol("a", 10, 25)}, {10, 14}},
      {"symbol below the cited start", 30, 32, 100, {symbol("a", 35, 40)}, {35, 40}},
      {"the end is clamped before snapping", 92, 108, 100, {symbol("tail", 90, 100)}, {90, 100}},
      {"a one-line citation reaches a declaration 4 and 8 lines away", 1, 1, 100, {symbol("a", 5, 9)}, {5, 9}},
      {"far-out numbers do not overflow", 4294967295u, 4294967295u, 100, {symbol("a", 1, 2)},
       {4294967295u, 4294967295u}},
      {"a marker far past the end snaps nowhere", 150, 160, 100, {symbol("a", 90, 100)}, {150, 160}},
  };
  for (const SnapCase& item : cases) {
    EXPECT_EQ(snap_fact_range(item.start, item.end, item.total, item.symbols), item.expected) << item.what;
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

}  // namespace
}  // namespace lf
