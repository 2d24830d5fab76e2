#pragma once

// The scanner's line statistic: line-feed bytes counted without decoding, plus one for an
// unterminated last line; files above 512 KiB are estimated from their size instead of read.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"

namespace lf {

inline constexpr std::uint64_t kLargestCountedFileSize = 524288;  // larger files are estimated
inline constexpr std::uint64_t kEstimatedBytesPerLine = 48;
inline constexpr std::size_t kLineCountBlockSize = 65536;

// Tallies a file's bytes block by block.
class LineTally {
 public:
  void add(std::string_view block);
  // The line feeds, plus one when the last byte other than a carriage return is not a line feed.
  std::uint64_t lines() const;

 private:
  std::uint64_t line_feeds_ = 0;
  int last_non_carriage_return_ = -1;  // none yet
};

std::uint64_t count_scanned_lines(std::string_view bytes);

inline std::uint64_t estimated_lines(std::uint64_t size) { return size / kEstimatedBytesPerLine; }

// Reads a regular file in blocks of `buffer.size()` bytes and tallies it. Anything but a regular
// file is refused without being opened for long (a pipe never blocks the caller).
Result<std::uint64_t> count_file_lines(const std::filesystem::path& path, std::span<char> buffer);

}  // namespace lf
