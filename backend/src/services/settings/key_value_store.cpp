/*
 * Holds a JSON object in memory and writes it back under a file lock, merged with what other
 * processes stored meanwhile. A change updates the value map, records its key and sets a deadline;
 * a background thread, started by the first change, saves once the deadline has passed. The save
 * copies the state under the state mutex, does its file work without that mutex, then takes it
 * again to adopt the merged values or restore the pending marks. The save mutex is taken before
 * the state mutex.
 */
#include "services/settings/key_value_store.h"

#include <system_error>

#include "core/file_lock.h"
#include "core/fs.h"
#include "core/json.h"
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
  // A missing file can set the error code as well, so absence is decided from the file type first;
  // otherwise a first start would be reported as a read failure.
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
  // `std::make_unique` could not reach the private constructor.
  return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(file), auto_save_delay, std::move(values)));
}

KeyValueStore::KeyValueStore(std::filesystem::path file, std::chrono::milliseconds auto_save_delay,
                             std::map<std::string, Json, std::less<>> values)
    : file_(std::move(file)), auto_save_delay_(auto_save_delay), values_(std::move(values)) {}

KeyValueStore::~KeyValueStore() {
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex the timer thread waits with, so the thread cannot miss it between
    // testing the flag and going to sleep. The join comes after the lock is released, because the
    // thread needs the mutex to leave its loop.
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
  changed_keys_.emplace(key);
  arm_save_locked();
}

void KeyValueStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
  // Recorded even when the key is absent here: the file may have gained it from another process,
  // and the save erases only recorded keys from the merged object.
  changed_keys_.emplace(key);
  arm_save_locked();
}

void KeyValueStore::arm_save_locked() {
  dirty_ = true;
  // Each change moves the deadline: with a delay of 500 ms, changes at 0 and 300 ms lead to one
  // save at about 800 ms.
  save_due_ = std::chrono::steady_clock::now() + auto_save_delay_;
  if (!timer_.joinable()) timer_ = std::thread([this] { run_timer(); });
  timer_wake_.notify_all();
}

// The mutex is held except while waiting or saving. A wake-up carries no meaning of its own; each
// pass looks at the stop flag and the deadline afresh, so spurious ones do no harm.
void KeyValueStore::run_timer() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!save_due_) {
      timer_wake_.wait(lock);
    } else if (std::chrono::steady_clock::now() >= *save_due_) {
      save_due_.reset();
      // `save` locks this mutex itself, so holding it here would deadlock. A change made during
      // the write sets a new deadline, which the next pass finds.
      lock.unlock();
      // A failed automatic save keeps the change in memory; the next save writes it.
      (void)save();
      lock.lock();
    } else {
      timer_wake_.wait_until(lock, *save_due_);
    }
  }
}

// The object a store file holds now; nothing when it is absent, blank or not an object.
static std::optional<std::map<std::string, Json, std::less<>>> read_stored_object(const std::filesystem::path& file) {
  Result<std::string> bytes = read_file_bytes(file);
  if (!bytes) return std::nullopt;
  Json root;
  if (!parse_json(strip_utf8_bom(*bytes), root) || !root.is_object()) return std::nullopt;
  std::map<std::string, Json, std::less<>> values;
  for (auto& [key, value] : root.items()) values.insert_or_assign(key, value);
  return values;
}

Status KeyValueStore::save() {
  std::lock_guard writing(save_mutex_);
  std::map<std::string, Json, std::less<>> mine;
  std::set<std::string, std::less<>> changed;
  {
    std::lock_guard lock(mutex_);
    mine = values_;
    // Emptying the set lets it collect the changes made while the file is written; after the
    // write, a key found in it is newer than the snapshot.
    changed.swap(changed_keys_);
    save_due_.reset();
    dirty_ = false;
  }
  std::filesystem::path lock_file = file_.parent_path() / ("." + file_.filename().string() + ".lock");
  // Written as it stands when the file holds no readable object to merge with.
  std::map<std::string, Json, std::less<>> merged = mine;
  Status written = create_dir_all(file_.parent_path());
  std::optional<FileLock> file_lock;
  if (!written) {
    written = store_error("cannot create", file_.parent_path(), written.error());
  } else if (Result<FileLock> locked = FileLock::exclusive(lock_file); !locked) {
    written = store_error("cannot lock", lock_file, locked.error());
  } else {
    file_lock = std::move(locked).value();
    // Another process's keys as the file holds them now, with this store's changes over them.
    if (std::optional<std::map<std::string, Json, std::less<>>> stored = read_stored_object(file_)) {
      merged = std::move(*stored);
      // If the file holds a=1 and b=2 while this store knows a=1 and has set c=3, the result is
      // a=1, b=2, c=3. Had it removed a, that key would be in `changed` but not in `mine`, and
      // would be erased.
      for (const std::string& key : changed) {
        if (auto own = mine.find(key); own != mine.end()) {
          merged.insert_or_assign(key, own->second);
        } else {
          merged.erase(key);
        }
      }
    }
    Json snapshot = Json::object();
    for (const auto& [key, value] : merged) snapshot[key] = value;
    if (Status replaced = write_file_atomic(file_, dump_pretty(snapshot)); !replaced) {
      written = store_error("cannot write", file_, replaced.error());
    }
  }
  std::lock_guard lock(mutex_);
  if (!written) {
    dirty_ = true;
    // Inserted rather than assigned, since the set may already hold keys changed during the failed
    // attempt.
    changed_keys_.insert(changed.begin(), changed.end());
    return written;
  }
  // Keys changed here while the file was written keep this store's newer values.
  for (auto& [key, value] : merged) {
    if (!changed_keys_.contains(key)) values_.insert_or_assign(key, value);
  }
  for (auto it = values_.begin(); it != values_.end();) {
    // A key that is gone from the merged object was removed here or by another process, so it
    // leaves memory too, unless it was changed during the write.
    it = (!merged.contains(it->first) && !changed_keys_.contains(it->first)) ? values_.erase(it) : std::next(it);
  }
  return written;
}

}  // namespace lf
