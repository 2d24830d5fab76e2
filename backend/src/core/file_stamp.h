#pragma once

#include <cstdint>

namespace lf {

// What the file system says about a file without reading it; equal stamps stand for equal content
// (the way git's index trusts them), except for files changed too close to the recording.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

}  // namespace lf
