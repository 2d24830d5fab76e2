#include <gtest/gtest.h>

#include "core/json_file.h"
#include "services/account/account_address.h"
#include "services/account/feedback_request.h"
#include "services/settings/account_store.h"
#include "support/stand_in_account_service.h"
#include "support/test_certificate_authority.h"
#include "support/test_support.h"

namespace lf {
namespace {

using namespace std::chrono_literals;
using testing::Credentials;
using testing::RecordedRequest;
using testing::same_secret;
using testing::ScopedEnv;
using testing::ScriptedReply;
using testing::StandInAccountService;
using Transport = StandInAccountService::Transport;

// The account commands through the real dispatcher, against a stand-in account service.
class AccountCommandsTest : public ::testing::Test {
 protected:
  explicit AccountCommandsTest(Credentials credentials = Credentials::Memory) : harness(credentials) {
    harness.account_client.trusted_ca_file = testing::test_certificate_authority().ca_file();
    harness.account_client.http_total_timeout = 5s;
    harness.account_client.local_io_timeout = 5s;
  }

  // Goes through the real command, so the address takes the same way into the settings as one
  // typed by a user. It sends no request itself, which is why tests can count requests from zero
  // afterwards.
  void use_service(const StandInAccountService& stand_in) {
    harness.ok("account_set_api_base", {{"apiBase", stand_in.base_url()}});
  }
  // Writes both tokens through the command and contacts no service. Calling it again overwrites
  // the pair, which tests use to return to a known session.
  void sign_in(const std::string& access, const std::string& refresh) {
    harness.ok("account_apply_session_tokens", {{"accessToken", access}, {"refreshToken", refresh}});
  }
  // Reads through the application's own store, so it works with whichever credential backend the
  // harness was given; an absent key comes back as an empty optional.
  std::optional<std::string> token(std::string_view key) { return store_get_string(harness.settings(), key); }
  std::string url(std::string_view path) const { return service.base_url() + std::string(path); }

