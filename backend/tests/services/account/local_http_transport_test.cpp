#include "services/account/local_http_transport.h"

#include <gtest/gtest.h>

#include "core/thread_pool.h"
#include "support/stand_in_account_service.h"
#include "support/test_support.h"

namespace lf {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedReply;
using testing::StandInAccountService;

// The account client's road: the round trip on the runtime's pool (inline without one), then the
// reply read.
Result<Json> exchange(Runtime* runtime, std::string_view method, std::string_view url,
                      const std::optional<std::string>& token, const std::optional<Json>& body,
                      const LocalHttpTimeouts& timeouts) {
  // A failed round trip returns here with its own text. A reply of whatever status, even one with
  // no readable status at all, goes on to the reader, which needs the URL for its error text.
  TRY_ASSIGN(HttpReply reply, local_http_round_trip_on(runtime, method, url, token, body, timeouts));
  return read_local_reply(reply, url);
}

std::string error_text(const Result<Json>& result) {
  EXPECT_FALSE(result.ok()) << "expected a failure";
  return result ? std::string() : app_error_display(result.error());
}

TEST(LocalHttpTransportTest, OnlyPlainHttpLoopbackUrlsHaveATarget) {
  struct Case {
    std::string url;
    std::optional<LocalHttpTarget> target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787/v1/me", LocalHttpTarget{"/v1/me", false, 8787, "127.0.0.1:8787"}},
      {"http://[::1]:8787/v1/me", LocalHttpTarget{"/v1/me", true, 8787, "[::1]:8787"}},
      {"http://LOCALHOST/v1/me", LocalHttpTarget{"/v1/me", false, 80, "LOCALHOST:80"}},
      {"http://localhost:9000/api/v1/me", LocalHttpTarget{"/api/v1/me", false, 9000, "localhost:9000"}},
      {"http://127.0.0.1:+8787", LocalHttpTarget{"/", false, 8787, "127.0.0.1:8787"}},
      {"http://127.0.0.1:0/v1/me?x=1", LocalHttpTarget{"/v1/me?x=1", false, 0, "127.0.0.1:0"}},
      {"http://[::1]/v1/me", std::nullopt},
      {"HTTP://127.0.0.1:8787/v1/me", std::nullopt},
      {"https://127.0.0.1:8787/v1/me", std::nullopt},
      {"http://127.0.0.1:-1/", std::nullopt},
      {"http://127.0.0.1:65536/", std::nullopt},
      {"http://127.0.0.1:80a/", std::nullopt},
      {"http://127.0.0.1:/", std::nullopt},
      {"http://127.0.0.1:+/", std::nullopt},
      {"http://192.168.1.10:8787/", std::nullopt},
      {"http://127.0.0.2:8787/", std::nullopt},
      {"http://0:0:0:0:0:0:0:1/", std::nullopt},
      {"http://localhost.example:8787/", std::nullopt},
      {"http://user@127.0.0.1:8787/", std::nullopt},
  };
  for (const Case& test : cases) {
    std::optional<LocalHttpTarget> target = parse_local_http_url(test.url);
    // This has to be an ASSERT: once both sides agree on having a target, the one check of target
    // below covers the dereference of both.
    ASSERT_EQ(target.has_value(), test.target.has_value()) << test.url;
    if (!target) continue;
    EXPECT_EQ(target->path, test.target->path) << test.url;
    EXPECT_EQ(target->ipv6, test.target->ipv6) << test.url;
    EXPECT_EQ(target->port, test.target->port) << test.url;
    EXPECT_EQ(target->host, test.target->host) << test.url;
  }
}

// Each test gets its own service, port and runtime, so scripts and recorded requests do not carry
// over. Members are destroyed in reverse order, which ends the runtime before the service it talks
// to.
class LocalExchangeTest : public ::testing::Test {
 protected:
  StandInAccountService service{StandInAccountService::Transport::PlainHttp};
  Runtime runtime;
  // Not const, so that a test about waiting can shorten io before it sends; send passes the
  // current value each time.
  LocalHttpTimeouts timeouts{2s, 2s};

