#include "services/account/account_client.h"

#include <gtest/gtest.h>

#include "core/thread_pool.h"
#include "support/stand_in_account_service.h"
#include "support/test_certificate_authority.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordedRequest;
using testing::same_secret;
using testing::ScopedEnv;
using testing::ScriptedReply;
using testing::StandInAccountService;
using Transport = StandInAccountService::Transport;

// An account client over a private settings file and in-memory credentials, pointed at a stand-in.
class AccountClientTest : public ::testing::TestWithParam<Transport> {
 protected:
  // The members are built before this body runs, so the client exists when its options are filled
  // in. The tests rely on the client seeing such later changes to options.
  AccountClientTest() {
    options.trusted_ca_file = testing::test_certificate_authority().ca_file();
    options.http_total_timeout = 3s;
    options.http_connect_timeout = 2s;
    options.local_connect_timeout = 2s;
    options.local_io_timeout = 3s;
    use_base(service.base_url());
  }

  void use_base(const std::string& base) {
    // ASSERT leaves just this helper, not the test that called it; it also could not be written
    // straight into the constructor.
    ASSERT_TRUE(store_set_and_save(settings, "account_api_base", base).ok());
  }
  void sign_in(const std::string& access, const std::string& refresh) {
    ASSERT_TRUE(store_set_and_save(settings, "account_access_token", access).ok());
    ASSERT_TRUE(store_set_and_save(settings, "account_refresh_token", refresh).ok());
  }
  std::optional<std::string> stored(std::string_view key) { return store_get_string(settings, key); }
  std::string url(std::string_view path) const { return service.base_url() + std::string(path); }

  // Unsetting the switch lets the stored address decide, and NO_PROXY keeps a proxy set in the
  // environment from taking the loopback requests. It stands first among the members, so it holds
  // while the others are built and until they are gone.
  ScopedEnv env{{{"LANTERNFLY_LOCAL_API", std::nullopt}, {"NO_PROXY", "127.0.0.1,localhost"}}};
  testing::TempDir dir;
  MemoryCredentialStore credentials;
  // The path is worked out when the store asks for it. Members are built in order of declaration,
  // so dir and credentials stand above settings, and client, which uses settings, runtime and
  // options, comes last and is destroyed first.
  SharedSettingsStore settings{credentials, [this]() -> Result<fs::path> { return dir / "settings.json"; }, 1h};
  StandInAccountService service{GetParam()};
  Runtime runtime;
  AccountClientOptions options;
  AccountClient client{settings, &runtime, options};
};

std::string error_text(const Result<Json>& result) {
  // EXPECT, since the function returns a value. An unexpected success is recorded and gives empty
  // text, so error() is not called on a good result.
  EXPECT_FALSE(result.ok()) << "expected a failure";
  return result ? std::string() : app_error_display(result.error());
}

TEST_P(AccountClientTest, AnswerUnauthorisedRefreshesOnceAndRepeatsWithTheNewToken) {
  sign_in("access-old", "refresh-old");
  service.script("POST /v1/me/bind", {ScriptedReply::json(401, {{"error", "expired"}}),
                                      ScriptedReply::json(200, {{"bound", true}})});
  service.script("POST /v1/auth/refresh",
                 {ScriptedReply::json(200, {{"refresh_token", "refresh-new"}, {"access_token", "access-new"}})});

  // Members are put in as identifier, then code; the body sent has them sorted, and the repeat
  // must be byte for byte the same.
  Json body = Json::object();
  body["identifier"] = "me@example.test";
  body["code"] = "42";
  Result<Json> reply = client.request(HttpMethod::Post, "/v1/me/bind", body, WithSession::Yes);
  ASSERT_TRUE(reply.ok()) << app_error_display(reply.error());
  EXPECT_EQ(*reply, (Json{{"bound", true}}));

  // Three requests are expected: the bind refused with access-old, the refresh, and the bind again
  // with access-new. ASSERT guards the indexing that follows.
  std::vector<RecordedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/me/bind");
  EXPECT_TRUE(same_secret(requests[0].header("Authorization"), "Bearer access-old"));
  EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /v1/auth/refresh");
  EXPECT_FALSE(requests[1].header("Authorization").has_value()) << "the refresh goes without a bearer token";
  EXPECT_TRUE(same_secret(requests[1].body, R"({"refresh_token":"refresh-old"})"));
  EXPECT_EQ(requests[2].target, "/v1/me/bind");
  EXPECT_TRUE(same_secret(requests[2].header("Authorization"), "Bearer access-new"));
  EXPECT_EQ(requests[2].body, R"({"code":"42","identifier":"me@example.test"})") << "same body, members in byte order";
  EXPECT_EQ(requests[0].body, requests[2].body);
  EXPECT_TRUE(same_secret(stored("account_access_token"), "access-new"));
  EXPECT_TRUE(same_secret(stored("account_refresh_token"), "refresh-new"));
}

