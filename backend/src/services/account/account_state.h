#pragma once

#include "services/account/account_client.h"
#include "services/account/account_state.records.h"

namespace lf {

// GET /v1/meta without the session, then GET /v1/me with it when an access token is stored, one
// after the other. Never fails: failures become `reachable`, `connectError` or a null user.
AccountState account_get_state(const AccountClient& client);

}  // namespace lf