  // Members are built in this order and destroyed in reverse: the isolated home and the
  // environment must be in place before the harness is built, and they must outlast it.
  testing::IsolatedHome home;
  ScopedEnv env{{{"LANTERNFLY_LOCAL_API", std::nullopt}, {"NO_PROXY", "127.0.0.1,localhost"}}};
  testing::CommandHarness harness;
  StandInAccountService service{Transport::Https};
};

// The session road against a real Secret Service on the session bus (scripts/test.sh starts one).
class AccountSessionKeyringTest : public AccountCommandsTest {
 protected:
  AccountSessionKeyringTest() : AccountCommandsTest(Credentials::SecretService) {}
  // Looks the entry up with secret-tool by its service and key attributes instead of through the
  // application's store, so the test also proves that another program can find the token under
  // these attributes.
  std::optional<std::string> keyring_entry(const std::string& key) {
    return testing::secret_tool_lookup({"service", harness.credential_service(), "key", key});
  }
};

// Follows one expired access token through the whole cycle: bind answers 401, the refresh token
// buys a new pair, and bind is sent again with the new access token. The caller sees only the
// second answer.
TEST_F(AccountSessionKeyringTest, AnswerUnauthorisedRefreshesOnceAndTheNewTokensAreInTheKeyring) {
  if (!harness.secret_service_ready()) GTEST_SKIP();
  use_service(service);
  sign_in("access-old", "refresh-old");
  // The two replies are used in order: the first bind gets the 401, the repeat gets the 200.
  service.script("POST /v1/me/bind", {ScriptedReply::json(401, {{"error", "expired"}}),
                                      ScriptedReply::json(200, {{"bound", "yes"}})});
  service.script("POST /v1/auth/refresh",
                 {ScriptedReply::json(200, {{"access_token", "access-new"}, {"refresh_token", "refresh-new"}})});

  // The inner parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(harness.ok("account_bind", {{"identifier", "me@example.test"}, {"code", "1234"}}), (Json{{"bound", "yes"}}));

  std::vector<RecordedRequest> requests = service.requests();
  // Exactly bind, refresh, bind. ASSERT stops the test here on another count, since the lines
  // below index into the vector.
  ASSERT_EQ(requests.size(), 3u);
  // With same_secret inside EXPECT_TRUE, gtest does not print the two compared values itself, as
  // EXPECT_EQ would on a mismatch.
  EXPECT_TRUE(same_secret(requests[0].header("Authorization"), "Bearer access-old"));
  EXPECT_EQ(requests[1].target, "/v1/auth/refresh");
  EXPECT_TRUE(same_secret(requests[1].body, R"({"refresh_token":"refresh-old"})"));
  EXPECT_TRUE(same_secret(requests[2].header("Authorization"), "Bearer access-new")) << "the repeat carries the new token";
  // The repeat has to carry the full original body. Its members are sorted by name, so code comes
  // before identifier although the arguments were given the other way round.
  EXPECT_EQ(requests[2].body, R"({"code":"1234","identifier":"me@example.test"})");

  EXPECT_TRUE(same_secret(keyring_entry("account_access_token"), "access-new")) << "found by secret-tool";
  EXPECT_TRUE(same_secret(keyring_entry("account_refresh_token"), "refresh-new"));
  // Searches the raw text rather than one key, so the token would be found wherever in the file it
  // had been written.
  EXPECT_FALSE(testing::read_text(testing::settings_file()).find("access-new") != std::string::npos)
      << "no token in the settings file";
}

// Guards against a refresh loop: when the repeat with the new token is refused as well, the
// command gives up and reports that answer.
TEST_F(AccountSessionKeyringTest, SecondUnauthorisedAnswerIsNotRefreshedAgain) {
  if (!harness.secret_service_ready()) GTEST_SKIP();
  use_service(service);
  sign_in("access-old", "refresh-old");
  // This one reply serves both unbind requests, the first and the repeat.
  service.script("POST /v1/auth/unbind", {ScriptedReply::json(401, {{"error", "still expired"}})});
  service.script("POST /v1/auth/refresh",
                 {ScriptedReply::json(200, {{"access_token", "access-new"}, {"refresh_token", "refresh-new"}})});

  EXPECT_EQ(harness.error("account_unbind_identifier", {{"kind", "email"}}),
            "HTTP 401 " + url("/v1/auth/unbind") + "：still expired");
  // One refresh for two unbind requests: the second 401 must not spend another refresh token.
  EXPECT_EQ(service.requests_to("POST /v1/auth/refresh").size(), 1u);
  EXPECT_EQ(service.requests_to("POST /v1/auth/unbind").size(), 2u);
  // The refresh itself succeeded, so its tokens stay stored even though the command failed. Going
  // back to the old pair would lose the tokens the service had just issued.
  EXPECT_TRUE(same_secret(keyring_entry("account_access_token"), "access-new"));
}

// When the refresh fails, the user should see why the command was refused, not why the refresh
// broke: the error carries the 401 and "token expired", not the 500.
TEST_F(AccountSessionKeyringTest, FailedRefreshReportsTheFirstAnswerAndKeepsTheSession) {
  if (!harness.secret_service_ready()) GTEST_SKIP();
  use_service(service);
  sign_in("access-old", "refresh-old");
  service.script("POST /v1/auth/set-password", {ScriptedReply::json(401, {{"error", "token expired"}})});
  service.script("POST /v1/auth/refresh", {ScriptedReply::json(500, {{"error", "refresh broke"}})});

  EXPECT_EQ(harness.error("account_set_password", {{"newPassword", "n"}}),
            "HTTP 401 " + url("/v1/auth/set-password") + "：token expired");
  // The set-password request and the refresh, with no repeat, because there is no new token to
  // repeat it with.
  EXPECT_EQ(service.requests().size(), 2u);
  // Both old tokens survive, so a passing fault of the refresh route does not sign the user out.
  EXPECT_TRUE(same_secret(keyring_entry("account_access_token"), "access-old"));
  EXPECT_TRUE(same_secret(keyring_entry("account_refresh_token"), "refresh-old"));
}

TEST_F(AccountCommandsTest, DevelopmentSwitchSelectsTheLocalService) {
  StandInAccountService local{Transport::PlainHttp};
  local.script("GET /v1/meta", {ScriptedReply::json(200, {{"dev_mode", true}})});
  service.script("GET /v1/meta", {ScriptedReply::json(200, {{"dev_mode", false}})});
  harness.account_client.local_port = local.port();
  use_service(service);
  struct Case {
    const char* value;
    bool local;
  };
  // The switch accepts "1" and "true" in these spellings of upper and lower case. The value is not
  // trimmed, so " true" with its leading space leaves it off, as "yes" and "0" do.
  for (const Case& test : {Case{"TRUE", true}, Case{"True", true}, Case{"1", true}, Case{" true", false},
                           Case{"yes", false}, Case{"0", false}}) {
    // Scoped to one round of the loop, so each value is undone before the next is set.
    ScopedEnv env_switch({{"LANTERNFLY_LOCAL_API", std::optional<std::string>(test.value)}});
    Json state = harness.ok("account_get_state");
    EXPECT_EQ(state["apiBase"], test.local ? local.base_url() : service.base_url()) << test.value;
    EXPECT_EQ(state["devMode"], test.local) << test.value;
    EXPECT_EQ(state["reachable"], true) << test.value;
  }
  // Three values switch over and three do not. Without a session each state query sends a single
  // request, to /v1/meta, hence three requests on either side.
  EXPECT_EQ(local.requests().size(), 3u);
  EXPECT_EQ(service.requests().size(), 3u);
}

// Follows one address through two stages: storing removes the surrounding whitespace, and using it
// removes the trailing slashes. With base B, the input "  B// \n" is stored as "B//" and used as
// "B".
TEST_F(AccountCommandsTest, StoredAddressIsTrimmedWhenStoredAndCleanedWhenUsed) {
  service.script("GET /v1/meta", {ScriptedReply::json(200, Json::object())});
  EXPECT_EQ(harness.ok("account_set_api_base", {{"apiBase", "  " + service.base_url() + "// \n"}}), nullptr);
  Json file = Json::parse(testing::read_text(testing::settings_file()));
  EXPECT_EQ(file["account_api_base"], service.base_url() + "//") << "trimmed, the slashes kept";
  EXPECT_EQ(harness.ok("account_get_state")["apiBase"], service.base_url());
  ASSERT_EQ(service.requests().size(), 1u);
  // Slashes left on the base would show up here as "///v1/meta".
  EXPECT_EQ(service.requests()[0].target, "/v1/meta");

  // A blank address is accepted and falls back to the built-in base. The fallback is checked by
  // calling resolve_api_base directly, so that the test sends nothing to the built-in address.
  EXPECT_EQ(harness.ok("account_set_api_base", {{"apiBase", " \t "}}), nullptr);
  EXPECT_EQ(Json::parse(testing::read_text(testing::settings_file()))["account_api_base"], "");
  EXPECT_EQ(resolve_api_base(harness.settings(), harness.account_client), builtin_account_api_base());
  // Leaving the key out is different from giving a blank value: it is refused with an error that
  // names both the argument and the command.
  EXPECT_EQ(harness.error("account_set_api_base", Json::object()),
            "invalid args `apiBase` for command `account_set_api_base`: command account_set_api_base missing "
            "required key apiBase");
}

TEST_F(AccountCommandsTest, AccountStateRecord) {
  use_service(service);
  // dev_mode is the string "true" here, not a boolean, and the expected devMode below is false:
  // only a real JSON true turns it on.
  service.script("GET /v1/meta", {ScriptedReply::json(200, {{"dev_mode", "true"}, {"version", 3}})});
  Json anonymous = harness.ok("account_get_state");
  EXPECT_EQ(anonymous.dump(), Json::parse(R"({"loggedIn":false,"apiBase":")" + service.base_url() +
                                          R"(","user":null,"officialBuild":true,"devMode":false,"reachable":true,)"
                                          R"("connectError":null,"connectFailure":null})")
                                  .dump())
      << "eight keys in their order";
  EXPECT_TRUE(service.requests_to("GET /v1/me").empty()) << "no token, no /v1/me";