  std::string url(std::string_view path) const { return service.base_url() + std::string(path); }
  Result<Json> send(std::string_view method, std::string_view path, const std::optional<std::string>& token,
                    const std::optional<Json>& body) {
    // Passing the runtime takes the pool's road. A test that wants the inline road, or a URL
    // outside the service, calls exchange itself.
    return exchange(&runtime, method, url(path), token, body, timeouts);
  }
};

TEST_F(LocalExchangeTest, RequestBytesAreExactlyTheMinimalHttpRequest) {
  ASSERT_TRUE(service.listening());
  service.script("POST /v1/me/bind", {ScriptedReply::json(200, {{"ok", true}})});
  service.script("POST /v1/auth/logout", {ScriptedReply::json(200, Json::object())});
  service.script("GET /v1/meta", {ScriptedReply::json(200, Json::object())});
  const std::string token = "token-of-test";
  const Json body = Json{{"identifier", "a@b.c"}, {"code", "1234"}};

  Result<Json> bound = send("POST", "/v1/me/bind", token, body);
  ASSERT_TRUE(bound.ok()) << app_error_display(bound.error());
  EXPECT_EQ(*bound, (Json{{"ok", true}}));
  ASSERT_TRUE(send("POST", "/v1/auth/logout", std::nullopt, std::nullopt).ok());
  ASSERT_TRUE(send("GET", "/v1/meta", std::nullopt, std::nullopt).ok());

  std::vector<testing::RecordedRequest> requests = service.requests();
  // Stops the test before the indexing below if a request is missing or was sent twice.
  ASSERT_EQ(requests.size(), 3u);
  const std::string host = "127.0.0.1:" + std::to_string(service.port());
  // The keys are sorted although the body was built with identifier first. The text is 36 bytes
  // long, and that is the Content-Length the request must carry.
  const std::string expected_body = R"({"code":"1234","identifier":"a@b.c"})";
  const std::string expected_bind = "POST /v1/me/bind HTTP/1.1\r\nHost: " + host +
                                    "\r\nConnection: close\r\nAccept: application/json\r\n"
                                    "Authorization: Bearer " + token +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(expected_body.size()) + "\r\n\r\n" + expected_body;
  // The token is a test value, yet compare without printing the request that carries it.
  EXPECT_TRUE(requests[0].raw == expected_bind) << "request bytes differ; length " << requests[0].raw.size()
                                                << " vs " << expected_bind.size();
  EXPECT_EQ(requests[1].raw, "POST /v1/auth/logout HTTP/1.1\r\nHost: " + host +
                                 "\r\nConnection: close\r\nAccept: application/json\r\n\r\n")
      << "no body: no Content-Type or Content-Length; no token: no Authorization";
  EXPECT_EQ(requests[2].raw, "GET /v1/meta HTTP/1.1\r\nHost: " + host +
                                 "\r\nConnection: close\r\nAccept: application/json\r\n\r\n");
}

TEST_F(LocalExchangeTest, HostNameKeepsItsSpellingInTheHeadAndReachesTheIpv4Address) {
  service.script("GET /v1/meta", {ScriptedReply::json(200, Json::object())});
  const std::string spelled = "http://LocalHost:" + std::to_string(service.port()) + "/v1/meta";
  Result<Json> result = exchange(&runtime, "GET", spelled, std::nullopt, std::nullopt, timeouts);
  ASSERT_TRUE(result.ok()) << app_error_display(result.error());
  std::vector<testing::RecordedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Host"), "LocalHost:" + std::to_string(service.port()));
  EXPECT_EQ(requests[0].target, "/v1/meta");
}

// Each row gives raw reply bytes and either the value or the error text they lead to. The port is
// known only at run time, so the expected texts carry {url}, which the loop fills in.
TEST_F(LocalExchangeTest, RepliesBecomeValuesOrStatusErrors) {
  struct Case {
    ScriptedReply reply;
    std::optional<Json> value;  // else the error text's reason
    std::string reason;
  };
  // Three MiB will not arrive in a single read, so the row using it shows that the pieces are
  // gathered until the service closes.
  const std::string big(3 * 1024 * 1024, 'x');
  // In the chunked rows the sizes are hexadecimal byte counts: 5 covers {"a": and 2 covers 1},
  // which join to {"a":1}. The ";ext=1" after a size is passed over, and the header's name and
  // value match in any letter case. Chunks are joined for a failed status as well, so "busy"
  // reaches the error text without its framing.
  const Case cases[] = {
      {ScriptedReply::raw_bytes("HTTP/1.1 204 No Content\r\n\r\n"), Json{{"error", ""}}, ""},
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\n\r\n{\"b\":1,\"a\":2}"), Json::parse(R"({"a":2,"b":1})"), ""},
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\n\r\n\"caf\xE9\""), Json("caf\xEF\xBF\xBD"), ""},
      {ScriptedReply::json(400, {{"error", " 验证码错误 "}}), std::nullopt, "HTTP 400 {url}：验证码错误"},
      // The reply is read until the service closes: a Content-Length that says less or more does not cut it.
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{\"a\":1}"), Json{{"a", 1}}, ""},
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{\"a\":1}"), Json{{"a", 1}}, ""},
      // Chunked replies are joined (a local service written with a common HTTP library answers so).
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"), Json::object(), ""},
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\ntransfer-encoding:  Chunked\r\n\r\n5;ext=1\r\n{\"a\":\r\n2\r\n1}\r\n0\r\n\r\n"),
       Json{{"a", 1}}, ""},
      {ScriptedReply::raw_bytes("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbusy\r\n0\r\n\r\n"), std::nullopt,
       "HTTP 500 {url}：busy"},
      // A large body comes whole.
      {ScriptedReply::raw_bytes("HTTP/1.1 200 OK\r\n\r\n{\"big\":\"" + big + "\"}"), Json{{"big", big}}, ""},
      // A reply that ends inside its head is all head.
      {ScriptedReply::raw_bytes("HTTP/1.1 503 Unavailable\r\nContent-Length: 99\r\n"), std::nullopt, "HTTP 503 {url}：空响应"},
      // Nothing with a status: status 0.
      {ScriptedReply::raw_bytes("HTTP/1.1 OK\r\n\r\n"), std::nullopt, "HTTP 0 {url}：空响应"},
      {ScriptedReply::raw_bytes("{\"not\":\"http\"}"), std::nullopt, "HTTP 0 {url}：空响应"},
      {ScriptedReply::close_without_reply(), std::nullopt, "HTTP 0 {url}：空响应"},
      // Redirects are not followed: a status outside 2xx like any other.
      {ScriptedReply::raw_bytes("HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n"), std::nullopt, "HTTP 302 {url}：空响应"},
  };
  for (const Case& test : cases) {
    // Scripting the route again has to replace the row before it, since a script of one reply goes
    // on answering later requests; the slow reply test relies on that.
    service.script("GET /v1/meta", {test.reply});
    Result<Json> result = send("GET", "/v1/meta", std::nullopt, std::nullopt);
    // Cut to 80 bytes because one row's reply is over three MiB.
    SCOPED_TRACE(test.reply.raw.substr(0, 80));
    if (test.value) {
      ASSERT_TRUE(result.ok()) << app_error_display(result.error());
      // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a mismatch in the large row from
      // printing both values whole; 200 characters of the result are shown instead.
      EXPECT_TRUE(*result == *test.value) << result->dump().substr(0, 200);
    } else {
      std::string expected = test.reason;
      // 5 is the length of "{url}". Every failure row must contain it: otherwise find gives npos
      // and replace throws std::out_of_range.
      expected.replace(expected.find("{url}"), 5, url("/v1/meta"));
      EXPECT_EQ(error_text(result), expected);
    }
  }
  EXPECT_TRUE(service.requests_to("GET /x").empty()) << "the redirect was not followed";
}

