// Decoding source files: the web's decoders for UTF-8, UTF-16 and gb18030, checked against
// reference bytes, and the refusal of anything that is not a regular file.

#include "services/source/source_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "core/text.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Takes int values so that bytes above 0x7F can be written plainly; each is narrowed to one char.
// The length comes from the list, so zero bytes survive, whereas a string made from a plain
// literal would end at the first zero.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out.push_back(static_cast<char>(value));
  return out;
}

struct DecodeCase {
  std::string label;
  std::string input;
  std::string expected;
};

// The cases pin an order of choice: a byte order mark decides first, then well-formed UTF-8, then
// GB18030, and last UTF-8 with U+FFFD for what is malformed. For D6 D0 81, D6 lacks a continuation
// byte, so UTF-8 fails; as GB18030 the final 81 is cut short, so that fails too. Read as UTF-8
// again, D6 becomes U+FFFD and D0 81 becomes U+0401.
TEST(SourceTextTest, DecodesByTheReadingRules) {
  const DecodeCase cases[] = {
      {"plain UTF-8", "fn main() {}\n", "fn main() {}\n"},
      {"UTF-8 with its mark loses the mark", "\xEF\xBB\xBF" "abc", "abc"},
      {"UTF-16LE after its mark", bytes({0xFF, 0xFE, 'h', 0, 'i', 0, 0x2D, 0x4E}), "hi\u4E2D"},
      {"UTF-16BE after its mark", bytes({0xFE, 0xFF, 0, 'h', 0x4E, 0x2D}), "h\u4E2D"},
      {"UTF-16LE surrogate pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\U0001F600"},
      {"UTF-16LE lone trail surrogate", bytes({0xFF, 0xFE, 0x00, 0xDE, 'a', 0}), "\uFFFDa"},
      {"UTF-16LE lead surrogate before a plain unit", bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), "\uFFFDa"},
      {"UTF-16LE odd final byte", bytes({0xFF, 0xFE, 'a', 0, 'b'}), "a\uFFFD"},
      {"UTF-16LE lead surrogate and an odd byte at the end: one fault", bytes({0xFF, 0xFE, 0x3D, 0xD8, 'b'}), "\uFFFD"},
      {"a second mark after FF FE takes precedence",
       bytes({0xFF, 0xFE, 0xFE, 0xFF, 0, 'x', 0xD8, 0x00}), "x\uFFFD"},
      {"UTF-8 mark with malformed bytes keeps U+FEFF", "\xEF\xBB\xBF" "a\xFF", "\uFEFFa\uFFFD"},
      {"GB18030 text", bytes({0xD6, 0xD0, 0xCE, 0xC4, 0x0A}), "\u4E2D\u6587\n"},
      {"GB18030 0x80 is the euro sign", bytes({0x80, 'a'}), "\u20ACa"},
      {"GB18030 four bytes 81 30 81 30", bytes({0x81, 0x30, 0x81, 0x30}), "\u0080"},
      {"GB18030 pointer 7457", bytes({0x81, 0x35, 0xF4, 0x37}), "\uE7C7"},
      {"GB18030 A8BC", bytes({0xA8, 0xBC}), "\u1E3F"},
      {"GB18030 A3A0 is the ideographic space", bytes({0xA3, 0xA0}), "\u3000"},
      {"GB18030-2022 vertical form", bytes({0xA6, 0xD9, 0xA6, 0xDA}), "\uFE10\uFE12"},
      {"GB18030-2022 ideograph", bytes({0xFE, 0x59}), "\u9FB4"},
      {"GB18030 supplementary plane", bytes({0x90, 0x30, 0x81, 0x30}), "\U00010000"},
      {"malformed as both falls back to UTF-8 with replacements", bytes({'a', 0xFF, 'b'}), "a\uFFFDb"},
      {"a truncated GB18030 pair falls back to UTF-8", bytes({0xD6, 0xD0, 0x81}), "\uFFFD\u0401"},
      {"a four-byte code beyond the table falls back", bytes({0x84, 0x31, 0xA5, 0x30}), "\uFFFD1\uFFFD0"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
  // which rule broke.
  for (const DecodeCase& c : cases) EXPECT_EQ(decode_source_bytes(c.input), c.expected) << c.label;
}

// Calls the GB18030 decoder directly, so no UTF-8 fallback hides how it recovers. For 81 30 81 41
// only the first byte is replaced: 30 is then read as the digit 0, and 81 41 forms a valid pair,
// U+4E04.
TEST(SourceTextTest, Gb18030MalformedInputFollowsTheWebDecoder) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {bytes({0xFF}), "\uFFFD"},
      {bytes({0x81, 0x7F, 'A'}), "\uFFFD\x7F" "A"},          // an ASCII second byte is read again
      {bytes({0x81, 0x30, 'A'}), "\uFFFD0A"},                // so are the bytes after a failed third
      {bytes({0x81, 0x30, 0x81, 'A'}), "\uFFFD0\u4E04"},     // a failed fourth gives back three bytes
      {bytes({0xE3, 0x32, 0x9A, 0x36}), "\uFFFD"},           // pointer beyond 1237575
      {bytes({0x81}), "\uFFFD"},                             // input ending inside a code
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a decoder that left the flag untouched
    // would fail.
    bool malformed = false;
    EXPECT_EQ(decode_gb18030(c.input, &malformed), c.expected);
    EXPECT_TRUE(malformed);
  }
}