  sign_in("access-1", "refresh-1");
  // /v1/meta fails while /v1/me works. The two results are independent, so the state reports the
  // user and an unreachable service at the same time.
  service.script("GET /v1/meta", {ScriptedReply::json(503, {{"error", "maintenance"}})});
  service.script("GET /v1/me", {ScriptedReply::json(200, {{"name", "Ada"}, {"id", 1}})});
  Json signed_in = harness.ok("account_get_state");
  EXPECT_EQ(signed_in["loggedIn"], true);
  EXPECT_EQ(signed_in["user"].dump(), R"({"id":1,"name":"Ada"})") << "the service's record, members in byte order";
  EXPECT_EQ(signed_in["reachable"], false);
  EXPECT_EQ(signed_in["devMode"], false);
  EXPECT_EQ(signed_in["connectError"], "HTTP 503 " + url("/v1/meta") + "：maintenance");
  // Beside the text, what the page words it from.
  EXPECT_EQ(signed_in["connectFailure"].dump(),
            Json({{"reason", "accountHttpStatus"}, {"address", url("/v1/meta")}, {"status", 503}, {"cause", "maintenance"}}).dump());
  ASSERT_EQ(service.requests_to("GET /v1/meta").size(), 2u);
  EXPECT_FALSE(service.requests_to("GET /v1/meta")[1].header("Authorization")) << "/v1/meta goes without the session";
  EXPECT_TRUE(same_secret(service.requests_to("GET /v1/me")[0].header("Authorization"), "Bearer access-1"));

  // A 200 whose body is not JSON still proves that the service is reachable; devMode just falls
  // back to false.
  service.script("GET /v1/meta", {ScriptedReply::text(200, "not json")});
  service.script("GET /v1/me", {ScriptedReply::json(401, Json::object())});
  // /v1/me answers 401 and so does the refresh, so no user can be loaded. The session is kept all
  // the same: loggedIn stays true with a null user.
  service.script("POST /v1/auth/refresh", {ScriptedReply::json(401, Json::object())});
  Json expired = harness.ok("account_get_state");
  EXPECT_EQ(expired["loggedIn"], true);
  EXPECT_EQ(expired["user"], nullptr);
  EXPECT_EQ(expired["reachable"], true);
  EXPECT_EQ(expired["devMode"], false);
}

