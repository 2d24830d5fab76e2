/*
 * Pins hashes, identifiers and timestamps to exact text. Digests are compared with known values
 * and between one call and several updates, while random identifiers and the current time can only
 * be matched by form.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/hash.h"
#include "core/time.h"
#include "support/test_support.h"

namespace lf {
namespace {

TEST(Sha256Test, KnownDigestsAndProjectIdentifiers) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The path is hashed exactly as sent: a trailing slash or another letter case is another project.
  EXPECT_NE(sha256_hex("/src/app"), sha256_hex("/src/app/"));
  EXPECT_NE(sha256_hex("/src/app"), sha256_hex("/src/App"));

  Sha256 incremental;
  incremental.update("a");
  incremental.update("bc");
  EXPECT_EQ(incremental.hex_digest(), sha256_hex("abc"));
}

TEST(UuidTest, IsVersionFourAndUnique) {
  // The fixed 4 is the version digit, and 8, 9, a or b are the hex digits whose top two bits are
  // 10, the variant.
  std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string a = uuid_v4(), b = uuid_v4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
}

TEST(Rfc3339Test, WritesUtcWithFractionsOnlyWhenNeeded) {
  using namespace std::chrono;
  // A whole second, so the added fraction alone decides the digits: none for zero, three for 120
  // ms, six for 120001 µs, nine for 5 ns.
  SystemTime base = SystemTime(seconds(1767323045));  // 2026-01-02T03:04:05Z
  struct Case {
    nanoseconds fraction;
    std::string expected;
  } cases[] = {
      {nanoseconds(0), "2026-01-02T03:04:05+00:00"},
      {milliseconds(120), "2026-01-02T03:04:05.120+00:00"},
      {microseconds(120001), "2026-01-02T03:04:05.120001+00:00"},
      {nanoseconds(5), "2026-01-02T03:04:05.000000005+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339(base + c.fraction), c.expected);
}

TEST(Rfc3339Test, NowIsWrittenInTheSameForm) {
  std::string now = now_rfc3339();
  EXPECT_TRUE(testing::is_written_time(now)) << now;
}

}  // namespace
}  // namespace lf
