/*
 * Keeps secrets in an in-process map behind a mutex; reading, writing and removing first check for
 * an injected failure text and, when one is set, return it as the error without touching the
 * entries.
 */
#include "services/settings/credential_store.h"

namespace lf {

Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (failure_) return AppError::store(*failure_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Status MemoryCredentialStore::write(std::string_view key, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (failure_) return AppError::store(*failure_);
  entries_.insert_or_assign(std::string(key), std::string(secret));
  return {};
}

Status MemoryCredentialStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (failure_) return AppError::store(*failure_);
  // Erasing through the iterator lets the map's transparent comparison look the key up without a
  // temporary string; an absent key falls through to success.
  if (auto found = entries_.find(key); found != entries_.end()) entries_.erase(found);
  return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> description) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(description);
}

std::size_t MemoryCredentialStore::entry_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace lf