TEST_F(AccountCommandsTest, AccountStateWithTheServiceDown) {
  std::string closed_base;
  {
    StandInAccountService gone{Transport::PlainHttp};
    closed_base = gone.base_url();
  }
  harness.ok("account_set_api_base", {{"apiBase", closed_base}});
  sign_in("access-1", "refresh-1");
  Json state = harness.ok("account_get_state");
  // loggedIn comes from the stored session and needs no answer from the service, while user does
  // and is null.
  EXPECT_EQ(state["loggedIn"], true);
  EXPECT_EQ(state["user"], nullptr);
  EXPECT_EQ(state["reachable"], false);
  // The plain HTTP loopback address gets the wording for a local service, followed by the full URL
  // and the system's text for the refused connection.
  EXPECT_EQ(state["connectError"], "连不上本地账号服务 " + closed_base + "/v1/meta。请确认本地账号服务仍在运行。详情：" +
                                       describe_os_error(ECONNREFUSED));
}

TEST_F(AccountCommandsTest, LogoutAlwaysEndsTheLocalSession) {
  use_service(service);
  // A success, a server error and a connection dropped without a reply: the outcome of the request
  // must not matter to the local session.
  for (const ScriptedReply& reply : {ScriptedReply::json(200, Json::object()), ScriptedReply::json(500, Json::object()),
                                     ScriptedReply::close_without_reply()}) {
    // Each logout removes the tokens, so every round needs a new session; otherwise the later
    // rounds would pass with nothing to remove.
    sign_in("access-1", "refresh-1");
    service.script("POST /v1/auth/logout", {reply});
    EXPECT_EQ(harness.ok("account_logout"), nullptr);
    EXPECT_FALSE(token("account_access_token"));
    EXPECT_FALSE(token("account_refresh_token"));
  }
  std::vector<RecordedRequest> logouts = service.requests_to("POST /v1/auth/logout");
  ASSERT_EQ(logouts.size(), 3u);
  // The token still goes out with the request, so the service can tell which session to end; the
  // local copy is dropped afterwards.
  EXPECT_TRUE(same_secret(logouts[0].header("Authorization"), "Bearer access-1"));
  EXPECT_FALSE(logouts[0].header("Content-Type"));

  // Nothing is expected to listen on port 1 of the loopback interface, so here the request fails
  // before it is sent.
  harness.ok("account_set_api_base", {{"apiBase", "http://127.0.0.1:1"}});
  sign_in("access-1", "refresh-1");
  EXPECT_EQ(harness.ok("account_logout"), nullptr) << "also when the service cannot be reached";
  EXPECT_FALSE(token("account_access_token"));
  EXPECT_FALSE(token("account_refresh_token"));
  EXPECT_EQ(harness.ok("account_logout"), nullptr) << "and when nothing is stored";
}

// The opposite rule to logout: a refused deletion leaves the account in place, so both tokens must
// stay usable for another attempt.
TEST_F(AccountCommandsTest, DeleteAccountEndsTheSessionOnlyOnSuccess) {
  use_service(service);
  sign_in("access-1", "refresh-1");
  service.script("POST /v1/auth/delete-account", {ScriptedReply::json(409, {{"error", "先解绑"}})});
  EXPECT_EQ(harness.error("account_delete_account"), "HTTP 409 " + url("/v1/auth/delete-account") + "：先解绑");
  EXPECT_TRUE(same_secret(token("account_access_token"), "access-1"));
  EXPECT_TRUE(same_secret(token("account_refresh_token"), "refresh-1"));

  service.script("POST /v1/auth/delete-account", {ScriptedReply::json(200, {{"deleted", true}})});
  EXPECT_EQ(harness.ok("account_delete_account"), (Json{{"deleted", true}}));
  EXPECT_FALSE(token("account_access_token"));
  EXPECT_FALSE(token("account_refresh_token"));
  EXPECT_EQ(harness.ok("account_delete_account"), (Json{{"deleted", true}})) << "nothing stored: nothing to delete";
}

