#include "services/account/account_session.h"

namespace lf {

Status store_session_tokens(AccountStore& store, const Json& reply) {
  if (!reply.is_object()) return {};
  if (auto access = reply.find("access_token"); access != reply.end() && access->is_string()) {
    TRY(store.set_and_save(kAccountAccessTokenKey, access->get<std::string>()));
  }
  if (auto refresh = reply.find("refresh_token"); refresh != reply.end() && refresh->is_string()) {
    TRY(store.set_and_save(kAccountRefreshTokenKey, refresh->get<std::string>()));
  }
  return {};
}

Status end_session(AccountStore& store) {
  TRY(store.delete_and_save(kAccountAccessTokenKey));
  TRY(store.delete_and_save(kAccountRefreshTokenKey));
  return {};
}

}  // namespace lf
