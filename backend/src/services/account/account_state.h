#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "services/account/account_client.h"

namespace lf {

// What the front end learns about the account at once: where the service is, whether it answers,
// whether it runs in development mode, and who is signed in.
struct AccountState {
  bool logged_in = false;
  std::string api_base;
  Json user = nullptr;          // the reply of GET /v1/me as the service sent it, or null
  bool official_build = true;
  bool dev_mode = false;
  bool reachable = false;
  std::optional<std::string> connect_error;
};

Json to_json(const AccountState& state);

// GET /v1/meta without the session, then GET /v1/me with it when an access token is stored, one
// after the other. Never fails: failures become `reachable`, `connectError` or a null user.
AccountState account_get_state(const AccountClient& client);

}  // namespace lf