TEST_F(AccountCommandsTest, FeedbackTellsTheTruthAboutThePlatform) {
  use_service(service);
  service.script("POST /v1/feedback", {ScriptedReply::json(200, {{"id", "f1"}})});
  const std::string version = application_version();
  // The version the brand badge shows: package.json's, the one place it is written.
  Result<Json> package = read_json_file(std::filesystem::path(LANTERNFLY_SOURCE_DIR) / "../../package.json");
  // ASSERT, because the next line dereferences the result, which holds no value when the file
  // could not be read.
  ASSERT_TRUE(package) << app_error_display(package.error());
  EXPECT_EQ(version, package->at("version").get<std::string>());
  EXPECT_FALSE(version.empty());
  const std::string arch = build_architecture();
  EXPECT_EQ(build_operating_system(), "linux");
#if defined(__x86_64__)
  EXPECT_EQ(arch, "x86_64");
#endif
  struct Case {
    Json args;
    std::string body;
  };
  // The members of the body are sorted by name, so app_version and arch come first and can be
  // shared as a prefix by all expected bodies.
  const std::string facts = R"({"app_version":")" + version + R"(","arch":")" + arch + R"(",)";
  // The title goes out untrimmed. A contact that is absent or null is sent as null, while an empty
  // one stays an empty string. attachLogs decides between null and the fixed text "client log
  // omitted"; no real log is sent.
  const Case cases[] = {
      {{{"category", "bug"}, {"title", " T "}, {"body", ""}, {"attachLogs", false}},
       facts + R"("body":"","category":"bug","contact":null,"logs":null,"os":"linux","source":"app","title":" T "})"},
      {{{"category", "idea"}, {"title", "t"}, {"body", "b"}, {"contact", ""}, {"attachLogs", true}},
       facts + R"("body":"b","category":"idea","contact":"","logs":"client log omitted","os":"linux","source":"app",)"
               R"("title":"t"})"},
      {{{"category", "c"}, {"title", "t"}, {"body", "b"}, {"contact", nullptr}, {"attachLogs", false}},
       facts + R"("body":"b","category":"c","contact":null,"logs":null,"os":"linux","source":"app","title":"t"})"},
  };
  for (const Case& test : cases) EXPECT_EQ(harness.ok("feedback_submit", test.args), (Json{{"id", "f1"}}));
  // Nothing was sent before the loop, so request i belongs to case i.
  std::vector<RecordedRequest> sent = service.requests();
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].body, cases[i].body);
    EXPECT_FALSE(sent[i].header("Authorization")) << "anonymous feedback goes without a token";
  }

  sign_in("", "refresh-1");
  harness.ok("feedback_submit", cases[0].args);
  EXPECT_TRUE(same_secret(service.requests().back().header("Authorization"), "Bearer "))
      << "an empty stored token still counts as a session";
  // contact may be absent, null or a string. A number is refused instead of being turned into
  // text.
  EXPECT_EQ(harness.error("feedback_submit", {{"category", "c"}, {"title", "t"}, {"body", "b"}, {"contact", 5},
                                              {"attachLogs", false}}),
            "invalid args `contact` for command `feedback_submit`: invalid type: integer `5`, expected a string");
}

TEST_F(AccountCommandsTest, CrashReportsAndUsageStatisticsPassThrough) {
  use_service(service);
  service.script("POST /v1/crash/report", {ScriptedReply::json(200, Json::object())});
  service.script("POST /v1/stat/batch", {ScriptedReply::json(200, {{"accepted", 1}})});
  // The report is an arbitrary record passed on as it is, except that members are sorted at each
  // level: the inner {"z":1,"a":2} arrives as {"a":2,"z":1}.
  harness.ok("account_report_crash", {{"report", Json::parse(R"({"stack":"s","message":"m","meta":{"z":1,"a":2}})")}});
  harness.ok("account_report_crash", {{"report", nullptr}});
  // The list is wrapped in an object under events and its elements are not checked, so the bare 7
  // goes through beside the event record.
  EXPECT_EQ(harness.ok("account_report_stats",
                       {{"events", Json::parse(R"([{"name":"open","count":2,"kind":"view"},7])")}}),
            (Json{{"accepted", 1}}));
  harness.ok("account_report_stats", {{"events", Json::array()}});

  std::vector<RecordedRequest> sent = service.requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].body, R"({"message":"m","meta":{"a":2,"z":1},"stack":"s"})");
  // A null report is sent as the JSON text null, not as an empty body, and therefore keeps its
  // JSON content type.
  EXPECT_EQ(sent[1].body, "null");
  EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[2].body, R"({"events":[{"count":2,"kind":"view","name":"open"},7]})");
  EXPECT_EQ(sent[3].body, R"({"events":[]})");

  EXPECT_EQ(harness.error("account_report_stats", {{"events", Json::object()}}),
            "invalid args `events` for command `account_report_stats`: invalid type: map, expected a sequence");
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with"; the
  // rest of the message is left open.
  EXPECT_EQ(harness.error("account_report_stats", {{"events", nullptr}}).rfind("invalid args `events`", 0), 0u);
  EXPECT_EQ(service.requests().size(), 4u) << "refused arguments send nothing";
}

