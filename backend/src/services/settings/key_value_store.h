#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// A persistent map from key to JSON value kept as one JSON object in a file. Changes are saved
// automatically a short delay after the last change (a further change restarts the delay); `save`
// writes at once and cancels a pending automatic save. Every write replaces the file atomically.
// Safe to use from several threads.
class KeyValueStore {
 public:
  // Loads the file when it exists (an absent file gives an empty store). A file that is not a JSON
  // object is an error rather than an empty store, so that it is never overwritten unread.
  static Result<std::shared_ptr<KeyValueStore>> open(std::filesystem::path file,
                                                     std::chrono::milliseconds autosave_delay);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::optional<Json> get(std::string_view key) const;
  void set(const std::string& key, Json value);
  // Removes the key; true when it was present. An absent key changes nothing.
  bool remove(std::string_view key);
  // Writes the whole store now; the folder is created when missing.
  Status save();

  const std::filesystem::path& path() const { return file_; }

 private:
  KeyValueStore(std::filesystem::path file, std::chrono::milliseconds delay, std::map<std::string, Json> values);
  void arm_save();  // with the lock held
  void autosave_loop();
  Status write_locked();

  const std::filesystem::path file_;
  const std::chrono::milliseconds delay_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Json, std::less<>> values_;
  std::optional<std::chrono::steady_clock::time_point> save_due_;
  bool stopping_ = false;
  std::thread saver_;
};

// The one store of a file for the whole process: the first call opens it, later calls for the same
// path return the same store (the page's store facility and the back end's settings share it).
Result<std::shared_ptr<KeyValueStore>> shared_key_value_store(const std::filesystem::path& file);

// Delay of the automatic save after a change.
inline constexpr std::chrono::milliseconds kAutosaveDelay{100};

}  // namespace lf
