#include "core/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_descriptor.h"
#include "core/hash.h"

namespace lf {

namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return AppError::io_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Opens a regular file for reading, with its status in `info`; anything else is refused without
// being waited on.
Result<FileDescriptor> open_regular_file(const fs::path& path, struct stat& info) {
  // O_NONBLOCK makes opening a FIFO return at once; the kind is then checked on the open handle,
  // so a file swapped for a pipe after any earlier check is refused as well.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) return AppError::io_errno(errno);
  if (::fstat(file.get(), &info) != 0) return AppError::io_errno(errno);
  if (S_ISDIR(info.st_mode)) return AppError::io_errno(EISDIR);
  if (!S_ISREG(info.st_mode)) return AppError::io("Not a regular file");
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

Status read_blocks(int fd, std::span<char> buffer, const std::function<void(std::string_view)>& consume) {
  for (;;) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return AppError::io_errno(errno);
    }
    if (count == 0) return {};
    consume(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  }
}

}  // namespace

Result<std::string> read_file_bytes(const fs::path& path) {
  struct stat info {};
  TRY_ASSIGN(FileDescriptor file, open_regular_file(path, info));
  std::string content;
  if (info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  TRY(read_blocks(file.get(), buffer, [&content](std::string_view block) { content.append(block); }));
  return content;
}

Status read_file_blocks(const fs::path& path, std::span<char> buffer,
                        const std::function<void(std::string_view)>& consume) {
  struct stat info {};
  TRY_ASSIGN(FileDescriptor file, open_regular_file(path, info));
  return read_blocks(file.get(), buffer, consume);
}

namespace {

Status write_atomic_with_mode(const fs::path& path, std::string_view bytes, mode_t mode) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // A random suffix keeps concurrent writers of the same file from sharing a temporary file.
  fs::path temporary = folder / ("." + path.filename().string() + ".tmp-" + uuid_v4().substr(0, 8));
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (fd.get() < 0) return AppError::io_errno(errno);
  Status written = write_all(fd.get(), bytes);
  if (written && ::fsync(fd.get()) != 0) written = AppError::io_errno(errno);
  if (::close(fd.release()) != 0 && written) written = AppError::io_errno(errno);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = AppError::io_errno(errno);
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  // Keep the permission bits of a file that is being replaced.
  struct stat info {};
  mode_t mode = 0666;
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) mode = info.st_mode & 07777;
  Status status = write_atomic_with_mode(path, bytes, mode);
  if (status && mode != 0666) ::chmod(path.c_str(), mode);
  return status;
}

Status write_file_atomic_unless_same(const fs::path& path, std::string_view bytes) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) == bytes.size()) {
    Result<std::string> existing = read_file_bytes(path);
    if (existing && *existing == bytes) return {};
  }
  return write_file_atomic(path, bytes);
}

Status copy_file_atomic(const fs::path& from, const fs::path& to) {
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) return AppError::io_errno(errno);
  TRY_ASSIGN(std::string content, read_file_bytes(from));
  mode_t mode = info.st_mode & 07777;
  TRY(write_atomic_with_mode(to, content, mode));
  if (::chmod(to.c_str(), mode) != 0) return AppError::io_errno(errno);
  return {};
}

Status create_dir_all(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return AppError::io(error);
  return {};
}

bool status_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool regular_file_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directory_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace lf
