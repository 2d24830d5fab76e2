#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// A JSON object kept in one file: loaded once, changed in memory, and written back whole.
// Every change arms a save `auto_save_delay` later (a further change restarts the wait); `save`
// writes at once and cancels the pending one. Each operation is serialised by the store's lock.
// Failures are `Store` errors carrying the store's own description.
class KeyValueStore {
 public:
  // Loads `file` when it exists; an absent or empty file gives an empty store. A file that cannot
  // be read, does not parse or does not hold an object is reported and the store is not created,
  // so the file is never overwritten.
  static Result<std::unique_ptr<KeyValueStore>> open(std::filesystem::path file,
                                                     std::chrono::milliseconds auto_save_delay);

  // Writes a change that is still pending before the store goes away.
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::optional<Json> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::vector<std::string> keys() const;  // in ascending byte order
  void set(std::string_view key, Json value);
  void remove(std::string_view key);  // an absent key is fine; arms the save all the same

  // Writes the store (two-space JSON) through an atomic replace, creating the folder first. Another
  // process may share the file (a second window, the command-line tool): under the file's lock the
  // save reads the file again and writes only this store's own changes over it, so neither loses
  // the other's keys; the store then holds the merged values.
  Status save();

  const std::filesystem::path& file() const { return file_; }

 private:
  KeyValueStore(std::filesystem::path file, std::chrono::milliseconds auto_save_delay,
                std::map<std::string, Json, std::less<>> values);
  void arm_save_locked();
  void run_timer();

  const std::filesystem::path file_;
  const std::chrono::milliseconds auto_save_delay_;

  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, Json, std::less<>> values_;
  bool dirty_ = false;  // changed since the last successful save
  std::set<std::string, std::less<>> changed_keys_;  // set or removed here since the last successful save
  std::optional<std::chrono::steady_clock::time_point> save_due_;
  bool stopping_ = false;
  std::condition_variable timer_wake_;
  std::thread timer_;  // started with the first change

  std::mutex save_mutex_;  // one file write at a time, in the order the snapshots were taken
};

}  // namespace lf
