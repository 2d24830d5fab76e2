#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/account/account_client_options.h"
#include "services/account/account_reply.h"
#include "services/settings/account_store.h"

namespace lf {

class Runtime;

enum class HttpMethod { Get, Post };

// Whether a request is made with the user's session (bearer token, refresh on 401).
enum class WithSession { No, Yes };

// The one road from the account commands to the account service. It holds only references: the
// address and the tokens are read from the stores at every call, and nothing survives a call but
// the tokens a refresh stores.
class AccountClient {
 public:
  AccountClient(SharedSettingsStore& settings, Runtime* runtime, const AccountClientOptions& options)
      : settings_(settings), runtime_(runtime), options_(options) {}

  // Sends method + path (beginning "/v1/") with an optional JSON body (compact, members in byte
  // order). With the session, the stored access token goes as the bearer token, and an answer 401
  // leads to one token refresh and, if that succeeds, one repeat with the new token. Plain-HTTP
  // loopback addresses go over the local development transport; any other plain-HTTP address is
  // refused before anything is sent.
  Result<Json> request(HttpMethod method, std::string_view path, const std::optional<Json>& body,
                       WithSession session) const;

  // Exchanges the stored refresh token for new tokens and stores those the reply carries.
  Status refresh_access_token() const;

  // The base address requests go to at this moment.
  std::string api_base() const;

  SharedSettingsStore& settings() const { return settings_; }

 private:
  enum class Road { Local, Https };
  Road road_for(std::string_view url) const;
  Result<HttpReply> send_local(HttpMethod method, const std::string& url, const std::optional<std::string>& token,
                               const std::optional<Json>& body) const;
  Result<Json> request_local(HttpMethod method, const std::string& url, const std::optional<Json>& body,
                             WithSession session) const;
  Result<Json> request_https(HttpMethod method, const std::string& url, const std::optional<Json>& body,
                             WithSession session) const;

  SharedSettingsStore& settings_;
  Runtime* runtime_;
  const AccountClientOptions& options_;
};

// "连不上账号服务 {url}。{hint}详情：{detail}", the hint pointing at the local development service when
// the URL names the loopback interface.
std::string account_service_unreachable_text(std::string_view url, std::string_view detail);

// That text as an error, with the address and the cause for the page to word it
// (reason "accountUnreachable", or "accountUnreachableLoopback" for the loopback interface).
AppError account_service_unreachable(std::string_view url, std::string_view detail);

// The refusal of a plain-HTTP address that is not the loopback interface.
std::string insecure_account_address_text(std::string_view url);
// That text as an error (reason "insecureAccountAddress").
AppError insecure_account_address(std::string_view url);

}  // namespace lf
