#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lf {

// The platform's store of secrets: one UTF-8 text entry per key name, inside the application's own
// part of the store. Implementations never write a secret anywhere else, and their failures
// describe the store's problem, never the secret.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The entry's text, or nullopt when there is none. A `Store` error when the store could not be
  // asked; callers that only read count that as no entry.
  virtual Result<std::optional<std::string>> read(std::string_view key) = 0;

  // Creates or replaces the entry; a `Store` error with the store's own text when refused.
  virtual Status write(std::string_view key, std::string_view secret) = 0;

  // Removes the entry; an absent entry is fine.
  virtual Status remove(std::string_view key) = 0;
};

// Entries in memory, for tests and for callers that must not touch the user's keyring. A test
// may make the store refuse its operations the way an unavailable platform store does.
class MemoryCredentialStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view key) override;
  Status write(std::string_view key, std::string_view secret) override;
  Status remove(std::string_view key) override;

  // When set, every operation fails with this `Store` text and changes nothing.
  void fail_with(std::optional<std::string> description);
  std::size_t entry_count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> entries_;
  std::optional<std::string> failure_;
};

}  // namespace lf