TEST_P(AccountClientTest, SecondUnauthorisedAnswerIsReportedWithoutAnotherRefresh) {
  sign_in("access-old", "refresh-old");
  // The one scripted reply answers both requests, so the repeat is refused as well.
  service.script("GET /v1/me", {ScriptedReply::json(401, {{"error", "expired"}})});
  service.script("POST /v1/auth/refresh", {ScriptedReply::json(200, {{"access_token", "access-new"}})});

  Result<Json> refused = client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes);
  // The error is put together from status, full URL and the error member of the reply, with a
  // full-width colon before the last.
  EXPECT_EQ(error_text(refused), "HTTP 401 " + url("/v1/me") + "：expired");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, AppError::Code::Unauthorised);
  EXPECT_EQ(service.requests_to("POST /v1/auth/refresh").size(), 1u);
  EXPECT_EQ(service.requests_to("GET /v1/me").size(), 2u);
  EXPECT_TRUE(same_secret(stored("account_access_token"), "access-new"));
  EXPECT_TRUE(same_secret(stored("account_refresh_token"), "refresh-old")) << "a member the reply lacked keeps its entry";
}

// The refresh is refused with 403, yet the caller gets the first 401 and its text, since that is
// the answer to what was asked. The stored tokens stay as they were.
TEST_P(AccountClientTest, FailedRefreshReportsTheFirstAnswer) {
  sign_in("access-old", "refresh-old");
  service.script("GET /v1/me", {ScriptedReply::json(401, {{"error", "token expired"}})});
  service.script("POST /v1/auth/refresh", {ScriptedReply::json(403, {{"error", "refresh revoked"}})});

  EXPECT_EQ(error_text(client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes)),
            "HTTP 401 " + url("/v1/me") + "：token expired");
  EXPECT_EQ(service.requests().size(), 2u) << "no repeat after a failed refresh";
  EXPECT_TRUE(same_secret(stored("account_access_token"), "access-old"));
  EXPECT_TRUE(same_secret(stored("account_refresh_token"), "refresh-old"));
}

// Covers two cases without a refresh: a session asked for but no token stored, then tokens stored
// but no session asked for. The second count of 2 includes the first part's request.
TEST_P(AccountClientTest, WithoutRefreshTokenOrWithoutSessionNoRefreshIsTried) {
  service.script("GET /v1/me", {ScriptedReply::json(401, {{"error", "who are you"}})});
  // No token at all: no Authorization header, no refresh.
  EXPECT_EQ(error_text(client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes)),
            "HTTP 401 " + url("/v1/me") + "：who are you");
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_FALSE(service.requests()[0].header("Authorization").has_value());

  // A session stored, but a request without it: no bearer token, and a 401 is just an error.
  sign_in("access-old", "refresh-old");
  EXPECT_EQ(error_text(client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::No)),
            "HTTP 401 " + url("/v1/me") + "：who are you");
  ASSERT_EQ(service.requests().size(), 2u);
  EXPECT_FALSE(service.requests()[1].header("Authorization").has_value());
  EXPECT_TRUE(service.requests_to("POST /v1/auth/refresh").empty());
}