TEST_F(LocalExchangeTest, UnreadableStatusLineKeepsTheBodyInTheErrorText) {
  // The status is the first line's second word; the protocol version and the reason are not read.
  struct Case {
    std::string raw;
    std::optional<Json> value;  // else the error text's reason
    std::string reason;
  };
  // A word that is no number, or one too large such as 70000, gives status 0, while 2000 is kept
  // and fails for lying outside 2xx. "+401" reads as 401. The body starts after the first empty
  // line, so the second one in "x\r\n\r\ny" stays in the text. A 200 behind an odd protocol
  // version still succeeds.
  const Case cases[] = {
      {"HTTP/1.1 abc OK\r\n\r\nthe service is restarting", std::nullopt, "HTTP 0 {url}：the service is restarting"},
      {"garbage\r\n\r\n{\"error\":\" 数据库不可用 \"}", std::nullopt, "HTTP 0 {url}：数据库不可用"},
      {"HTTP/1.1 70000 Big\r\n\r\nout of range", std::nullopt, "HTTP 0 {url}：out of range"},
      {"HTTP/9 500 Oops\r\n\r\nbusy", std::nullopt, "HTTP 500 {url}：busy"},
      {"HTTP/1.1 2000 Odd\r\n\r\nodd", std::nullopt, "HTTP 2000 {url}：odd"},
      {"HTTP/1.0 +401\r\n\r\nx\r\n\r\ny", std::nullopt, "HTTP 401 {url}：x\r\n\r\ny"},
      {"HTTP/9 200\r\n\r\n{\"a\":1}", Json{{"a", 1}}, ""},
      // Without an empty line everything is head: no body to show.
      {"SSH-2.0-OpenSSH_9.2\r\n", std::nullopt, "HTTP 0 {url}：空响应"},
  };
  for (const Case& test : cases) {
    service.script("GET /v1/meta", {ScriptedReply::raw_bytes(test.raw)});
    Result<Json> result = send("GET", "/v1/meta", std::nullopt, std::nullopt);
    SCOPED_TRACE(test.raw);
    if (test.value) {
      ASSERT_TRUE(result.ok()) << app_error_display(result.error());
      EXPECT_EQ(*result, *test.value);
    } else {
      std::string expected = test.reason;
      expected.replace(expected.find("{url}"), 5, url("/v1/meta"));
      EXPECT_EQ(error_text(result), expected);
    }
  }
}

