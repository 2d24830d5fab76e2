#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "services/settings/credential_store.h"

namespace lf {

// The freedesktop Secret Service (gnome-keyring, KWallet) through libsecret. Every entry carries
// the attributes `service` (the application's part of the keyring) and `key` (the entry's name),
// under the application's one schema, in the default collection.
//
// A call can block for as long as the keyring shows an unlock prompt, so every call runs on the
// store's own thread and the caller waits at most `wait_limit`; a call that takes longer is
// cancelled and reported as a failure. With no Secret Service on the bus, calls fail at once.
class SecretServiceCredentialStore final : public CredentialStore {
 public:
  static constexpr const char* kApplicationService = "com.lanternfly.app";

  explicit SecretServiceCredentialStore(std::string service = kApplicationService,
                                        std::chrono::milliseconds wait_limit = std::chrono::seconds(60));
  ~SecretServiceCredentialStore() override;
  SecretServiceCredentialStore(const SecretServiceCredentialStore&) = delete;
  SecretServiceCredentialStore& operator=(const SecretServiceCredentialStore&) = delete;

  Result<std::optional<std::string>> read(std::string_view key) override;
  Status write(std::string_view key, std::string_view secret) override;
  Status remove(std::string_view key) override;

  const std::string& service() const { return service_; }

 private:
  struct Call;
  // Runs `work` on the store's thread; the argument is the call's cancellable (a GCancellable*).
  Status run(std::function<Status(void* cancellable)> work);
  void serve();

  const std::string service_;
  const std::chrono::milliseconds wait_limit_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Call>> calls_;
  std::shared_ptr<Call> running_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lf
