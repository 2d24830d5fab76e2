#pragma once

// Reading `git diff -U3` output: the changed files, the hunks with their new-side line ranges, and
// the code sections git names in hunk headings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "services/change_radar/unified_diff.records.h"

namespace lf {

struct DiffHunk {
  std::string file;
  std::uint32_t start_line = 0;  // new side
  std::uint32_t end_line = 0;
  std::string text;  // the header and the hunk's lines, each followed by "\n"; stops growing at 2000 bytes
  bool operator==(const DiffHunk&) const = default;
};


struct ParsedDiff {
  std::vector<std::string> files;  // distinct, in order of first appearance
  std::vector<DiffHunk> hunks;
  std::vector<ModifiedSymbol> symbols;
};

// A path as git writes it: a name in double quotes has C-style escapes (\t, \n, \", \\, octal
// bytes…) undone; any other text is returned as it stands. nullopt for a broken quoted name.
std::optional<std::string> unquote_git_path(std::string_view written);

// The new-side path of a "diff --git " line ("b/" removed, "\" as "/"), nothing when it names none.
std::optional<std::string> diff_header_path(std::string_view line);

ParsedDiff parse_unified_diff(std::string_view diff_text);

}  // namespace lf
