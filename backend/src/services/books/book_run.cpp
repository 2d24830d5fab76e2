#include "services/books/book_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "core/text.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// Open-file-description locks: unlike `flock`, F_OFD_GETLK asks whether another holder has the
// lock without taking it, so asking never makes a claim of this or another process fail. They
// conflict between two opens of the file in one process too, so the question needs no special
// case for this process's own runs.
struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// The runs this process holds, by the book folder's canonical path; commands run on several
// threads.
std::mutex held_mutex;
std::map<std::string, int> held_runs;

std::string run_key(const fs::path& book) {
  std::error_code error;
  fs::path canonical = fs::canonical(book, error);
  return (error ? book.lexically_normal() : canonical).string();
}

// Why the book's lock file did not open. Opens never follow a link there (O_NOFOLLOW), and a link is
// refused by name, as one in place of a book's chapters or notes folder is, rather than with the
// bare "too many levels of symbolic links".
AppError run_lock_failure(const fs::path& lock_file, int error) {
  struct stat info {};
  if (error == ELOOP && ::lstat(lock_file.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    return AppError::message("Refusing to use a symbolic link as the book's run lock: " + path_to_text(lock_file));
  }
  return AppError::io_errno(error);
}

}  // namespace

Status claim_book_run(const fs::path& book) {
  TRY(require_data_book_folder(book));
  std::string key = run_key(book);
  std::lock_guard guard(held_mutex);
  if (held_runs.contains(key)) return {};
  const fs::path lock_file = book / kRunLockFile;
  int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return run_lock_failure(lock_file, errno);
  struct flock lock = whole_file(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int error = errno;
    ::close(fd);
    if (error == EAGAIN || error == EACCES) {
      return AppError::busy("Another run is writing this book: " + path_to_text(book))
          .with_facts({.reason = "bookBusy", .path = path_to_text(book)});
    }
    return AppError::io_errno(error);
  }
  held_runs[key] = fd;
  return {};
}

void release_book_run(const fs::path& book) {
  std::lock_guard guard(held_mutex);
  auto it = held_runs.find(run_key(book));
  if (it == held_runs.end()) return;
  // Closing the only descriptor of the open file drops the lock.
  ::close(it->second);
  held_runs.erase(it);
}

Result<BookRunStatus> book_run_status(const fs::path& book) {
  TRY(require_data_book_folder(book));
  {
    std::lock_guard guard(held_mutex);
    if (held_runs.contains(run_key(book))) return BookRunStatus{.held_here = true, .live = true};
  }
  const fs::path lock_file = book / kRunLockFile;
  int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return BookRunStatus{};
    return run_lock_failure(lock_file, errno);
  }
  struct flock lock = whole_file(F_RDLCK);
  int result = ::fcntl(fd, F_OFD_GETLK, &lock);
  int error = errno;
  ::close(fd);
  if (result != 0) return AppError::io_errno(error);
  return BookRunStatus{.held_here = false, .live = lock.l_type != F_UNLCK};
}

}  // namespace lf