TEST_F(AccountCommandsTest, SignInStoresTheTokensTheReplyCarries) {
  use_service(service);
  struct Case {
    Json reply;
    std::optional<std::string> access;   // expected afterwards
    std::optional<std::string> refresh;
  };
  // Each token is taken by itself, and only from a string at the top level of the reply. With a1
  // and r1 stored, a reply with access_token 5 and refresh_token "r4" leaves a1 and stores r4.
  // Tokens inside an array or under data are ignored.
  const Case cases[] = {
      {{{"access_token", "a2"}, {"refresh_token", "r2"}, {"user", {{"id", 1}}}}, "a2", "r2"},
      {{{"access_token", "a3"}}, "a3", "r1"},
      {{{"access_token", 5}, {"refresh_token", "r4"}}, "a1", "r4"},
      {{{"access_token", nullptr}, {"refresh_token", ""}}, "a1", ""},
      {Json::array({{{"access_token", "x"}}}), "a1", "r1"},
      {{{"data", {{"access_token", "x"}}}}, "a1", "r1"},
      {"a string", "a1", "r1"},
  };
  for (const Case& test : cases) {
    // Puts a1 and r1 back, so a token expected to be unchanged is not one left by the case before.
    sign_in("a1", "r1");
    service.script("POST /v1/auth/login-password", {ScriptedReply::json(200, test.reply)});
    std::optional<CommandAnswer> answer =
        harness.invoke("account_login_password", {{"identifier", " me "}, {"password", "pw-secret"}});
    ASSERT_TRUE(answer && answer->ok);
    // The replies hold tokens, and EXPECT_EQ would print both sides on a mismatch. sort_keys
    // brings the scripted reply into the member order of the result.
    EXPECT_TRUE(answer->value == sort_keys(test.reply)) << "the whole reply is the result";
    EXPECT_TRUE(same_secret(token("account_access_token"), *test.access));
    EXPECT_TRUE(same_secret(token("account_refresh_token"), *test.refresh));
  }
  RecordedRequest login = service.requests_to("POST /v1/auth/login-password").back();
  EXPECT_FALSE(login.header("Authorization")) << "a sign-in goes without the stored session";
  // Identifier and password go out exactly as typed: the spaces around "me" are kept.
  EXPECT_TRUE(same_secret(login.body, R"({"identifier":" me ","password":"pw-secret"})"));

  sign_in("a1", "r1");
  service.script("POST /v1/auth/verify-code", {ScriptedReply::json(400, {{"error", "验证码错误"}})});
  std::string failed = harness.error("account_verify_code", {{"identifier", "me"}, {"code", "000000"}});
  EXPECT_EQ(failed, "HTTP 400 " + url("/v1/auth/verify-code") + "：验证码错误");
  EXPECT_TRUE(same_secret(token("account_access_token"), "a1")) << "a failed sign-in leaves the session";
  EXPECT_EQ(service.requests().back().body, R"({"code":"000000","identifier":"me"})");

  // A 401 here means a wrong password, not an expired session. Although a1 and r1 are stored, it
  // must not start the refresh cycle.
  service.script("POST /v1/auth/login-password", {ScriptedReply::json(401, {{"error", "wrong password"}})});
  std::string refused = harness.error("account_login_password", {{"identifier", "me"}, {"password", "pw-secret"}});
  EXPECT_EQ(refused.find("pw-secret"), std::string::npos) << "the password is never in an error text";
  EXPECT_TRUE(service.requests_to("POST /v1/auth/refresh").empty()) << "no refresh for a request without the session";
}

TEST_F(AccountCommandsTest, ApplySessionTokensStopsAtTheFirstFailingWrite) {
  sign_in("a1", "r1");
  // From here on the in-memory credential store answers with this error, as a locked keyring
  // would. The command passes the text on behind "Store error: ".
  harness.memory_credentials.fail_with("Cannot create an item in a locked collection");
  EXPECT_EQ(harness.error("account_apply_session_tokens", {{"accessToken", "a2"}, {"refreshToken", "r2"}}),
            "Store error: Cannot create an item in a locked collection");
  // Lifts the failure before the tokens are read back, so the checks below see the stored values.
  harness.memory_credentials.fail_with(std::nullopt);
  EXPECT_TRUE(same_secret(token("account_access_token"), "a1"));
  EXPECT_TRUE(same_secret(token("account_refresh_token"), "r1"));
}

