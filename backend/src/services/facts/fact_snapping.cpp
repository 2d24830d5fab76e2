#include "services/facts/fact_snapping.h"

#include <algorithm>
#include <optional>

namespace lf {

namespace {

std::uint64_t distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Whether the declaration holds at least kFactSnapCoverPercent of the cited lines.
bool holds_most_of(const SourceSymbol& symbol, const LineRange& cited) {
  if (cited.end_line < cited.start_line) return false;
  std::uint64_t first = std::max(symbol.start_line, cited.start_line);
  std::uint64_t last = std::min(symbol.end_line, cited.end_line);
  std::uint64_t held = last >= first ? last - first + 1 : 0;
  std::uint64_t cited_lines = std::uint64_t{cited.end_line} - cited.start_line + 1;
  return held * 100 >= cited_lines * kFactSnapCoverPercent;
}

}  // namespace

LineRange snap_fact_range(std::uint32_t start_line, std::uint32_t end_line, std::size_t total_lines,
                          const std::vector<SourceSymbol>& symbols) {
  LineRange range{start_line == 0 ? 1 : start_line, end_line};
  std::uint64_t total = total_lines;
  if (total != 0 && total < end_line && end_line <= total + kFactSnapDistance) {
    range.end_line = static_cast<std::uint32_t>(total);
  }

  std::optional<std::uint64_t> best_sum;
  const SourceSymbol* best = nullptr;
  for (const SourceSymbol& symbol : symbols) {
    std::uint64_t start_distance = distance(symbol.start_line, range.start_line);
    std::uint64_t end_distance = distance(symbol.end_line, range.end_line);
    if (start_distance > kFactSnapDistance || end_distance > kFactSnapDistance) continue;
    if (!holds_most_of(symbol, range)) continue;
    std::uint64_t sum = start_distance + end_distance;
    if (!best_sum || sum < *best_sum) {
      best_sum = sum;
      best = &symbol;
    }
  }
  // Widen only: the declaration's lines join the cited ones, so a declaration whose computed range
  // stops short of (or starts below) the citation never drops a line the model cited.
  if (best) range = {std::min(range.start_line, best->start_line), std::max(range.end_line, best->end_line)};
  return range;
}

}  // namespace lf