TEST_P(AccountClientTest, OnlyAnAnswer401LeadsToARefresh) {
  sign_in("access-old", "refresh-old");
  service.script("POST /v1/auth/refresh", {ScriptedReply::json(200, {{"access_token", "access-new"}})});
  // The first two replies have HTTP 401 in their body and the third has a status that merely
  // starts with 401, so the decision has to rest on the status number as a whole.
  for (const ScriptedReply& reply : {ScriptedReply::json(500, {{"error", "HTTP 401 from upstream"}}),
                                     ScriptedReply::text(500, "HTTP 401 "),
                                     ScriptedReply::json(4010, Json::object()),
                                     ScriptedReply::json(403, {{"error", "forbidden"}})}) {
    service.script("POST /v1/feedback", {reply});
    EXPECT_FALSE(client.request(HttpMethod::Post, "/v1/feedback", Json::object(), WithSession::Yes).ok());
  }
  EXPECT_TRUE(service.requests_to("POST /v1/auth/refresh").empty());
  EXPECT_EQ(service.requests_to("POST /v1/feedback").size(), 4u) << "nothing was sent twice";
}

TEST_P(AccountClientTest, RefreshWithoutTokensSucceedsAndTheRepeatKeepsTheOldToken) {
  sign_in("access-old", "refresh-old");
  service.script("GET /v1/me", {ScriptedReply::json(401, Json::object()), ScriptedReply::json(200, {{"id", 7}})});
  // A 200 with an empty body counts as a successful refresh that brought nothing new, so the
  // request is repeated with access-old and may still succeed.
  service.script("POST /v1/auth/refresh", {ScriptedReply::text(200, "")});
  Result<Json> reply = client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes);
  ASSERT_TRUE(reply.ok()) << app_error_display(reply.error());
  EXPECT_EQ(*reply, (Json{{"id", 7}}));
  std::vector<RecordedRequest> repeats = service.requests_to("GET /v1/me");
  ASSERT_EQ(repeats.size(), 2u);
  EXPECT_TRUE(same_secret(repeats[1].header("Authorization"), "Bearer access-old"));
}

TEST_P(AccountClientTest, UnreachableServiceGivesTheConnectionText) {
  std::string closed_base;
  {
    StandInAccountService gone{GetParam()};
    closed_base = gone.base_url();
  }
  use_base(closed_base);
  Result<Json> failure = client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No);
  std::string text = error_text(failure);
  const std::string prefix = GetParam() == Transport::Https ? "连不上账号服务 " : "连不上本地账号服务 ";
  EXPECT_EQ(text.rfind(prefix + closed_base + "/v1/meta。", 0), 0u) << text;
  // Beside the text, what the page words it from: the address and the cause as the client wrote it.
  ASSERT_FALSE(failure.ok());
  const FailureFacts& facts = failure.error().facts;
  EXPECT_EQ(facts.reason, GetParam() == Transport::Https ? "accountUnreachableLoopback" : "localAccountUnreachable");
  EXPECT_EQ(facts.address, closed_base + "/v1/meta");
  EXPECT_FALSE(facts.cause.empty());
  // The text closes with the label for details followed by the cause itself, so facts and text
  // have to agree.
  EXPECT_TRUE(text.ends_with("详情：" + facts.cause)) << text;
  EXPECT_NE(text.find("。详情："), std::string::npos) << text;
  EXPECT_NE(text.find("仍在运行"), std::string::npos) << "the development hint for a loopback URL: " << text;
}

TEST_P(AccountClientTest, ClosedOrSlowConnectionsEndWithinTheirTimeouts) {
  service.script("GET /v1/meta", {ScriptedReply::close_without_reply()});
  std::string closed = error_text(client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No));
  // On HTTPS a connection closed without a reply is reported as an unreachable service. On the
  // plain road it reads as status 0 with an empty response.
  if (GetParam() == Transport::Https) {
    EXPECT_EQ(closed.rfind("连不上账号服务 " + url("/v1/meta") + "。请确认本地开发账号服务仍在运行。详情：", 0), 0u) << closed;
  } else {
    EXPECT_EQ(closed, "HTTP 0 " + url("/v1/meta") + "：空响应");
  }

  // The reply comes after 10 s, while both roads give up after 500 ms. The 5 s bound below lies
  // between the two: wide enough for a slow machine, yet short of waiting for the reply.
  service.script("GET /v1/meta", {ScriptedReply::json(200, Json::object()).after(10s)});
  options.http_total_timeout = 500ms;
  options.local_io_timeout = 500ms;
  auto started = std::chrono::steady_clock::now();
  std::string slow = error_text(client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  if (GetParam() == Transport::Https) {
    EXPECT_EQ(slow.rfind("连不上账号服务 ", 0), 0u) << slow;
  } else {
    // EAGAIN is what a socket read gives when its receive timeout runs out; on the plain road its
    // system text is the whole message.
    EXPECT_EQ(slow, describe_os_error(EAGAIN));
  }
}

