// The unified-diff reader: any `git diff` output parses without fault, and its hunks keep their
// invariants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/change_radar/unified_diff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lf::ParsedDiff diff = lf::parse_unified_diff(text);
  for (const lf::DiffHunk& hunk : diff.hunks) {
    if (hunk.end_line < hunk.start_line && hunk.end_line != 0) __builtin_trap();
  }
  for (const lf::ModifiedSymbol& symbol : diff.symbols) (void)lf::to_json(symbol);
  (void)lf::unquote_git_path(text);
  (void)lf::diff_header_path(text);
  return 0;
}
