#include "services/settings/key_value_store.h"

#include <system_error>

#include "core/fs.h"
#include "core/text.h"

namespace lf {

namespace {


AppError store_error(const std::string& what, const std::filesystem::path& path, const AppError& cause) {
  return AppError::store(what + " " + path_to_text(path) + ": " + cause.detail);
}

}  // namespace

Result<std::unique_ptr<KeyValueStore>> KeyValueStore::open(std::filesystem::path file,
                                                           std::chrono::milliseconds auto_save_delay) {
  std::map<std::string, Json, std::less<>> values;
  std::error_code status_error;
  std::filesystem::file_status status = std::filesystem::status(file, status_error);
  bool absent = status.type() == std::filesystem::file_type::not_found;
  if (!absent) {
    if (status_error) return store_error("cannot read", file, AppError::io(status_error));
    Result<std::string> bytes = read_file_bytes(file);
    if (!bytes) return store_error("cannot read", file, bytes.error());
    std::string_view text = strip_utf8_bom(*bytes);
    if (!is_blank(text)) {
      Json root;
      JsonParseFailure failure;
      if (!parse_json(text, root, &failure)) {
        return AppError::store("cannot parse " + path_to_text(file) + ": " + failure.description + " (line " +
                               std::to_string(failure.line) + " col " + std::to_string(failure.column) + ")");
      }
      if (!root.is_object()) return AppError::store(path_to_text(file) + " does not hold a JSON object");
      for (auto& [key, value] : root.items()) values.insert_or_assign(key, value);
    }
  }
  return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(file), auto_save_delay, std::move(values)));
}

KeyValueStore::KeyValueStore(std::filesystem::path file, std::chrono::milliseconds auto_save_delay,
                             std::map<std::string, Json, std::less<>> values)
    : file_(std::move(file)), auto_save_delay_(auto_save_delay), values_(std::move(values)) {}

KeyValueStore::~KeyValueStore() {
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending = dirty_;
  }
  timer_wake_.notify_all();
  if (timer_.joinable()) timer_.join();
  // Nobody is left to report a failure to; the change was kept in memory as long as it could be.
  if (pending) (void)save();
}

std::optional<Json> KeyValueStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

bool KeyValueStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.find(key) != values_.end();
}

std::vector<std::string> KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(values_.size());
  for (const auto& entry : values_) names.push_back(entry.first);
  return names;
}

void KeyValueStore::set(std::string_view key, Json value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(key), std::move(value));
  arm_save_locked();
}

void KeyValueStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
  arm_save_locked();
}

void KeyValueStore::arm_save_locked() {
  dirty_ = true;
  save_due_ = std::chrono::steady_clock::now() + auto_save_delay_;
  if (!timer_.joinable()) timer_ = std::thread([this] { run_timer(); });
  timer_wake_.notify_all();
}

void KeyValueStore::run_timer() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!save_due_) {
      timer_wake_.wait(lock);
    } else if (std::chrono::steady_clock::now() >= *save_due_) {
      save_due_.reset();
      lock.unlock();
      // A failed automatic save keeps the change in memory; the next save writes it.
      (void)save();
      lock.lock();
    } else {
      timer_wake_.wait_until(lock, *save_due_);
    }
  }
}

Status KeyValueStore::save() {
  std::lock_guard writing(save_mutex_);
  Json snapshot = Json::object();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values_) snapshot[key] = value;
    save_due_.reset();
    dirty_ = false;
  }
  Status written = create_dir_all(file_.parent_path());
  if (!written) {
    written = store_error("cannot create", file_.parent_path(), written.error());
  } else if (Status replaced = write_file_atomic(file_, dump_pretty(snapshot)); !replaced) {
    written = store_error("cannot write", file_, replaced.error());
  }
  if (!written) {
    std::lock_guard lock(mutex_);
    dirty_ = true;
  }
  return written;
}

}  // namespace lf
