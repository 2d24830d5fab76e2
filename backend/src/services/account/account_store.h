#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lf {

// Keys the account client reads and writes. The two token keys live in the platform's credential
// store, the address in the settings store; the store operations route each key to its home.
inline constexpr std::string_view kAccountApiBaseKey = "account_api_base";
inline constexpr std::string_view kAccountAccessTokenKey = "account_access_token";
inline constexpr std::string_view kAccountRefreshTokenKey = "account_refresh_token";

// The three store operations the account client needs. Nothing is cached behind them: every call
// reads or writes the stores again, so a new sign-in or address applies from the next request on.
class AccountStore {
 public:
  virtual ~AccountStore() = default;
  // The stored text, or nothing (unreadable store, absent key, or a value that is not a string).
  virtual std::optional<std::string> get_string(std::string_view key) = 0;
  // The key holds the text afterwards, and the store is saved before the call returns.
  virtual Status set_and_save(std::string_view key, const std::string& value) = 0;
  // The key is gone afterwards (an absent key is no error), and the store is saved.
  virtual Status delete_and_save(std::string_view key) = 0;
};

}  // namespace lf
