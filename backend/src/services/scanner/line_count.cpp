/*
 * Counts lines from raw bytes through one tally, whether they arrive whole or in blocks.
 */
#include "services/scanner/line_count.h"

#include <algorithm>

#include "core/fs.h"

namespace lf {

void LineTally::add(std::string_view block) {
  line_feeds_ += static_cast<std::uint64_t>(std::count(block.begin(), block.end(), '\n'));
  // A block holding only carriage returns leaves the earlier byte in place, so "a\n" followed by
  // "\r" still counts one line.
  for (auto it = block.rbegin(); it != block.rend(); ++it) {
    if (*it != '\r') {
      last_non_carriage_return_ = static_cast<unsigned char>(*it);
      break;
    }
  }
}

std::uint64_t LineTally::lines() const {
  // Empty input keeps -1 and gives 0; "a\nb" gives 2.
  bool unterminated = last_non_carriage_return_ >= 0 && last_non_carriage_return_ != '\n';
  return line_feeds_ + (unterminated ? 1 : 0);
}

std::uint64_t count_scanned_lines(std::string_view bytes) {
  LineTally tally;
  tally.add(bytes);
  return tally.lines();
}

Result<std::uint64_t> count_file_lines(const std::filesystem::path& path, std::span<char> buffer) {
  LineTally tally;
  TRY(read_file_blocks(path, buffer, [&tally](std::string_view block) { tally.add(block); }));
  return tally.lines();
}

}  // namespace lf
