#include "commands/command_api.h"
#include "core/text.h"
#include "services/account/account_client.h"
#include "services/account/account_session.h"
#include "services/account/account_state.h"
#include "services/account/captcha_trajectory.h"
#include "services/account/feedback_request.h"
#include "services/settings/account_store.h"

namespace lf {

namespace {

Result<AccountClient> account_client(CommandContext& context) {
  static const AccountClientOptions defaults;
  if (!context.settings) return AppError::store("the settings store is not available");
  return AccountClient(*context.settings, context.runtime, context.account_client ? *context.account_client : defaults);
}

// The element list of `account_report_stats`: any JSON values, handed on in the received order.
Result<Json> read_usage_events(const Json& value) {
  if (!value.is_array()) {
    return AppError::message("invalid type: " + describe_json_value(value) + ", expected a sequence");
  }
  return sort_keys(value);
}

Result<Json> no_result_after(Status status) {
  if (!status) return std::move(status).error();
  return no_result();
}

// Requests whose bearer token depends on whether a session is stored (feedback and reports).
WithSession session_if_stored(const AccountClient& client) {
  return store_get_string(client.settings(), kAccountAccessTokenKey) ? WithSession::Yes : WithSession::No;
}

// A sign-in: the request goes without the session, and the reply's tokens become the new session.
Result<Json> sign_in(CommandContext& context, std::string_view path, Json body) {
  TRY_ASSIGN(AccountClient client, account_client(context));
  TRY_ASSIGN(Json reply, client.request(HttpMethod::Post, path, body, WithSession::No));
  TRY(store_session_tokens(client.settings(), reply));
  return reply;
}

// A POST that answers the service's reply unchanged.
Result<Json> post(CommandContext& context, std::string_view path, std::optional<Json> body, WithSession session) {
  TRY_ASSIGN(AccountClient client, account_client(context));
  return client.request(HttpMethod::Post, path, body, session);
}

void bind_state_commands(CommandBindings& bindings) {
  bindings.bind("account_get_state", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    return to_json(account_get_state(client));
  });
  bindings.bind("account_set_api_base", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    std::string_view base = trim(args.get<std::string>("apiBase"));
    return no_result_after(store_set_and_save(client.settings(), kAccountApiBaseKey, base));
  });
}

void bind_session_commands(CommandBindings& bindings) {
  bindings.bind("account_login_password", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = Json::object();
    body["identifier"] = args.get<std::string>("identifier");
    body["password"] = args.get<std::string>("password");
    return sign_in(context, "/v1/auth/login-password", std::move(body));
  });
  bindings.bind("account_verify_code", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = Json::object();
    body["code"] = args.get<std::string>("code");
    body["identifier"] = args.get<std::string>("identifier");
    return sign_in(context, "/v1/auth/verify-code", std::move(body));
  });
  bindings.bind("account_send_code", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = Json::object();
    if (auto captcha = args.get_optional<std::string>("captchaToken")) {
      std::string_view trimmed = trim(*captcha);
      if (!trimmed.empty()) body["captcha_token"] = std::string(trimmed);
    }
    body["identifier"] = args.get<std::string>("identifier");
    body["kind"] = args.get<std::string>("kind");
    return post(context, "/v1/auth/send-code", std::move(body), WithSession::No);
  });
  bindings.bind("account_apply_session_tokens", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    TRY(store_set_and_save(client.settings(), kAccountAccessTokenKey, args.get<std::string>("accessToken")));
    TRY(store_set_and_save(client.settings(), kAccountRefreshTokenKey, args.get<std::string>("refreshToken")));
    return no_result();
  });
  bindings.bind("account_logout", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    // The service is told if it can be; the local session ends whatever it answers.
    (void)client.request(HttpMethod::Post, "/v1/auth/logout", std::nullopt, WithSession::Yes);
    return no_result_after(end_session(client.settings()));
  });
}

void bind_captcha_commands(CommandBindings& bindings) {
  bindings.bind("account_captcha_challenge", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    return client.request(HttpMethod::Get, "/v1/auth/captcha/challenge", std::nullopt, WithSession::No);
  });
  bindings.bind(
      "account_captcha_verify",
      [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
        Json body = captcha_verify_body(args.get<std::string>("challengeId"), args.get<double>("userX"),
                                        args.get<std::int64_t>("durationMs"),
                                        args.get<std::vector<CaptchaTrajectoryPoint>>("trajectory"));
        return post(context, "/v1/auth/captcha/verify", std::move(body), WithSession::No);
      },
      {{"trajectory", record_reader(&read_captcha_trajectory)}});
}

void bind_management_commands(CommandBindings& bindings) {
  bindings.bind("account_set_password", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    std::optional<std::string> old_password = args.get_optional<std::string>("oldPassword");
    Json body = Json::object();
    body["new_password"] = args.get<std::string>("newPassword");
    body["old_password"] = old_password ? Json(*old_password) : Json(nullptr);
    return post(context, "/v1/auth/set-password", std::move(body), WithSession::Yes);
  });
  bindings.bind("account_reset_password", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = Json::object();
    body["code"] = args.get<std::string>("code");
    body["identifier"] = args.get<std::string>("identifier");
    body["new_password"] = args.get<std::string>("newPassword");
    return post(context, "/v1/auth/reset-password", std::move(body), WithSession::No);
  });
  bindings.bind("account_bind", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = Json::object();
    body["code"] = args.get<std::string>("code");
    body["identifier"] = args.get<std::string>("identifier");
    return post(context, "/v1/me/bind", std::move(body), WithSession::Yes);
  });
  bindings.bind("account_unbind_identifier", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = Json::object();
    body["kind"] = args.get<std::string>("kind");
    return post(context, "/v1/auth/unbind", std::move(body), WithSession::Yes);
  });
  bindings.bind("account_delete_account", [](CommandContext& context, const CommandArgs&) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    TRY_ASSIGN(Json reply, client.request(HttpMethod::Post, "/v1/auth/delete-account", std::nullopt, WithSession::Yes));
    // Only an account the service has deleted ends the local session.
    TRY(end_session(client.settings()));
    return reply;
  });
}

void bind_report_commands(CommandBindings& bindings) {
  bindings.bind("feedback_submit", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    Json body = feedback_request_body(args.get<std::string>("category"), args.get<std::string>("title"),
                                      args.get<std::string>("body"), args.get_optional<std::string>("contact"),
                                      args.get<bool>("attachLogs"));
    TRY_ASSIGN(AccountClient client, account_client(context));
    return client.request(HttpMethod::Post, "/v1/feedback", body, session_if_stored(client));
  });
  bindings.bind("account_report_crash", [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
    TRY_ASSIGN(AccountClient client, account_client(context));
    return client.request(HttpMethod::Post, "/v1/crash/report", args.get<Json>("report"), session_if_stored(client));
  });
  bindings.bind(
      "account_report_stats",
      [](CommandContext& context, const CommandArgs& args) -> Result<Json> {
        Json body = Json::object();
        body["events"] = args.get<Json>("events");
        TRY_ASSIGN(AccountClient client, account_client(context));
        return client.request(HttpMethod::Post, "/v1/stat/batch", body, session_if_stored(client));
      },
      {{"events", record_reader(&read_usage_events)}});
}

}  // namespace

// Commands of the account client. Each runs as a task on a worker thread; the local development
// transport moves its own exchange onto the pool of blocking threads.
void bind_account_commands(CommandBindings& bindings) {
  bind_state_commands(bindings);
  bind_session_commands(bindings);
  bind_captcha_commands(bindings);
  bind_management_commands(bindings);
  bind_report_commands(bindings);
}

}  // namespace lf
