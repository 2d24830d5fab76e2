/*
 * Checks how the bytes of an account reply become a JSON value or a worded error.
 * decode_reply_text turns the body into UTF-8, api_error_message sorts the text by status into a
 * value or a failure, and read_api_response runs the two in that order. The tests are mostly
 * tables whose rows sit on the borders between rules, and error_text turns an expected failure
 * into the text to compare. Nothing here opens a connection.
 */
#include "services/account/account_reply.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

constexpr std::string_view kUrl = "https://svc.example/v1/me";

// EXPECT is used since gtest's ASSERT macros only compile in functions returning void. On an
// unexpected success the empty string is returned, so error() is not read from a result that holds
// a value.
std::string error_text(const Result<Json>& result) {
  EXPECT_FALSE(result.ok());
  return result ? std::string() : app_error_display(result.error());
}

// A 2xx status succeeds whatever the body holds. Text that does not parse as one whole JSON value
// is wrapped: "OK" becomes {"error":"OK"}, and {"a":1} followed by other text is wrapped entire,
// not cut after the object.
TEST(AccountReplyTest, SuccessGivesTheValueWithMembersInByteOrder) {
  struct Case {
    std::uint16_t status;
    std::string body;
    Json expected;
  };
  const Case cases[] = {
      {200, R"({"b":1,"a":{"z":true,"y":null}})", Json::parse(R"({"a":{"y":null,"z":true},"b":1})")},
      {200, "  [1, 2]\n", Json::array({1, 2})},
      {200, "", Json{{"error", ""}}},
      {200, "OK", Json{{"error", "OK"}}},
      {204, "", Json{{"error", ""}}},
      {299, "\"text\"", Json("text")},
      {201, "{\"a\":1} trailing", Json{{"error", "{\"a\":1} trailing"}}},
  };
  for (const Case& test : cases) {
    Result<Json> result = api_error_message(test.status, kUrl, test.body);
    ASSERT_TRUE(result.ok()) << test.body;
    // Texts are compared so that member order counts: the first row sends b before a, and z before
    // y, and both pairs must come out sorted.
    EXPECT_EQ(result->dump(), test.expected.dump()) << test.body;
  }
}

TEST(AccountReplyTest, FailureTextNamesStatusUrlAndReason) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string reason;
  };
  // The reason is the trimmed "error" member if that is a string with something in it, else the
  // trimmed body, else the placeholder 空响应. So {"error":"  "} is shown whole, as is
  // {"error":7,"x":1}. The rows 199 and 300 sit just outside the success range, and 0 counts as a
  // failure too.
  const Case cases[] = {
      {400, R"({"error":"  密码错误 "})", "密码错误"},
      {400, R"({"error":"  "})", R"({"error":"  "})"},
      {400, R"({"error":7,"x":1})", R"({"error":7,"x":1})"},
      {503, "  service down\n", "service down"},
      {500, " \n\t", "空响应"},
      {401, "", "空响应"},
      {403, R"({"error":"forbidden"})", "forbidden"},
      {404, R"({"error":"no such user"})", "no such user"},
      {0, "", "空响应"},
      {302, "[\"error\"]", "[\"error\"]"},
      {199, "{}", "{}"},
      {300, "{}", "{}"},
  };
  for (const Case& test : cases) {
    Result<Json> failure = api_error_message(test.status, kUrl, test.body);
    EXPECT_EQ(error_text(failure), "HTTP " + std::to_string(test.status) + " https://svc.example/v1/me：" + test.reason)
        << test.body;
    // Only a 401 or a 403 says the session is gone or lacks the right; every other refusal is a plain failure.
    ASSERT_FALSE(failure.ok());
    const bool unauthorised = test.status == 401 || test.status == 403;
    EXPECT_EQ(failure.error().code, unauthorised ? AppError::Code::Unauthorised : AppError::Code::Other)
        << test.status;
    // The page words the refusal from its status, its address and the service's own message; an
    // empty reply has a reason of its own rather than the Chinese placeholder as its cause.
    const FailureFacts& facts = failure.error().facts;
    const bool empty = test.reason == "空响应";
    EXPECT_EQ(facts.reason, empty ? "accountHttpEmpty" : "accountHttpStatus") << test.body;
    EXPECT_EQ(facts.status, test.status);
    EXPECT_EQ(facts.address, "https://svc.example/v1/me");
    EXPECT_EQ(facts.cause, empty ? "" : test.reason) << test.body;
  }
}

TEST(AccountReplyTest, BodyTextFollowsByteOrderMarkThenCharsetThenUtf8) {
  struct Case {
    std::string body;
    std::string content_type;
    std::string text;
  };
  // The two UTF-16 rows give their length, 6, because they hold zero bytes: built from the bare
  // literal, the string would end at the first one. Their marks decide the encoding even against
  // charset=utf-8, and no mark is left in the text.
  const Case cases[] = {
      {"\xC4\xE3\xBA\xC3", "application/json; charset=gbk", "你好"},
      {"\xC4\xE3\xBA\xC3", "application/json; charset=\"GB2312\"", "你好"},
      // Not a well-formed parameter: UTF-8, one U+FFFD per maximal invalid subpart (C4, E3 BA, C3).
      {"\xC4\xE3\xBA\xC3", "text/plain;charset= gbk", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"caf\xE9", "text/plain; charset=latin1", "café"},
      {"caf\xE9", "text/plain; charset=no-such-charset", "caf\xEF\xBF\xBD"},
      {"caf\xE9", "", "caf\xEF\xBF\xBD"},
      {"caf\xE9", "not a media type; charset=latin1", "caf\xEF\xBF\xBD"},
      {"\xEF\xBB\xBF{\"a\":1}", "application/json; charset=latin1", "{\"a\":1}"},
      {std::string("\xFF\xFE{\0}\0", 6), "", "{}"},
      {std::string("\xFE\xFF\0{\0}", 6), "application/json; charset=utf-8", "{}"},
      {"h\xC3\xA9", "application/json", "hé"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(decode_reply_text(test.body, test.content_type), test.text) << test.content_type;
  }
}

TEST(AccountReplyTest, ReadApiResponseDecodesThenJudges) {
  // The order of the two steps shows here: C4 E3 is one character in GBK but not valid UTF-8, so
  // the name comes out as 你 only if decoding precedes parsing.
  HttpReply reply{200, "application/json; charset=gbk", "{\"name\":\"\xC4\xE3\"}"};
  Result<Json> value = read_api_response(reply, kUrl);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ((*value)["name"], "你");

  HttpReply failed{400, "application/json; charset=gbk", "{\"error\":\"\xC4\xE3\"}"};
  EXPECT_EQ(error_text(read_api_response(failed, kUrl)), "HTTP 400 https://svc.example/v1/me：你");
}

}  // namespace
}  // namespace lf
