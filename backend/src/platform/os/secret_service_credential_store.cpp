#include "platform/os/secret_service_credential_store.h"

#include <libsecret/secret.h>

#include <cstdint>
#include <future>

#include "platform/os/glib_handles.h"

namespace lf {

namespace {

// The application's one schema; entries are told apart by their `service` and `key` attributes.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema built{};
    built.name = "com.lanternfly.app.Credential";
    built.flags = SECRET_SCHEMA_NONE;
    built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    built.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;
  }();
  return &schema;
}

// The Secret Service's own description of a failure (it never holds the secret).
AppError store_error(const GErrorOwner& error) { return AppError::store(error_message_or(error, "unknown failure")); }

// A secret as libsecret hands it over; its memory is wiped when it is freed.
using SecretText = COwner<gchar, secret_password_free>;

}  // namespace

struct SecretServiceCredentialStore::Call {
  std::function<Status(void*)> work;
  GObjectOwner<GCancellable> cancellable{g_cancellable_new()};
  std::promise<Status> done;
};

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string service, std::chrono::milliseconds wait_limit)
    : service_(std::move(service)), wait_limit_(wait_limit), thread_([this] { serve(); }) {}

SecretServiceCredentialStore::~SecretServiceCredentialStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (running_) g_cancellable_cancel(running_->cancellable.get());
    for (const auto& call : calls_) g_cancellable_cancel(call->cancellable.get());
  }
  ready_.notify_all();
  thread_.join();
}

void SecretServiceCredentialStore::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
    if (calls_.empty()) return;
    running_ = std::move(calls_.front());
    calls_.pop_front();
    std::shared_ptr<Call> call = running_;
    lock.unlock();
    if (g_cancellable_is_cancelled(call->cancellable.get())) {
      call->done.set_value(AppError::store("the credential store call was cancelled"));
    } else {
      call->done.set_value(call->work(call->cancellable.get()));
    }
    lock.lock();
    running_.reset();
  }
}

Status SecretServiceCredentialStore::run(std::function<Status(void*)> work) {
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  std::future<Status> done = call->done.get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return AppError::store("the credential store is shutting down");
    calls_.push_back(call);
  }
  ready_.notify_one();
  if (done.wait_for(wait_limit_) == std::future_status::ready) return done.get();
  // A prompt nobody answers: give up on this call rather than hold the caller.
  g_cancellable_cancel(call->cancellable.get());
  std::int64_t limit = wait_limit_.count();
  std::string limit_text = limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms";
  return AppError::store("the credential store did not answer within " + limit_text +
                         " (is the keyring waiting to be unlocked?)");
}

Result<std::optional<std::string>> SecretServiceCredentialStore::read(std::string_view key) {
  // The text is handed back through this variable, filled on the store's thread; `run` returns
  // only after the call finished, or after it was cancelled, in which case the call owns a copy.
  auto found = std::make_shared<std::optional<std::string>>();
  std::string name(key);
  Status status = run([this, name, found](void* cancellable) -> Status {
    GErrorOwner failure;
    SecretText secret(secret_password_lookup_sync(credential_schema(), static_cast<GCancellable*>(cancellable),
                                                  out_param(failure), "service", service_.c_str(), "key",
                                                  name.c_str(), nullptr));
    if (failure) return store_error(failure);
    if (secret) *found = std::string(secret.get());
    return {};
  });
  if (!status) return std::move(status).error();
  return std::move(*found);
}

Status SecretServiceCredentialStore::write(std::string_view key, std::string_view secret) {
  std::string name(key);
  std::string text(secret);
  std::string label = "Lanternfly: " + name;
  return run([this, name, text, label](void* cancellable) -> Status {
    GErrorOwner failure;
    gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 text.c_str(), static_cast<GCancellable*>(cancellable),
                                                 out_param(failure), "service", service_.c_str(), "key",
                                                 name.c_str(), nullptr);
    if (!stored || failure) return store_error(failure);
    return {};
  });
}

Status SecretServiceCredentialStore::remove(std::string_view key) {
  std::string name(key);
  return run([this, name](void* cancellable) -> Status {
    GErrorOwner failure;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(credential_schema(), static_cast<GCancellable*>(cancellable), out_param(failure),
                               "service", service_.c_str(), "key", name.c_str(), nullptr);
    if (failure) return store_error(failure);
    return {};
  });
}

}  // namespace lf