// Each TEST_P above runs once per transport. The generator gives the name suffix, Https or
// LocalHttp, which googletest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothRoads, AccountClientTest, ::testing::Values(Transport::Https, Transport::PlainHttp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::Https ? std::string("Https") : std::string("LocalHttp");
                         });

// The HTTPS road alone: which addresses it accepts, and whom it trusts.
class AccountHttpsRoadTest : public ::testing::Test {
 protected:
  AccountHttpsRoadTest() { options.http_total_timeout = 3s; }
  void use_base(const std::string& base) { ASSERT_TRUE(store_set_and_save(settings, "account_api_base", base).ok()); }

  ScopedEnv env{{{"LANTERNFLY_LOCAL_API", std::nullopt}, {"NO_PROXY", "127.0.0.1,localhost"}}};
  testing::TempDir dir;
  MemoryCredentialStore credentials;
  SharedSettingsStore settings{credentials, [this]() -> Result<fs::path> { return dir / "settings.json"; }, 1h};
  Runtime runtime;
  AccountClientOptions options;
  AccountClient client{settings, &runtime, options};
};

TEST_F(AccountHttpsRoadTest, PlainHttpOffTheLoopbackInterfaceIsRefusedBeforeSending) {
  StandInAccountService service{Transport::PlainHttp};
  // Tokens are stored so that one could show up in the error text or in a request if the refusal
  // came too late.
  ASSERT_TRUE(store_set_and_save(settings, "account_access_token", "access-1").ok());
  ASSERT_TRUE(store_set_and_save(settings, "account_refresh_token", "refresh-1").ok());
  // Capital letters keep this loopback URL off the local road, so it would go in the clear.
  for (const std::string& base : {std::string("http://192.0.2.10"), std::string("http://127.0.0.2:8787"),
                                  "HTTP://127.0.0.1:" + std::to_string(service.port())}) {
    use_base(base);
    std::string text = error_text(client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes));
    EXPECT_EQ(text, insecure_account_address_text(base + "/v1/me"));
    EXPECT_EQ(text.rfind("账号服务地址不安全：" + base + "/v1/me。", 0), 0u) << text;
    EXPECT_EQ(text.find("access-1"), std::string::npos);
  }
  EXPECT_TRUE(service.requests().empty()) << "nothing was sent";
}

TEST_F(AccountHttpsRoadTest, AddressWithoutSchemeIsRefusedByTheClient) {
  // Address resolution keeps a value without a scheme as it is, so the failure comes when the
  // client tries to use it. The reason code lacks the loopback ending, and the hint speaks of the
  // network connection.
  use_base("svc.example");
  Result<Json> failure = client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No);
  std::string text = error_text(failure);
  EXPECT_EQ(text.rfind("连不上账号服务 svc.example/v1/meta。请检查网络连接或稍后重试。详情：", 0), 0u) << text;
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error().facts.reason, "accountUnreachable");
  EXPECT_EQ(failure.error().facts.address, "svc.example/v1/meta");
  EXPECT_EQ(text, "连不上账号服务 svc.example/v1/meta。请检查网络连接或稍后重试。详情：" + failure.error().facts.cause);
  EXPECT_GT(text.size(), std::string("连不上账号服务 svc.example/v1/meta。请检查网络连接或稍后重试。详情：").size());
}

