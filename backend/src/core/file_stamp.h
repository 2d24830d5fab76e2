#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/file_stamp.records.h"

struct stat;

namespace lf {

// A file changed this close before the moment it was read may have changed again unnoticed within
// the same tick of the file system's clock.
inline constexpr std::int64_t kStampFreshWindowNs = 2'000'000'000;

// The stamp of a regular file (links not followed); nothing for anything else or a missing file.
std::optional<FileStamp> regular_file_stamp(const std::filesystem::path& file);
// The same from a status already taken without following links.
std::optional<FileStamp> regular_file_stamp_of(const struct stat& info);
// The same for the entry `name` of an open folder.
std::optional<FileStamp> regular_file_stamp_at(int folder_fd, const char* name);

// The same for a folder (links not followed): its time changes whenever an entry is added,
// removed or renamed.
std::optional<FileStamp> folder_stamp(const std::filesystem::path& folder);

// Whether content read at `read_at_ns` still stands for a file whose stamp is unchanged.
// A read time from a stored file may be anything a hand edit left: one within the window of the
// smallest i64 would overflow the subtraction, and nothing read that early has settled.
inline bool stamp_settled(const FileStamp& stamp, std::int64_t read_at_ns) {
  if (read_at_ns < std::numeric_limits<std::int64_t>::min() + kStampFreshWindowNs) return false;
  return stamp.mtime_ns < read_at_ns - kStampFreshWindowNs;
}

}  // namespace lf
