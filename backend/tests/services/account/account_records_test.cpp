// The account service's replies as the back end reads them: only the keys it uses, every other key
// and every value of another type left as the service sent it.

#include <gtest/gtest.h>

#include "services/account/account_reply.records.h"
#include "services/account/account_state.records.h"

namespace lf {
namespace {

// Each row goes through both directions: read_account_service_reply picks out the three keys it
// uses, then to_json has to give back the whole reply.
TEST(AccountRecords, AReplyKeepsWhatItDoesNotReadAndWritesItBack) {
  struct Case {
    const char* name;
    Json reply;
    // An empty optional stands for both a missing key and a key of another type: "access_token":5
    // and no access_token at all read the same.
    std::optional<std::string> access;
    std::optional<std::string> refresh;
    std::optional<bool> ok;
  };
  const Case cases[] = {
      {"tokens and unknown keys",
       Json::parse(R"({"access_token":"a-1","ok":true,"refresh_token":"r-1","user":{"nickname":"n"}})"), "a-1", "r-1",
       true},
      {"tokens missing", Json::parse(R"({"message":"sent","ok":true})"), std::nullopt, std::nullopt, true},
      {"tokens of another type", Json::parse(R"({"access_token":5,"ok":"yes","refresh_token":null})"), std::nullopt,
       std::nullopt, std::nullopt},
      {"a reply that is no object", Json::array({1, 2}), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    AccountServiceReply read = read_account_service_reply(item.reply);
    EXPECT_EQ(read.access_token, item.access);
    EXPECT_EQ(read.refresh_token, item.refresh);
    EXPECT_EQ(read.ok, item.ok);
    // Comparing texts proves that unread values survive. The mistyped row reads as three empty
    // optionals yet must still write 5, "yes" and null, and the array [1,2] must come back as an
    // array.
    EXPECT_EQ(to_json(read).dump(), item.reply.dump());
  }
}

TEST(AccountRecords, TheServicesDevelopmentFlagCountsOnlyAsABoolean) {
  EXPECT_EQ(read_account_service_meta(Json::parse(R"({"dev_mode":true,"version":"2"})")).dev_mode, true);
  // The string "true" gives no value rather than false, so a caller can tell "not stated" from a
  // stated false.
  EXPECT_EQ(read_account_service_meta(Json::parse(R"({"dev_mode":"true"})")).dev_mode, std::nullopt);
  EXPECT_EQ(read_account_service_meta(Json::object()).dev_mode, std::nullopt);
  EXPECT_EQ(read_account_service_meta(Json("up")).dev_mode, std::nullopt);
}

TEST(AccountRecords, TheStateIsWrittenWithEveryKeyNullsIncluded) {
  AccountState state;
  state.api_base = "https://svc.example";
  state.connect_error = "down";
  // The text pins the defaults of a fresh state as well: officialBuild starts true, the other
  // flags false. Unset optionals appear as null instead of being left out, and the key order is
  // part of the check.
  EXPECT_EQ(to_json(state).dump(),
            R"({"loggedIn":false,"apiBase":"https://svc.example","user":null,"officialBuild":true,"devMode":false,)"
            R"("reachable":false,"connectError":"down","connectFailure":null})");
  state.connect_error.reset();
  state.user = Json{{"nickname", "n"}, {"extra", 1}};
  Json written = to_json(state);
  EXPECT_EQ(written["connectError"], Json(nullptr));
  EXPECT_EQ(written["user"], state.user) << "the service's record as sent";
}

}  // namespace
}  // namespace lf