TEST_F(AccountHttpsRoadTest, ServerCertificatesAreVerified) {
  StandInAccountService service{Transport::Https};
  service.script("GET /v1/meta", {ScriptedReply::json(200, {{"dev_mode", false}})});
  use_base(service.base_url());
  // Without the test CA the stand-in's certificate is unknown: the request fails, never sent in the clear.
  std::string text = error_text(client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No));
  EXPECT_EQ(text.rfind("连不上账号服务 " + service.base_url() + "/v1/meta。", 0), 0u) << text;
  EXPECT_NE(text.find("certificate"), std::string::npos) << text;
  EXPECT_TRUE(service.requests().empty());

  // Same client, same service: the added CA is the one thing that changes, so it must be what made
  // the difference.
  options.trusted_ca_file = testing::test_certificate_authority().ca_file();
  Result<Json> trusted = client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No);
  ASSERT_TRUE(trusted.ok()) << app_error_display(trusted.error());
  EXPECT_EQ(*trusted, (Json{{"dev_mode", false}}));

}

TEST_F(AccountHttpsRoadTest, HeadersOfTheHttpsRoad) {
  StandInAccountService service{Transport::Https};
  options.trusted_ca_file = testing::test_certificate_authority().ca_file();
  use_base(service.base_url());
  ASSERT_TRUE(store_set_and_save(settings, "account_access_token", "access-1").ok());
  service.script("POST /v1/auth/logout", {ScriptedReply::json(200, Json::object())});
  service.script("POST /v1/feedback", {ScriptedReply::json(200, Json::object())});
  ASSERT_TRUE(client.request(HttpMethod::Post, "/v1/auth/logout", std::nullopt, WithSession::Yes).ok());
  Json body = Json::object();
  // z goes in before a, and y before b; the expected body has the names sorted at both levels.
  body["z"] = 1;
  body["a"] = Json{{"y", 2}, {"b", 3}};
  ASSERT_TRUE(client.request(HttpMethod::Post, "/v1/feedback", body, WithSession::No).ok());

  std::vector<RecordedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(same_secret(requests[0].header("Authorization"), "Bearer access-1"));
  EXPECT_FALSE(requests[0].header("Content-Type").has_value()) << "no body, no Content-Type";
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_FALSE(requests[0].header("User-Agent").has_value());
  EXPECT_EQ(requests[0].body, "");
  EXPECT_FALSE(requests[1].header("Authorization").has_value());
  EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[1].body, R"({"a":{"b":3,"y":2},"z":1})");
}

TEST_F(AccountHttpsRoadTest, RepeatWithoutReplyGivesTheClientsOwnText) {
  StandInAccountService service{Transport::Https};
  options.trusted_ca_file = testing::test_certificate_authority().ca_file();
  use_base(service.base_url());
  ASSERT_TRUE(store_set_and_save(settings, "account_access_token", "access-1").ok());
  ASSERT_TRUE(store_set_and_save(settings, "account_refresh_token", "refresh-1").ok());
  // The first GET gets 401, the refresh succeeds, and the repeat's connection is closed without a
  // reply.
  service.script("GET /v1/me", {ScriptedReply::json(401, Json::object()), ScriptedReply::close_without_reply()});
  service.script("POST /v1/auth/refresh", {ScriptedReply::json(200, {{"access_token", "access-2"}})});
  std::string text = error_text(client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find("连不上账号服务"), std::string::npos) << "the repeat's failure is the client's text alone: " << text;
  EXPECT_EQ(service.requests_to("GET /v1/me").size(), 2u);
}

TEST_F(AccountHttpsRoadTest, TokenThatWouldSplitTheRequestHeadIsNotSent) {
  StandInAccountService service{Transport::Https};
  options.trusted_ca_file = testing::test_certificate_authority().ca_file();
  use_base(service.base_url());
  // A CR LF inside the token would end the Authorization line and start a header of its own. The
  // request has to fail before it is sent, and the error must not quote the token.
  ASSERT_TRUE(store_set_and_save(settings, "account_access_token", "a\r\nX-Injected: 1").ok());
  std::string text = error_text(client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes));
  EXPECT_EQ(text.find("X-Injected"), std::string::npos);
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace lf
