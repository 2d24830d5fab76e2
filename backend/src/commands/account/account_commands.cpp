/*
 * Registers the handlers behind the account commands, which turn typed arguments into requests to
 * the account service or changes to the stored session. Each handler makes its own AccountClient
 * from the context, so nothing is kept here between calls except what the settings store holds. A
 * sign-in writes tokens to that store, later requests say whether to use the session, and logout
 * or account deletion ends it. A failure at any TRY step returns at once, so the order of the
 * steps decides what is already changed when an error comes back.
 */
#include "commands/catalogue/services/account/account_reply.h"
#include "commands/catalogue/services/account/account_state.h"
#include "core/text.h"
#include "services/account/account_client.h"
#include "services/account/account_session.h"
#include "services/account/account_state.h"
#include "services/account/captcha_trajectory.h"
#include "services/account/feedback_request.h"
#include "services/settings/account_store.h"

namespace lf {

namespace {

// Shared first step of the handlers. A null settings pointer becomes a store error here, so code
// holding a client can use `client.settings()` without checking again. Options set in the context
// win over the defaults, which are static and so built once for the process.
Result<AccountClient> account_client(CommandContext& context) {
  static const AccountClientOptions defaults;
  if (!context.settings) return AppError::store("the settings store is not available");
  return AccountClient(*context.settings, context.runtime, context.account_client ? *context.account_client : defaults);
}

// Requests whose bearer token depends on whether a session is stored (feedback and reports).
WithSession session_if_stored(const AccountClient& client) {
  // Only the access token is looked up, at the moment of the call: a store holding just a refresh
  // token gives WithSession::No, and the report goes out without a session instead of failing.
  return store_get_string(client.settings(), kAccountAccessTokenKey) ? WithSession::Yes : WithSession::No;
}

// A sign-in: the request goes without the session, and the reply's tokens become the new session.
Result<Json> sign_in(CommandContext& context, std::string_view path, Json body) {
  // Tokens are stored only after the request succeeds, so a refused sign-in leaves the earlier
  // session as it was. If storing them fails, the caller gets that error and not the reply.
  TRY_ASSIGN(AccountClient client, account_client(context));
  TRY_ASSIGN(Json reply, client.request(HttpMethod::Post, path, body, WithSession::No));
  TRY(store_session_tokens(client.settings(), reply));
  return reply;
}

// A POST that answers the service's reply unchanged.
Result<Json> post(CommandContext& context, std::string_view path, std::optional<Json> body, WithSession session) {
  // The body is optional because some endpoints take none. The session choice is left to the
  // caller, since it differs by endpoint: sending a code needs no session, changing a password
  // does.
  TRY_ASSIGN(AccountClient client, account_client(context));
  return client.request(HttpMethod::Post, path, body, session);
}

// Reading the state and setting the service's base address. The second sends no request; it only
// changes the store.
void bind_state_commands(CommandBindings& bindings) {
  bindings.bind<cmd::AccountGetState>(
      [](CommandContext& context, const cmd::AccountGetState::Args&) -> Result<AccountState> {
        TRY_ASSIGN(AccountClient client, account_client(context));
        return account_get_state(client);
      });
  bindings.bind<cmd::AccountSetApiBase>([](CommandContext& context, const cmd::AccountSetApiBase::Args& args) -> Status {
    TRY_ASSIGN(AccountClient client, account_client(context));
    // Surrounding whitespace is cut before saving, so a pasted address with a trailing newline is
    // stored without it.
    return store_set_and_save(client.settings(), kAccountApiBaseKey, trim(args.api_base));
  });
}

// Commands that start, replace or end the stored session, with the code request that can come
// before a sign-in. Both sign-ins share one helper and differ only in path and body.
void bind_session_commands(CommandBindings& bindings) {
  bindings.bind<cmd::AccountLoginPassword>([](CommandContext& context, const cmd::AccountLoginPassword::Args& args) {
    Json body = Json::object();
    body["identifier"] = args.identifier;
    body["password"] = args.password;
    return sign_in(context, "/v1/auth/login-password", std::move(body));
  });
  bindings.bind<cmd::AccountVerifyCode>([](CommandContext& context, const cmd::AccountVerifyCode::Args& args) {
    Json body = Json::object();
    body["code"] = args.code;
    body["identifier"] = args.identifier;
    return sign_in(context, "/v1/auth/verify-code", std::move(body));
  });
  bindings.bind<cmd::AccountSendCode>([](CommandContext& context, const cmd::AccountSendCode::Args& args) {
    Json body = Json::object();
    // The field is left out when the token is absent or blank: "  " trims to nothing and adds no
    // `captcha_token`, while " abc " is sent as "abc".
    if (args.captcha_token) {
      std::string_view trimmed = trim(*args.captcha_token);
      if (!trimmed.empty()) body["captcha_token"] = std::string(trimmed);
    }
    body["identifier"] = args.identifier;
    body["kind"] = args.kind;
    return post(context, "/v1/auth/send-code", std::move(body), WithSession::No);
  });
  // Stores tokens the page already has, without a request to the service. A failure on the access
  // token returns before the refresh token is touched.
  bindings.bind<cmd::AccountApplySessionTokens>(
      [](CommandContext& context, const cmd::AccountApplySessionTokens::Args& args) -> Status {
        TRY_ASSIGN(AccountClient client, account_client(context));
        TRY(store_set_and_save(client.settings(), kAccountAccessTokenKey, args.access_token));
        return store_set_and_save(client.settings(), kAccountRefreshTokenKey, args.refresh_token);
      });
  bindings.bind<cmd::AccountLogout>([](CommandContext& context, const cmd::AccountLogout::Args&) -> Status {
    TRY_ASSIGN(AccountClient client, account_client(context));
    // The service is told if it can be; the local session ends whatever it answers.
    (void)client.request(HttpMethod::Post, "/v1/auth/logout", std::nullopt, WithSession::Yes);
    // The command's answer is the result of ending the local session, so an unreachable service
    // does not make logout fail.
    return end_session(client.settings());
  });
}

// The challenge is fetched first and its id comes back with the user's answer in the verify call.
// Both go without a session, so they also work before sign-in.
void bind_captcha_commands(CommandBindings& bindings) {
  bindings.bind<cmd::AccountCaptchaChallenge>(
      [](CommandContext& context, const cmd::AccountCaptchaChallenge::Args&) -> Result<Json> {
        TRY_ASSIGN(AccountClient client, account_client(context));
        return client.request(HttpMethod::Get, "/v1/auth/captcha/challenge", std::nullopt, WithSession::No);
      });
  bindings.bind<cmd::AccountCaptchaVerify>([](CommandContext& context, const cmd::AccountCaptchaVerify::Args& args) {
    // The body is built by a helper, from the slider position, the duration and the recorded
    // trajectory together, so its layout is not decided here.
    Json body = captcha_verify_body(args.challenge_id, args.user_x, args.duration_ms, args.trajectory);
    return post(context, "/v1/auth/captcha/verify", std::move(body), WithSession::No);
  });
}

// Changes to an existing account. They carry the session except for the password reset, which
// identifies the account by identifier and code and so can be used while signed out.
void bind_management_commands(CommandBindings& bindings) {
  bindings.bind<cmd::AccountSetPassword>([](CommandContext& context, const cmd::AccountSetPassword::Args& args) {
    Json body = Json::object();
    body["new_password"] = args.new_password;
    // A missing old password is sent as an explicit null, so the key is present in every request,
    // unlike the captcha token above, which is omitted.
    body["old_password"] = args.old_password ? Json(*args.old_password) : Json(nullptr);
    return post(context, "/v1/auth/set-password", std::move(body), WithSession::Yes);
  });
  bindings.bind<cmd::AccountResetPassword>([](CommandContext& context, const cmd::AccountResetPassword::Args& args) {
    Json body = Json::object();
    body["code"] = args.code;
    body["identifier"] = args.identifier;
    body["new_password"] = args.new_password;
    return post(context, "/v1/auth/reset-password", std::move(body), WithSession::No);
  });
  bindings.bind<cmd::AccountBind>([](CommandContext& context, const cmd::AccountBind::Args& args) {
    Json body = Json::object();
    body["code"] = args.code;
    body["identifier"] = args.identifier;
    return post(context, "/v1/me/bind", std::move(body), WithSession::Yes);
  });
  bindings.bind<cmd::AccountUnbindIdentifier>([](CommandContext& context, const cmd::AccountUnbindIdentifier::Args& args) {
    Json body = Json::object();
    body["kind"] = args.kind;
    return post(context, "/v1/auth/unbind", std::move(body), WithSession::Yes);
  });
  // The order matters: a failed request returns before the session is ended, so the user stays
  // signed in to an account that still exists.
  bindings.bind<cmd::AccountDeleteAccount>(
      [](CommandContext& context, const cmd::AccountDeleteAccount::Args&) -> Result<Json> {
        TRY_ASSIGN(AccountClient client, account_client(context));
        TRY_ASSIGN(Json reply,
                   client.request(HttpMethod::Post, "/v1/auth/delete-account", std::nullopt, WithSession::Yes));
        // Only an account the service has deleted ends the local session.
        TRY(end_session(client.settings()));
        // Reached only when both steps succeeded; if ending the session fails, that error is
        // returned in place of the service's reply.
        return reply;
      });
}

// Reports work signed in or out: each handler makes the client first and then asks it whether a
// session is stored, which is why they do not use the shared POST helper.
void bind_report_commands(CommandBindings& bindings) {
  bindings.bind<cmd::FeedbackSubmit>([](CommandContext& context, const cmd::FeedbackSubmit::Args& args) -> Result<Json> {
    Json body = feedback_request_body(args.category, args.title, args.body, args.contact, args.attach_logs);
    TRY_ASSIGN(AccountClient client, account_client(context));
    return client.request(HttpMethod::Post, "/v1/feedback", body, session_if_stored(client));
  });
  bindings.bind<cmd::AccountReportCrash>(
      [](CommandContext& context, const cmd::AccountReportCrash::Args& args) -> Result<Json> {
        TRY_ASSIGN(AccountClient client, account_client(context));
        // The report is the whole request body, passed on as the page gave it.
        return client.request(HttpMethod::Post, "/v1/crash/report", args.report, session_if_stored(client));
      });
  bindings.bind<cmd::AccountReportStats>(
      [](CommandContext& context, const cmd::AccountReportStats::Args& args) -> Result<Json> {
        Json body = Json::object();
        // The events are wrapped in an object under `events`, since the batch endpoint is sent an
        // object and not a bare list.
        body["events"] = args.events;
        TRY_ASSIGN(AccountClient client, account_client(context));
        return client.request(HttpMethod::Post, "/v1/stat/batch", body, session_if_stored(client));
      });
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
