/*
 * Takes exclusive advisory locks that nest within a thread. A per-thread map keeps one descriptor
 * and a count for each path, and the lock objects carry only the path as their key. An object must
 * therefore be released on the thread that took it.
 */
#include "core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "core/fs.h"

namespace lf {

namespace {

struct Held {
  int fd = -1;
  int count = 0;
};

// The locks this thread holds, by lock file path.
thread_local std::map<std::string, Held> held_locks;

}  // namespace

Result<FileLock> FileLock::exclusive(const std::filesystem::path& lock_file) {
  std::string key = lock_file.string();
  if (auto it = held_locks.find(key); it != held_locks.end()) {
    // Nested use opens nothing: two holders give a count of 2, and the lock ends when the second
    // lets go.
    ++it->second.count;
    return FileLock(std::move(key));
  }
  TRY_ASSIGN(FileDescriptor opened, open_lock_file(lock_file, O_RDWR | O_CREAT, "a lock file"));
  int fd = opened.release();
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return AppError::io_errno(error);
  }
  held_locks[key] = Held{fd, 1};
  return FileLock(std::move(key));
}

FileLock::FileLock(FileLock&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (key_.empty()) return;
  auto it = held_locks.find(key_);
  if (it != held_locks.end() && --it->second.count == 0) {
    // Closing the only descriptor of the open file releases the lock.
    ::close(it->second.fd);
    held_locks.erase(it);
  }
  key_.clear();
}

}  // namespace lf
