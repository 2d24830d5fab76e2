/*
 * Reduces a file's status to size, modification time and inode number, so that a change can be
 * noticed by comparing stamps. Each lookup checks the kind of entry first and yields nothing on
 * failure.
 */
#include "core/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace lf {

namespace {

// Seconds are widened before multiplying; 5 s and 7 ns become 5000000007.
FileStamp stamp_of(const struct stat& info) {
  return FileStamp{static_cast<std::uint64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileStamp> regular_file_stamp_of(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return stamp_of(info);
}

std::optional<FileStamp> folder_stamp(const std::filesystem::path& folder) {
  struct stat info {};
  // lstat reports a link itself, so a link to a folder fails the S_ISDIR check.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return stamp_of(info);
}

std::optional<FileStamp> regular_file_stamp(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
  return regular_file_stamp_of(info);
}

std::optional<FileStamp> regular_file_stamp_at(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return regular_file_stamp_of(info);
}

}  // namespace lf
