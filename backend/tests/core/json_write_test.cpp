// Numbers as written JSON has them.

#include <gtest/gtest.h>

#include "core/json.h"

namespace lf {
namespace {

TEST(JsonWriteTest, ExponentsHaveNoPlusAndNoLeadingZeros) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json(1e21), "1e21"},
      {Json(1e-7), "1e-7"},
      {Json(1.5e300), "1.5e300"},
      {Json(-2.5e-300), "-2.5e-300"},
      {Json(1e100), "1e100"},
      {Json(1.0), "1.0"},
      {Json(0.25), "0.25"},
      {Json(100), "100"},
      // Strings are written as they are, whatever they hold.
      {Json("1e+21 and 1e-07"), "\"1e+21 and 1e-07\""},
      {Json{{"a\"e+01", 1e+21}, {"t", true}, {"f", false}}, "{\"a\\\"e+01\":1e21,\"t\":true,\"f\":false}"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(dump_compact(value), text);
    // The pretty form is the same for a lone value, and reads back to the same value.
    if (!value.is_structured()) EXPECT_EQ(dump_pretty(value), text);
    Json back;
    ASSERT_TRUE(parse_json(dump_pretty(value), back));
    EXPECT_EQ(back, value);
  }
}

TEST(JsonWriteTest, TheCompactFormIsTheLibrarysOwnForEveryText) {
  // Every byte alone and after a letter, the escapes, the edges of UTF-8 and what is not UTF-8
  // (overlong forms, surrogates, beyond U+10FFFF, cut sequences), as texts, keys and nested values.
  std::vector<std::string> texts = {"", "plain", "quote \" back \\ slash", "\b\f\n\r\t\x01\x1f\x7f", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
                                    "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "caf\xE9", "\xFF\xFE"};
  for (int byte = 0; byte < 256; ++byte) {
    texts.push_back(std::string(1, static_cast<char>(byte)));
    texts.push_back("a" + std::string(1, static_cast<char>(byte)) + "z");
  }
  for (const std::string& text : texts) {
    const Json values[] = {Json(text), Json{{text, text}}, Json::array({text, Json{{"k", Json::array({1, -2, 0.5, true, nullptr})}}})};
    for (const Json& value : values) {
      EXPECT_EQ(dump_compact(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << testing::PrintToString(text);
    }
  }
  EXPECT_EQ(dump_compact(Json::object()), "{}");
  EXPECT_EQ(dump_compact(Json::array()), "[]");
  EXPECT_EQ(dump_compact(Json{{"n", 18446744073709551615u}, {"i", -9223372036854775807 - 1}}),
            "{\"n\":18446744073709551615,\"i\":-9223372036854775808}");
}

}  // namespace
}  // namespace lf