TEST_F(LocalExchangeTest, ReplyWithoutAStatusNeverShowsWhatWasSent) {
  // Something on the port that reflects the request, as an echo service does: the token and the
  // body's values it sent back stay out of the error text.
  const std::string token = "token-of-test-5c1e";
  const Json body = Json{{"password", "pw-of-test-91d2"}, {"identifier", "a@b.c"}};
  // The reflected first line has /v1/auth/login as its second word, which is no number, so the
  // status is 0 and the body would be quoted as the reason.
  service.script("POST /v1/auth/login",
                 {ScriptedReply::raw_bytes("POST /v1/auth/login HTTP/1.1\r\nAuthorization: Bearer " + token +
                                           "\r\n\r\n{\"identifier\":\"a@b.c\",\"password\":\"pw-of-test-91d2\",\"t\":\"" +
                                           token + "\"}")});
  Result<Json> result = send("POST", "/v1/auth/login", token, body);
  // The keys stay and the values that were sent become ***. The token comes back under "t", a key
  // the request never had, so masking by the request's key names would not be enough. Text that
  // was not sent is still shown at status 0, as the row with 数据库不可用 has it.
  EXPECT_EQ(error_text(result),
            "HTTP 0 " + url("/v1/auth/login") + "：{\"identifier\":\"***\",\"password\":\"***\",\"t\":\"***\"}");
}

TEST_F(LocalExchangeTest, RefusedPortGivesTheLocalServiceText) {
  std::string closed_url;
  {
    StandInAccountService gone{StandInAccountService::Transport::PlainHttp};
    closed_url = gone.base_url() + "/v1/meta";
  }
  const std::string token = "token-of-test-7f3a";
  // The text is exact: it holds neither the token nor the body.
  Result<Json> result = exchange(&runtime, "POST", closed_url, token, Json{{"password", "pw-of-test"}}, timeouts);
  // A refused connection gets a text of its own, with the address and the system's reason, and no
  // "HTTP 0": that form is for a connection that was made but brought no status.
  EXPECT_EQ(error_text(result),
            "连不上本地账号服务 " + closed_url + "。请确认本地账号服务仍在运行。详情：" + describe_os_error(ECONNREFUSED));
}

