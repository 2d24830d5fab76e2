/*
 * Gathers the state of the account: the address, whether the service answers, and the user. A
 * failed request shows in the state's fields and does not end the call.
 */
#include "services/account/account_state.h"

namespace lf {

AccountState account_get_state(const AccountClient& client) {
  AccountState state;
  state.api_base = client.api_base();

  Result<Json> meta = client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No);
  if (meta) {
    state.reachable = true;
    state.dev_mode = read_account_service_meta(*meta).dev_mode.value_or(false);
  } else {
    state.connect_error = app_error_display(meta.error());
    Json facts = failure_facts_json(meta.error());
    if (!facts.empty()) state.connect_failure = std::move(facts);
  }

  if (!store_get_string(client.settings(), kAccountAccessTokenKey)) return state;
  // Rests on the stored token alone, so it stays true when the request for the user fails.
  state.logged_in = true;
  Result<Json> user = client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes);
  if (user) state.user = std::move(user).value();
  return state;
}

}  // namespace lf
