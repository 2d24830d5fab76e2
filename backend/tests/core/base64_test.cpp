/*
 * Checks two decoders against one encoder. The lenient one must undo what base64_encode writes and
 * also takes text without padding; the strict one takes a text only in its single canonical
 * spelling.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(Base64, KnownVectorsAndRoundTrip) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded) << encoded;
    EXPECT_EQ(base64_decode(encoded), plain) << encoded;
  }
  // 256 bytes are 85 groups of three and one left over, so this round trip covers each byte value,
  // zero included, and a padded tail.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
  EXPECT_EQ(base64_decode("Zm8"), "fo");
  EXPECT_FALSE(base64_decode("Zm9v!"));
  EXPECT_FALSE(base64_decode("Zm 9v"));
}

TEST(Base64Strict, OnlyCanonicalPaddedTextDecodes) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // Three symbols carry 18 bits for two bytes, leaving two spare: k is 36 (100100) and passes, l
  // is 37 (100101) and is refused.
  const Case cases[] = {
      {"", std::string()},
      {"AAAA", std::string(3, '\0')},
      {"aGk=", std::string("hi")},
      {"aA==", std::string("h")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"aGk", std::nullopt},             // padding missing
      {"aGl=", std::nullopt},            // spare bits not zero
      {"aB==", std::nullopt},            // spare bits not zero
      {"aG\nk=", std::nullopt},          // line break
      {"aGk= ", std::nullopt},           // white space
      {"data:image/png;base64,aGk=", std::nullopt},
      {"a=k=", std::nullopt},
      {"====", std::nullopt},
      {"aGk=aGk=", std::nullopt},        // padding inside
      {"-_-_", std::nullopt},            // URL alphabet
  };
  for (const Case& c : cases) EXPECT_EQ(decode_base64_strict(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace lf
