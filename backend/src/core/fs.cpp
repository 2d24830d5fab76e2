#include "core/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_descriptor.h"
#include "core/hash.h"
#include "core/text.h"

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

// What a non-regular file is, for a refusal that names it.
std::string_view file_kind(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

AppError lock_file_refusal(const fs::path& path, mode_t mode, std::string_view role) {
  return AppError::message("Refusing to use " + std::string(file_kind(mode)) + " as " + std::string(role) + ": " +
                           path_to_text(path));
}

}  // namespace

Result<FileDescriptor> open_lock_file(const fs::path& path, int access, std::string_view role) {
  // O_NONBLOCK lets a pipe open at once; its kind is then checked on the open handle itself.
  FileDescriptor file(::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!file.valid()) {
    int error = errno;
    struct stat info {};
    // A link (ELOOP), a folder (EISDIR) or a socket (ENXIO) fails the open: named by what stands there.
    if (error != ENOENT && ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      return lock_file_refusal(path, info.st_mode, role);
    }
    return AppError::io_errno(error);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return AppError::io_errno(errno);
  if (!S_ISREG(info.st_mode)) return lock_file_refusal(path, info.st_mode, role);
  int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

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

// Writes `name` in the open folder `folder` through a temporary file renamed over it. Only names
// inside that folder are touched, so a link anywhere on the way to it has already been dealt with.
Status write_atomic_in(int folder, const std::string& name, std::string_view bytes, mode_t mode) {
  // A random suffix keeps concurrent writers of the same file from sharing a temporary file.
  std::string temporary = "." + name + ".tmp-" + uuid_v4().substr(0, 8);
  FileDescriptor fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (fd.get() < 0) return AppError::io_errno(errno);
  Status written = write_all(fd.get(), bytes);
  if (written && ::fsync(fd.get()) != 0) written = AppError::io_errno(errno);
  if (::close(fd.release()) != 0 && written) written = AppError::io_errno(errno);
  if (written && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) written = AppError::io_errno(errno);
  if (!written) ::unlinkat(folder, temporary.c_str(), 0);
  return written;
}

Status write_atomic_with_mode(const fs::path& path, std::string_view bytes, mode_t mode) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  FileDescriptor folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return AppError::io_errno(errno);
  return write_atomic_in(folder_fd.get(), path.filename().string(), bytes, mode);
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
    // Compared block by block: a large derived file is not copied into memory to be compared.
    std::size_t at = 0;
    bool same = true;
    char buffer[65536];
    Status read = read_file_blocks(path, buffer, [&](std::string_view block) {
      if (!same) return;
      same = at + block.size() <= bytes.size() && bytes.compare(at, block.size(), block) == 0;
      at += block.size();
    });
    if (read && same && at == bytes.size()) return {};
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

Status write_file_atomic_beneath(const fs::path& root, const fs::path& relative, std::string_view bytes) {
  if (relative.is_absolute() || !relative.has_filename()) return AppError::io_errno(EINVAL);
  FileDescriptor folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return AppError::io_errno(errno);
  fs::path reached = root;
  for (const fs::path& part : relative.parent_path()) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "..") return AppError::io_errno(EINVAL);
    reached /= part;
    if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return AppError::io_errno(errno);
    // O_NOFOLLOW: a link in place of the folder is refused, whether it names a folder or not.
    FileDescriptor next(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      struct stat info {};
      if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        return AppError::message("Refusing to write through a symbolic link: " + reached.string());
      }
      return AppError::io_errno(errno);
    }
    folder = std::move(next);
  }
  const std::string name = relative.filename().string();
  if (name == "." || name == "..") return AppError::io_errno(EINVAL);
  // Keep the permission bits of a regular file that is being replaced; a link there is replaced,
  // never followed.
  struct stat info {};
  mode_t mode = 0666;
  if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
    mode = info.st_mode & 07777;
  }
  TRY(write_atomic_in(folder.get(), name, bytes, mode));
  if (mode != 0666) ::fchmodat(folder.get(), name.c_str(), mode, 0);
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
