#include "services/account/account_state.h"

namespace lf {

Json to_json(const AccountState& state) {
  Json out = Json::object();
  out["loggedIn"] = state.logged_in;
  out["apiBase"] = state.api_base;
  out["user"] = state.user;
  out["officialBuild"] = state.official_build;
  out["devMode"] = state.dev_mode;
  out["reachable"] = state.reachable;
  out["connectError"] = state.connect_error ? Json(*state.connect_error) : Json(nullptr);
  return out;
}

AccountState account_get_state(const AccountClient& client) {
  AccountState state;
  state.api_base = client.api_base();

  Result<Json> meta = client.request(HttpMethod::Get, "/v1/meta", std::nullopt, WithSession::No);
  if (meta) {
    state.reachable = true;
    if (meta->is_object()) {
      auto dev_mode = meta->find("dev_mode");
      state.dev_mode = dev_mode != meta->end() && dev_mode->is_boolean() && dev_mode->get<bool>();
    }
  } else {
    state.connect_error = app_error_display(meta.error());
  }

  if (!store_get_string(client.settings(), kAccountAccessTokenKey)) return state;
  state.logged_in = true;
  Result<Json> user = client.request(HttpMethod::Get, "/v1/me", std::nullopt, WithSession::Yes);
  if (user) state.user = std::move(user).value();
  return state;
}

}  // namespace lf
