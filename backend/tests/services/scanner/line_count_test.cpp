// The scanner's byte-level line statistic, on whole texts and split across read blocks.

#include "services/scanner/line_count.h"

#include <gtest/gtest.h>

#include <array>

#include "support/test_support.h"

namespace lf {
namespace {

struct LineCase {
  std::string_view text;
  std::uint64_t lines;
};

constexpr LineCase kLineCases[] = {
    {"", 0},
    {"a", 1},
    {"a\n", 1},
    {"a\r\nb", 2},
    {"\n\n", 2},
    {"a\n\r", 1},       // a lone carriage return after the last line feed is no line
    {"a\r", 1},
    {"\r\r", 0},        // nothing but carriage returns
    {"a\rb", 1},        // a carriage return inside a line does not break it
    {"a\nb\n\r\r", 2},
};

TEST(LineCountTest, CountsLineFeedsAndAnUnterminatedLastLine) {
  for (const LineCase& item : kLineCases) {
    EXPECT_EQ(count_scanned_lines(item.text), item.lines) << "text " << ::testing::PrintToString(std::string(item.text));
  }
}

TEST(LineCountTest, BlockBoundariesDoNotChangeTheCount) {
  // Every split point of every case, including a block that holds only carriage returns.
  for (const LineCase& item : kLineCases) {
    for (std::size_t split = 0; split <= item.text.size(); ++split) {
      LineTally tally;
      tally.add(item.text.substr(0, split));
      tally.add(item.text.substr(split));
      EXPECT_EQ(tally.lines(), item.lines) << "split at " << split;
    }
  }
}

TEST(LineCountTest, ReadsFilesInSmallBlocks) {
  testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "last";
  testing::write_text(dir / "a.c", text);
  std::array<char, 7> buffer{};  // many blocks, lines straddling them
  Result<std::uint64_t> lines = count_file_lines(dir / "a.c", buffer);
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(*lines, 1001u);

  Result<std::uint64_t> missing = count_file_lines(dir / "missing.c", buffer);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(app_error_display(missing.error()), "IO error: No such file or directory (os error 2)");
}

TEST(LineCountTest, EstimatesFromTheSize) {
  EXPECT_EQ(estimated_lines(524289), 10922u);
  EXPECT_EQ(estimated_lines(47), 0u);
}

}  // namespace
}  // namespace lf
