/*
 * Sends account requests and repeats one once when its session has expired. A request joins the
 * current base address with its path, and the resulting URL selects either the local HTTP
 * transport or the HTTPS one. On both roads a 401 to a request with a session triggers a token
 * refresh, after which the same request is sent again. The settings store links these steps: the
 * refresh writes the new tokens there, and the second attempt reads them back.
 */
#include "services/account/account_client.h"

#include "services/account/account_address.h"
#include "services/account/account_session.h"
#include "services/account/http_client.h"
#include "services/account/local_http_transport.h"

namespace lf {

namespace {

constexpr std::string_view kRefreshPath = "/v1/auth/refresh";

std::string method_name(HttpMethod method) { return method == HttpMethod::Get ? "GET" : "POST"; }

// Searches the whole URL text, and serves only to choose the wording and reason of an error. Which
// transport is used is decided by road_for.
bool names_loopback(std::string_view url) {
  return url.find("127.0.0.1") != std::string_view::npos || url.find("localhost") != std::string_view::npos;
}

std::string bearer_refusal_text() { return "存储的访问令牌含有换行等控制字符，已拒绝发送。"; }

// Checks the HTTPS road's URL before anything is sent: the client must accept it, and a plain-HTTP
// address (which never reaches this road for the loopback interface) is refused outright, since
// passwords and tokens must not cross a network in the clear.
Status check_https_url(std::string_view url) {
  Result<std::string> scheme = http_url_scheme(url);
  if (!scheme) return account_service_unreachable(url, scheme.error().detail);
  if (*scheme == "http") return insecure_account_address(url);
  return {};
}

// The HTTPS road's request. libcurl would otherwise add a form Content-Type to a POST without a
// body, and an Expect header to a large one; the service gets neither.
HttpSend https_request(const AccountClientOptions& options, std::string_view method, const std::string& url,
                       const std::optional<std::string>& bearer_token, std::optional<std::string> json_body) {
  HttpSend send;
  send.method = std::string(method);
  send.url = url;
  if (bearer_token) send.headers.push_back("Authorization: Bearer " + *bearer_token);
  // A header name with nothing after its colon tells libcurl to leave that header out.
  send.headers.push_back(json_body ? "Content-Type: application/json" : "Content-Type:");
  send.headers.push_back("Expect:");
  send.body = std::move(json_body);
  send.total_timeout = options.http_total_timeout;
  send.connect_timeout = options.http_connect_timeout;
  send.trusted_ca_file = options.trusted_ca_file;
  return send;
}

}  // namespace

std::string account_service_unreachable_text(std::string_view url, std::string_view detail) {
  std::string hint = names_loopback(url) ? "请确认本地开发账号服务仍在运行。" : "请检查网络连接或稍后重试。";
  return "连不上账号服务 " + std::string(url) + "。" + hint + "详情：" + std::string(detail);
}

// Carries the failure twice: as finished text, and as facts holding a reason key, the address and
// the cause.
AppError account_service_unreachable(std::string_view url, std::string_view detail) {
  const char* reason = names_loopback(url) ? "accountUnreachableLoopback" : "accountUnreachable";
  return AppError::message(account_service_unreachable_text(url, detail))
      .with_facts({.reason = reason, .address = std::string(url), .cause = std::string(detail)});
}

AppError insecure_account_address(std::string_view url) {
  return AppError::message(insecure_account_address_text(url))
      .with_facts({.reason = "insecureAccountAddress", .address = std::string(url)});
}

std::string insecure_account_address_text(std::string_view url) {
  return "账号服务地址不安全：" + std::string(url) +
         "。密码和令牌不能以明文 http:// 发往其他机器，请改用 https:// 地址（http:// 只用于本机 127.0.0.1、localhost 或 [::1]）。";
}

std::string AccountClient::api_base() const { return resolve_api_base(settings_, options_); }

// Whatever does not parse as a local URL takes the HTTPS road, including plain HTTP to another
// host, which check_https_url then refuses.
AccountClient::Road AccountClient::road_for(std::string_view url) const {
  return parse_local_http_url(url) ? Road::Local : Road::Https;
}

Result<Json> AccountClient::request(HttpMethod method, std::string_view path, const std::optional<Json>& body,
                                    WithSession session) const {
  std::string url = api_base() + std::string(path);
  if (road_for(url) == Road::Local) return request_local(method, url, body, session);
  return request_https(method, url, body, session);
}

Result<HttpReply> AccountClient::send_local(HttpMethod method, const std::string& url,
                                            const std::optional<std::string>& token,
                                            const std::optional<Json>& body) const {
  LocalHttpTimeouts timeouts{options_.local_connect_timeout, options_.local_io_timeout};
  return local_http_round_trip_on(runtime_, method_name(method), url, token, body, timeouts);
}

Result<Json> AccountClient::request_local(HttpMethod method, const std::string& url, const std::optional<Json>& body,
                                          WithSession session) const {
  std::optional<std::string> token;
  // With no stored token the request still goes out, just without one; a 401 then leads to the
  // refresh as usual.
  if (session == WithSession::Yes) token = store_get_string(settings_, kAccountAccessTokenKey);
  TRY_ASSIGN(HttpReply first, send_local(method, url, token, body));
  // Only the answer's status decides on a refresh, as on the HTTPS road: a service message that
  // merely mentions a 401 (a 500 "HTTP 401 from upstream") never sends the request twice.
  if (session == WithSession::No || first.status != 401) return read_local_reply(first, url);
  // When the refresh fails, the caller gets the service's original 401 answer, not the refresh
  // error.
  if (!refresh_access_token()) return read_local_reply(first, url);
  // The token must be read again, since the refresh changed it in the settings. This second answer
  // is final even if it is another 401, so a request is sent at most twice.
  TRY_ASSIGN(HttpReply second, send_local(method, url, store_get_string(settings_, kAccountAccessTokenKey), body));
  return read_local_reply(second, url);
}

Result<Json> AccountClient::request_https(HttpMethod method, const std::string& url, const std::optional<Json>& body,
                                          WithSession session) const {
  TRY(check_https_url(url));
  std::optional<std::string> json_body;
  // Serialised once, so both attempts carry the same bytes; sorting makes the text independent of
  // the order in which keys were added.
  if (body) json_body = dump_compact(sort_keys(*body));
  std::optional<std::string> token;
  if (session == WithSession::Yes) token = store_get_string(settings_, kAccountAccessTokenKey);
  // The token is placed in a header line as it stands, so a line break inside it would end that
  // header and begin another.
  if (token && !safe_in_request_head(*token)) return AppError::message(bearer_refusal_text());

  Result<HttpReply> first = http_send(https_request(options_, method_name(method), url, token, json_body));
  if (!first) return account_service_unreachable(url, first.error().detail);
  if (session == WithSession::No || first->status != 401) return read_api_response(*first, url);
  if (!refresh_access_token()) return read_api_response(*first, url);

  token = store_get_string(settings_, kAccountAccessTokenKey);
  // The refresh may have stored a different token, which the check before the first attempt did
  // not cover.
  if (token && !safe_in_request_head(*token)) return AppError::message(bearer_refusal_text());
  Result<HttpReply> second = http_send(https_request(options_, method_name(method), url, token, json_body));
  if (!second) return AppError::message(second.error().detail);
  return read_api_response(*second, url);
}

// Sends its own request instead of going through request(), so a 401 to the refresh itself cannot
// start another refresh. Without a stored refresh token it fails before anything is sent.
Status AccountClient::refresh_access_token() const {
  std::optional<std::string> refresh_token = store_get_string(settings_, kAccountRefreshTokenKey);
  if (!refresh_token) return AppError::unauthorised("未登录");

  std::string url = api_base() + std::string(kRefreshPath);
  Json body = Json{{"refresh_token", *refresh_token}};
  // The lambda gives the TRY macros a place to return to, so failures of either road end up in one
  // result.
  Result<Json> reply = [&]() -> Result<Json> {
    if (road_for(url) == Road::Local) {
      TRY_ASSIGN(HttpReply answer, send_local(HttpMethod::Post, url, std::nullopt, body));
      return read_local_reply(answer, url);
    }
    TRY(check_https_url(url));
    TRY_ASSIGN(HttpReply answer, http_send(https_request(options_, "POST", url, std::nullopt, dump_compact(body))));
    return read_api_response(answer, url);
  }();
  if (!reply) return std::move(reply).error();

  // Callers take the new token from the settings, so a failure to store it counts as a failed
  // refresh.
  return store_session_tokens(settings_, *reply);
}

}  // namespace lf
