#include "services/settings/key_value_store.h"

#include <cstdio>
#include <utility>

#include "core/fs.h"
#include "core/json_file.h"

namespace lf {

Result<std::shared_ptr<KeyValueStore>> KeyValueStore::open(std::filesystem::path file,
                                                           std::chrono::milliseconds autosave_delay) {
  std::map<std::string, Json> values;
  if (status_readable(file)) {
    TRY_ASSIGN(Json content, read_json_file(file));
    if (!content.is_object()) {
      return AppError::store("the store file " + file.string() + " does not hold a JSON object");
    }
    for (auto& [key, value] : content.items()) values.emplace(key, value);
  }
  return std::shared_ptr<KeyValueStore>(new KeyValueStore(std::move(file), autosave_delay, std::move(values)));
}

KeyValueStore::KeyValueStore(std::filesystem::path file, std::chrono::milliseconds delay,
                             std::map<std::string, Json> values)
    : file_(std::move(file)), delay_(delay), values_(values.begin(), values.end()) {
  saver_ = std::thread([this] { autosave_loop(); });
}

KeyValueStore::~KeyValueStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  saver_.join();
}

std::optional<Json> KeyValueStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void KeyValueStore::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
  arm_save();
}

bool KeyValueStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = values_.find(key);
  if (found == values_.end()) return false;
  values_.erase(found);
  arm_save();
  return true;
}

Status KeyValueStore::save() {
  std::lock_guard lock(mutex_);
  save_due_.reset();
  return write_locked();
}

void KeyValueStore::arm_save() {
  save_due_ = std::chrono::steady_clock::now() + delay_;
  changed_.notify_all();
}

Status KeyValueStore::write_locked() {
  Json content = Json::object();
  for (const auto& [key, value] : values_) content[key] = value;
  if (file_.has_parent_path()) TRY(create_dir_all(file_.parent_path()));
  return write_json_pretty(file_, content);
}

void KeyValueStore::autosave_loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (save_due_) {
      if (stopping_ || std::chrono::steady_clock::now() >= *save_due_) {
        save_due_.reset();
        if (Status saved = write_locked(); !saved) {
          std::fprintf(stderr, "lanternfly: saving %s failed: %s\n", file_.string().c_str(),
                       app_error_display(saved.error()).c_str());
        }
        continue;
      }
      changed_.wait_until(lock, *save_due_);
    } else {
      // A pending change is written before the store goes away.
      if (stopping_) return;
      changed_.wait(lock);
    }
  }
}

Result<std::shared_ptr<KeyValueStore>> shared_key_value_store(const std::filesystem::path& file) {
  static std::mutex registry_mutex;
  static std::map<std::filesystem::path, std::shared_ptr<KeyValueStore>> registry;
  std::lock_guard lock(registry_mutex);
  const std::filesystem::path key = file.lexically_normal();
  if (auto found = registry.find(key); found != registry.end()) return found->second;
  TRY_ASSIGN(std::shared_ptr<KeyValueStore> store, KeyValueStore::open(key, kAutosaveDelay));
  registry.emplace(key, store);
  return store;
}

}  // namespace lf
