#include "services/books/book_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "core/fs.h"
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

// The run lock's role in a refusal: "Refusing to use a pipe as the book's run lock: {path}".
constexpr std::string_view kRunLockRole = "the book's run lock";

}  // namespace

Status claim_book_run(const fs::path& book) {
  TRY(require_data_book_folder(book));
  std::string key = run_key(book);
  std::lock_guard guard(held_mutex);
  if (held_runs.contains(key)) return {};
  const fs::path lock_file = book / kRunLockFile;
  TRY_ASSIGN(FileDescriptor opened, open_lock_file(lock_file, O_RDWR | O_CREAT, kRunLockRole));
  int fd = opened.release();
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
  // Never blocks: a pipe in the lock's place is refused by name rather than waited on.
  Result<FileDescriptor> opened = open_lock_file(lock_file, O_RDONLY, kRunLockRole);
  if (!opened) {
    // No lock file: no run ever claimed the book.
    if (opened.error().code == AppError::Code::NotFound) return BookRunStatus{};
    return std::move(opened).error();
  }
  struct flock lock = whole_file(F_RDLCK);
  if (::fcntl(opened->get(), F_OFD_GETLK, &lock) != 0) return AppError::io_errno(errno);
  return BookRunStatus{.held_here = false, .live = lock.l_type != F_UNLCK};
}

}  // namespace lf
