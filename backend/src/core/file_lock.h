#pragma once

// Advisory locks between processes. Two windows of the app, or the command-line tool beside it,
// may change the same file; each read-change-write holds the file's lock so no update is lost.

#include <filesystem>
#include <string>

#include "core/result.h"

namespace lf {

// An exclusive `flock` on a lock file, held until the object goes away. Taking a lock the same
// thread already holds only counts it (a writer may call another writer of the same book), since
// a second open of the file would wait on the first forever.
class FileLock {
 public:
  // Creates the lock file when missing and waits for the lock. A link, folder, pipe or other
  // non-regular file in its place is refused by name (`open_lock_file`).
  static Result<FileLock> exclusive(const std::filesystem::path& lock_file);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::string key) : key_(std::move(key)) {}
  void release();

  std::string key_;  // the lock file's path; empty once moved from
};

}  // namespace lf