// One buffer holds 126 lead bytes times 190 trail bytes, which is 23940 codes. They are run
// together, so a code that consumed the wrong number of bytes would also upset its neighbours.
TEST(SourceTextTest, EveryTwoByteGb18030CodeDecodes) {
  std::string all;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // 0x7F is not a trail byte in GB18030, and leaving it in would set the malformed flag.
      if (trail == 0x7F) continue;
      all.push_back(static_cast<char>(lead));
      all.push_back(static_cast<char>(trail));
    }
  }
  // Starts true so that the decoder has to clear it; contrast the malformed cases above, which
  // start from false.
  bool malformed = true;
  std::string text = decode_gb18030(all, &malformed);
  EXPECT_FALSE(malformed);
  std::size_t characters = 0;
  // The count is of code points, not bytes, since the UTF-8 forms differ in length.
  // next_code_point moves pos forward itself, so the loop header only counts.
  for (std::size_t pos = 0; pos < text.size(); ++characters) next_code_point(text, pos);
  EXPECT_EQ(characters, 23940u);
}

// The fixed seed gives the same inputs on every run, so a failing round number can be reproduced.
// Lengths run from 0 to 23, which includes empty input.
TEST(SourceTextTest, AnyBytesDecodeToValidUtf8) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) input.push_back(static_cast<char>(random() % 256));
    // Random bytes would begin with this mark about once in 65536 tries, so a third of the rounds
    // get it put in front to exercise the UTF-16 path, odd lengths and lone surrogates included.
    if (round % 3 == 0) input.insert(0, "\xFF\xFE");
    EXPECT_TRUE(is_valid_utf8(decode_source_bytes(input))) << round;
  }
}

TEST(SourceTextTest, ReadsOnlyRegularFiles) {
  testing::TempDir root;
  // The explicit length of 4 keeps the final zero byte, the high half of the UTF-16LE unit for a.
  // Without it the string would stop at three bytes and decode with a replacement character.
  testing::write_text(root / "a.txt", std::string("\xFF\xFE" "a\0", 4));
  Result<std::string> text = read_text_file(root / "a.txt");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "a");

  // An ordinary blocking open of a named pipe waits for a writer, so a reader that did this would
  // hang the test here instead of failing an expectation.
  ASSERT_EQ(::mkfifo((root / "pipe.c").c_str(), 0600), 0);
  Result<std::string> pipe = read_text_file(root / "pipe.c");  // returns at once, no writer needed
  ASSERT_FALSE(pipe.ok());
  EXPECT_EQ(pipe.error().kind, AppError::Kind::Io);

  Result<std::string> folder = read_text_file(root.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(app_error_display(folder.error()), "IO error: Is a directory (os error 21)");
  EXPECT_EQ(app_error_display(read_text_file(root / "missing.rs").error()),
            "IO error: No such file or directory (os error 2)");
}

// What counts is where a path ends up, not whether it passes through a link: leak.txt resolves
// outside the root and is refused, alias.txt resolves inside and is read.
TEST(SourceTextTest, TreeReadsRefuseLinksOutOfTheTree) {
  testing::TempDir root, outside;
  testing::write_text(outside / "secret.txt", "secret");
  testing::write_text(root / "in.txt", "inside");
  fs::create_symlink(outside / "secret.txt", root / "leak.txt");
  fs::create_symlink(root / "in.txt", root / "alias.txt");
  EXPECT_FALSE(read_tree_text_file(root.path(), root / "leak.txt").ok());
  // Climbs out with a dot-dot part instead of a link. When both temporary folders share a parent,
  // this path names the same secret.txt.
  EXPECT_FALSE(read_tree_text_file(root.path(), root / "../" / outside.path().filename() / "secret.txt").ok());
  ASSERT_TRUE(read_tree_text_file(root.path(), root / "alias.txt").ok());
  EXPECT_EQ(*read_tree_text_file(root.path(), root / "alias.txt"), "inside");
}

}  // namespace
}  // namespace lf
