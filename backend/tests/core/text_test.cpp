/*
 * Checks the text helpers for trimming, lower-casing, line splitting, UTF-8 repair and cutting by
 * characters. They are plain calls from input to result, so most tests are tables or lists of
 * pairs. Many inputs hold characters of several bytes, where working byte by byte would give a
 * wrong answer.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(TrimTest, RemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n x \n", "x"},
      {"\u3000全角\u3000", "全角"},               // ideographic space
      {"\u00A0nbsp\u00A0", "nbsp"},               // no-break space
      {"\u2028line\u2029", "line"},               // line and paragraph separators
      {"\u200Bzero-width\u200B", "\u200Bzero-width\u200B"},  // U+200B is not White_Space
      {"", ""},
      {" \u3000 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(TrimTest, BlankMeansNothingButWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\u3000\u00A0\n"));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(LowerCaseTest, UsesFullUnicodeMapping) {
  EXPECT_EQ(to_lower_unicode("HeLLo"), "hello");
  EXPECT_EQ(to_lower_unicode("ÄÖÜ"), "äöü");
  EXPECT_EQ(to_lower_unicode("İ"), "i\u0307");  // one code point becomes two
  EXPECT_EQ(to_lower_unicode("ΣΑΣ"), "σας");     // final sigma
  EXPECT_EQ(to_lower_unicode("中文"), "中文");
}

// A newline ends a line and does not separate two, so "a\nb\n" has two lines, "\n" has one empty
// line and empty text has none. A CR is dropped only directly before the newline.
TEST(LineRuleTest, SplitsAsTheLineRuleSays) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},  // a lone CR stays in the line
      {"\n\n", {"", ""}},
      {"x\r", {"x\r"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (auto line : split_lines(c.text)) got.emplace_back(line);
    EXPECT_EQ(got, c.lines);
    // count_lines has to follow the same rule as split_lines, so both are held to one table.
    EXPECT_EQ(count_lines(c.text), c.lines.size());
  }
}

TEST(Utf8Test, ValidatesAndReplacesMalformedInput) {
  EXPECT_TRUE(is_valid_utf8("plain 中文 😀"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));            // truncated
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));        // overlong
  // The literal is split because "b" is a hex digit and would otherwise become part of the \xFF
  // escape.
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\uFFFDb");
  EXPECT_EQ(strip_utf8_bom("\xEF\xBB\xBFx"), "x");
  EXPECT_EQ(strip_utf8_bom("\xEF\xBBx"), "\xEF\xBBx");
  // One replacement per maximal subpart of a sequence, as the WHATWG decoder does.
  EXPECT_EQ(utf8_lossy("\xE2\x82" "A"), "\uFFFDA");
  EXPECT_EQ(utf8_lossy("\xE0\x80" "A"), "\uFFFD\uFFFDA");  // E0 80 starts no valid sequence
  // These three bytes are a correct but unfinished start of one character, so they share a single
  // replacement.
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98"), "\uFFFD");
  // C0 can never start a character and AF cannot stand alone, so each byte gets its own
  // replacement.
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\uFFFD\uFFFD");
  EXPECT_EQ(path_to_text(std::filesystem::path("/tmp/\xFE.txt")), "/tmp/\uFFFD.txt");
}

TEST(FirstCodePointsTest, CutsByCharactersNotBytes) {
  // "é" takes two bytes, so the two characters kept are three bytes long.
  EXPECT_EQ(first_code_points("héllo", 2), "hé");
  EXPECT_EQ(first_code_points("😀😀😀", 2), "😀😀");
  // A limit beyond the end returns the whole text.
  EXPECT_EQ(first_code_points("ab", 5), "ab");
  EXPECT_EQ(first_code_points("", 3), "");
}

}  // namespace
}  // namespace lf