TEST_F(AccountCommandsTest, VerificationCodeAndCaptchaBodies) {
  use_service(service);
  sign_in("a1", "r1");
  service.script("POST /v1/auth/send-code", {ScriptedReply::json(200, {{"sent", true}})});
  service.script("POST /v1/auth/captcha/verify", {ScriptedReply::json(200, {{"captcha_token", "c"}})});
  service.script("GET /v1/auth/captcha/challenge", {ScriptedReply::json(200, {{"id", "ch"}})});

  struct CodeCase {
    Json captcha;  // discarded: the argument is absent
    std::string body;
  };
  // The captcha token is trimmed and its member is left out when nothing remains. U+3000, the
  // ideographic space, counts as whitespace too. Identifier and kind are not trimmed.
  const CodeCase code_cases[] = {
      {"  tok  ", R"({"captcha_token":"tok","identifier":" a@b ","kind":""})"},
      {"", R"({"identifier":" a@b ","kind":""})"},
      {" \u3000 ", R"({"identifier":" a@b ","kind":""})"},
      {nullptr, R"({"identifier":" a@b ","kind":""})"},
      {Json(Json::value_t::discarded), R"({"identifier":" a@b ","kind":""})"},
  };
  for (const CodeCase& test : code_cases) {
    Json args = {{"identifier", " a@b "}, {"kind", ""}};
    // A discarded value marks an absent argument, because null is a case of its own in the table.
    if (!test.captcha.is_discarded()) args["captchaToken"] = test.captcha;
    harness.ok("account_send_code", args);
    EXPECT_EQ(service.requests().back().body, test.body) << test.captcha.dump();
    EXPECT_FALSE(service.requests().back().header("Authorization"));
  }

  EXPECT_EQ(harness.ok("account_captcha_challenge"), (Json{{"id", "ch"}}));
  // A point may be an array in the order x, y, t or an object with these names. [12.5, 40, 230]
  // becomes t 230, x 12.5, y 40.0, and unknown members are dropped. Coordinates and userX are sent
  // as floating-point numbers, so 300 becomes 300.0; times stay integers and may be negative.
  Json verify_args = Json::parse(R"({"challengeId":"","userX":300,"durationMs":-1500,
      "trajectory":[[12.5, 40, 230], {"t": -5, "y": 2, "x": 1, "extra": "dropped"}]})");
  EXPECT_EQ(harness.ok("account_captcha_verify", verify_args), (Json{{"captcha_token", "c"}}));
  RecordedRequest verify = service.requests().back();
  EXPECT_EQ(verify.body, R"({"challenge_id":"","duration_ms":-1500,"trajectory":[{"t":230,"x":12.5,"y":40.0},)"
                         R"({"t":-5,"x":1.0,"y":2.0}],"user_x":300.0})");
  EXPECT_FALSE(verify.header("Authorization")) << "captcha requests go without the session";

  const std::size_t sent = service.requests().size();
  struct Refusal {
    const char* patch;
    const char* text;
  };
  // Times must be written as integers: 1.5e3 equals 1500 but parses as a floating-point number and
  // is refused, as is the 2.0 in a point. A point also needs all three of its values.
  const Refusal refusals[] = {
      {R"({"durationMs":1500.5})", "invalid args `durationMs` for command `account_captcha_verify`: "},
      {R"({"durationMs":1.5e3})", "invalid args `durationMs` for command `account_captcha_verify`: "},
      {R"({"trajectory":[[1,2,2.0]]})", "invalid args `trajectory` for command `account_captcha_verify`: "},
      {R"({"trajectory":[[1,2]]})", "invalid args `trajectory` for command `account_captcha_verify`: "},
      {R"({"trajectory":[{"x":1,"y":2}]})", "invalid args `trajectory` for command `account_captcha_verify`: "},
      {R"({"trajectory":["p"]})", "invalid args `trajectory` for command `account_captcha_verify`: "},
      {R"({"trajectory":{}})", "invalid args `trajectory` for command `account_captcha_verify`: "},
      {R"({"userX":"3"})", "invalid args `userX` for command `account_captcha_verify`: "},
  };
  for (const Refusal& refusal : refusals) {
    Json args = verify_args;
    // A merge patch replaces just the named member and swaps arrays as a whole, so each case has
    // one wrong argument and the others stay valid.
    args.merge_patch(Json::parse(refusal.patch));
    EXPECT_EQ(harness.error("account_captcha_verify", args).rfind(refusal.text, 0), 0u) << refusal.patch;
  }
  EXPECT_EQ(service.requests().size(), sent) << "refused arguments send nothing";
}