TEST_F(LocalExchangeTest, ServiceThatKeepsTheConnectionOpenFailsAfterTheReadTimeout) {
  // Shortened from the fixture's two seconds, as each of the three rows below waits it out in
  // full.
  timeouts.io = 300ms;
  // The end of a reply is the service closing the connection. That is why even the first row,
  // whose two body bytes match its Content-Length, must fail instead of returning {}.
  const std::string held[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",                          // the whole reply, but no end
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{\"a\":",  // stops inside a chunk
      "HTTP/1.1 200 OK\r\nContent-",                                              // stops inside the head
  };
  for (const std::string& bytes : held) {
    service.script("GET /v1/meta", {ScriptedReply::hold_open(bytes)});
    auto started = std::chrono::steady_clock::now();
    Result<Json> result = send("GET", "/v1/meta", std::nullopt, std::nullopt);
    // EAGAIN is what a socket read reports when its receive time-out runs out. The bytes already
    // received are dropped, and the error is the bare system text without the URL.
    EXPECT_EQ(error_text(result), describe_os_error(EAGAIN)) << bytes;
    auto took = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the read did wait and did not fail at once; the upper one is wide
    // so that a busy machine does not fail the test.
    EXPECT_GE(took, 300ms) << bytes;
    EXPECT_LT(took, 5s) << bytes;
  }
}

TEST_F(LocalExchangeTest, SlowButSteadyReplyIsNotCutByTheReadTimeout) {
  // Each wait is shorter than the read time-out, the whole exchange longer.
  timeouts.io = 400ms;
  // Each reply comes after 250 ms, inside the 400 ms allowed for one wait. The single scripted
  // reply serves all three requests of this test.
  service.script("GET /v1/meta", {ScriptedReply::json(200, {{"ok", true}}).after(250ms)});
  ASSERT_TRUE(send("GET", "/v1/meta", std::nullopt, std::nullopt).ok());
  auto started = std::chrono::steady_clock::now();
  Result<Json> first = send("GET", "/v1/meta", std::nullopt, std::nullopt);
  Result<Json> second = send("GET", "/v1/meta", std::nullopt, std::nullopt);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*second, (Json{{"ok", true}}));
  // Two waits of 250 ms make at least 500 ms, more than the 400 ms time-out, so the time-out
  // cannot be a limit on the sum of the waits. The first request lies before the clock starts and
  // does not count.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
}

TEST_F(LocalExchangeTest, LocalRoadIgnoresTheEnvironmentsProxy) {
  // A proxy named by the environment would see the request and its token in the clear.
  StandInAccountService proxy{StandInAccountService::Transport::PlainHttp};
  // A client using a proxy puts the full URL in its request line, so the route is scripted under
  // that form. Had the request gone there, the answer would say "proxy" and show the detour.
  proxy.script("GET " + url("/v1/meta"), {ScriptedReply::json(200, {{"via", "proxy"}})});
  // Both letter cases are set because clients differ in which they read. NO_PROXY is removed in
  // both spellings, since an exemption for loopback there would let the test pass without proving
  // anything.
  testing::ScopedEnv env{{{"http_proxy", proxy.base_url()}, {"HTTP_PROXY", proxy.base_url()},
                          {"ALL_PROXY", proxy.base_url()}, {"NO_PROXY", std::nullopt}, {"no_proxy", std::nullopt}}};
  service.script("GET /v1/meta", {ScriptedReply::json(200, {{"via", "direct"}})});
  Result<Json> result = send("GET", "/v1/meta", std::string("token-of-test"), std::nullopt);
  ASSERT_TRUE(result.ok()) << app_error_display(result.error());
  EXPECT_EQ(*result, (Json{{"via", "direct"}}));
  EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(LocalExchangeTest, UrlThatIsNotLocalIsRefusedWithoutConnecting) {
  // With no runtime the round trip runs inline, so the address check is covered on that road too;
  // the two calls below go through the pool.
  EXPECT_EQ(error_text(exchange(nullptr, "GET", "https://svc.example/v1/me", std::nullopt, std::nullopt, timeouts)),
            "不是本地账号地址：https://svc.example/v1/me");
  // A line break in the path or the token would end its line and turn the rest into a header of
  // its own, so such a request is refused before it connects. rfind from position 0 equal to 0
  // means "starts with": only the opening of the message is fixed here.
  EXPECT_EQ(error_text(send("GET", "/v1/x\r\nX-Injected: 1", std::nullopt, std::nullopt)).rfind("账号请求含有", 0), 0u);
  EXPECT_EQ(error_text(send("GET", "/v1/me", std::string("a\r\nX-Injected: 1"), std::nullopt)).rfind("账号请求含有", 0), 0u);
  EXPECT_TRUE(service.requests().empty()) << "nothing reached the service";
}

}  // namespace
}  // namespace lf
