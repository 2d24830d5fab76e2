#pragma once

// Moving a cited line range onto the declaration it most likely means. Models cite a few lines
// off, or past the end of a file; a citation that covers a whole function or type reads better
// and survives small edits. Shared by the chapter fact check and by chapter saving.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/facts/fact_snapping.records.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

// How far (in lines) a cited end may overshoot the file, and a declaration's start and end may
// lie from the cited ones, and still be taken.
inline constexpr std::uint32_t kFactSnapDistance = 10;

// The share of the cited lines (in percent) a declaration must hold to stand for the citation: a
// citation moves onto a declaration only when the reader keeps seeing what the model cited.
inline constexpr std::uint32_t kFactSnapCoverPercent = 80;

// The range a citation of `start_line`-`end_line` stands for in a file of `total_lines` lines
// whose declarations are `symbols` (in extractor order):
// 1. an end beyond the file by 1 to 10 lines becomes the last line (only when the file has lines);
// 2. a start of 0 becomes 1;
// 3. among the declarations whose start and end each lie within 10 lines of that range and that
//    hold at least 80% of its lines, the one with the smallest sum of the two distances is taken;
//    the first wins a tie. The range widens to hold that declaration whole: most of a function
//    becomes the whole function; a citation of several prototypes and the head of a struct stays
//    where it is.
// Snapping only widens: the answer always holds every line of the range after steps 1 and 2.
// The answer may still lie beyond the file or be reversed; callers decide what that means.
LineRange snap_fact_range(std::uint32_t start_line, std::uint32_t end_line, std::size_t total_lines,
                          const std::vector<SourceSymbol>& symbols);

}  // namespace lf