TEST_F(AccountCommandsTest, AccountManagementBodiesAndSessions) {
  use_service(service);
  for (const char* path : {"POST /v1/auth/set-password", "POST /v1/auth/reset-password", "POST /v1/me/bind",
                           "POST /v1/auth/unbind"}) {
    service.script(path, {ScriptedReply::json(200, {{"ok", true}})});
  }
  // The old password is optional: left out, it is sent as null, and the service can tell that
  // apart from the empty string sent further down.
  harness.ok("account_set_password", {{"newPassword", " n "}});
  EXPECT_EQ(service.requests().back().body, R"({"new_password":" n ","old_password":null})");
  EXPECT_FALSE(service.requests().back().header("Authorization")) << "no session stored: no bearer token";

  sign_in("a1", "r1");
  harness.ok("account_set_password", {{"oldPassword", ""}, {"newPassword", "n"}});
  EXPECT_EQ(service.requests().back().body, R"({"new_password":"n","old_password":""})");
  EXPECT_TRUE(same_secret(service.requests().back().header("Authorization"), "Bearer a1"));

  harness.ok("account_reset_password", {{"identifier", "a@b"}, {"code", ""}, {"newPassword", "n"}});
  EXPECT_EQ(service.requests().back().body, R"({"code":"","identifier":"a@b","new_password":"n"})");
  EXPECT_FALSE(service.requests().back().header("Authorization")) << "a reset goes without the session";

  harness.ok("account_bind", {{"identifier", "i"}, {"code", "c"}});
  EXPECT_EQ(service.requests().back().body, R"({"code":"c","identifier":"i"})");
  harness.ok("account_unbind_identifier", {{"kind", ""}});
  EXPECT_EQ(service.requests().back().body, R"({"kind":""})");
  EXPECT_TRUE(same_secret(service.requests().back().header("Authorization"), "Bearer a1"));

  // Optional does not mean unchecked: an old password of the wrong type is refused by name.
  EXPECT_EQ(harness.error("account_set_password", {{"oldPassword", 1}, {"newPassword", "n"}}).rfind(
                "invalid args `oldPassword` for command `account_set_password`", 0),
            0u);
}

// Repeats the refresh cycle over plain HTTP to a loopback address and compares whole requests, so
// header order, line ends and lengths are fixed as well.
TEST_F(AccountCommandsTest, LocalTransportThroughTheDispatcher) {
  StandInAccountService local{Transport::PlainHttp};
  // The trailing slash must be gone when the path is appended; the request lines below would
  // otherwise start with "//v1".
  harness.ok("account_set_api_base", {{"apiBase", local.base_url() + "/"}});
  sign_in("a1", "r1");
  local.script("POST /v1/auth/unbind", {ScriptedReply::json(401, Json::object()), ScriptedReply::json(200, {{"ok", 1}})});
  local.script("POST /v1/auth/refresh", {ScriptedReply::json(200, {{"access_token", "a2"}, {"refresh_token", "r2"}})});
  EXPECT_EQ(harness.ok("account_unbind_identifier", {{"kind", "phone"}}), (Json{{"ok", 1}}));

  std::vector<RecordedRequest> sent = local.requests();
  ASSERT_EQ(sent.size(), 3u);
  // The headers both requests share, in the order they are sent; the Authorization header, where
  // there is one, comes right after them.
  const std::string head = "Host: 127.0.0.1:" + std::to_string(local.port()) +
                           "\r\nConnection: close\r\nAccept: application/json\r\n";
  // The Content-Length counts the bytes of the compact body: {"kind":"phone"} has 16.
  EXPECT_TRUE(sent[0].raw == "POST /v1/auth/unbind HTTP/1.1\r\n" + head +
                                 "Authorization: Bearer a1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 16\r\n\r\n{\"kind\":\"phone\"}")
      << "first request's bytes differ";
  // The refresh names its session in the body alone and carries no Authorization header, since the
  // access token has just been refused. Its body has 22 bytes.
  EXPECT_TRUE(sent[1].raw == "POST /v1/auth/refresh HTTP/1.1\r\n" + head +
                                 "Content-Type: application/json\r\nContent-Length: 22\r\n\r\n"
                                 "{\"refresh_token\":\"r1\"}")
      << "refresh request's bytes differ";
  EXPECT_TRUE(same_secret(sent[2].header("Authorization"), "Bearer a2"));
  EXPECT_TRUE(same_secret(token("account_refresh_token"), "r2"));

  std::string closed_base;
  {
    StandInAccountService gone{Transport::PlainHttp};
    closed_base = gone.base_url();
  }
  harness.ok("account_set_api_base", {{"apiBase", closed_base}});
  // A command that needs no session reports the refused connection in the same wording as the
  // account state, with its own path in the address.
  EXPECT_EQ(harness.error("account_captcha_challenge"),
            "连不上本地账号服务 " + closed_base + "/v1/auth/captcha/challenge。请确认本地账号服务仍在运行。详情：" +
                describe_os_error(ECONNREFUSED));
}

}  // namespace
}  // namespace lf
