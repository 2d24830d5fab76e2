#include "platform/os/secret_service_credential_store.h"

#include <libsecret/secret.h>

#include <cstdint>
#include <future>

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

// Owns a GError; its message is the Secret Service's own description (it never holds the secret).
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  AppError to_store_error() const { return AppError::store(error && error->message ? error->message : "unknown failure"); }
};

}  // namespace

struct SecretServiceCredentialStore::Call {
  std::function<Status(void*)> work;
  GCancellable* cancellable = g_cancellable_new();
  std::promise<Status> done;
  ~Call() { g_object_unref(cancellable); }
};

SecretServiceCredentialStore::SecretServiceCredentialStore(std::string service, std::chrono::milliseconds wait_limit)
    : service_(std::move(service)), wait_limit_(wait_limit), thread_([this] { serve(); }) {}

SecretServiceCredentialStore::~SecretServiceCredentialStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (running_) g_cancellable_cancel(running_->cancellable);
    for (const auto& call : calls_) g_cancellable_cancel(call->cancellable);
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
    if (g_cancellable_is_cancelled(call->cancellable)) {
      call->done.set_value(AppError::store("the credential store call was cancelled"));
    } else {
      call->done.set_value(call->work(call->cancellable));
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
  g_cancellable_cancel(call->cancellable);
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
    ErrorHolder failure;
    gchar* secret = secret_password_lookup_sync(credential_schema(), static_cast<GCancellable*>(cancellable),
                                                &failure.error, "service", service_.c_str(), "key",
                                                name.c_str(), nullptr);
    if (failure.error) return failure.to_store_error();
    if (secret) {
      *found = std::string(secret);
      secret_password_free(secret);
    }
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
    ErrorHolder failure;
    gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 text.c_str(), static_cast<GCancellable*>(cancellable),
                                                 &failure.error, "service", service_.c_str(), "key", name.c_str(),
                                                 nullptr);
    if (!stored || failure.error) return failure.to_store_error();
    return {};
  });
}

Status SecretServiceCredentialStore::remove(std::string_view key) {
  std::string name(key);
  return run([this, name](void* cancellable) -> Status {
    ErrorHolder failure;
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(credential_schema(), static_cast<GCancellable*>(cancellable), &failure.error,
                               "service", service_.c_str(), "key", name.c_str(), nullptr);
    if (failure.error) return failure.to_store_error();
    return {};
  });
}

}  // namespace lf
