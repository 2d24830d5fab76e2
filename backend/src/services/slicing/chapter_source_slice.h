#pragma once

// The source material a chapter is written from: the chapter's key files as line-numbered text
// ("L{n}: " before each line, so that the model can cite exact lines), cut down to fit a budget.
// Small files go whole; a large file becomes its head, a skeleton of its declarations and windows
// around its most important ones, as many as leave room for the key files after it; a file that
// no longer fits is named with a note. The coverage note names every file and what it got.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/slicing/chapter_source_slice.records.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

inline constexpr std::uint64_t kDefaultSliceBudget = 360000;  // bytes of UTF-8 text

// FileLineCount, FileSymbols, ChapterSourceSlice: chapter_source_slice.records.json.

// Each line as "L{number}: {line}", numbered from `first_number`, joined with "\n" (no final break).
std::string number_source_lines(std::span<const std::string_view> lines, std::uint64_t first_number);

// Slices the key files (project-relative; "\" read as "/") of the tree at `source_path` within
// `budget` bytes. The budget is tested per file before its block is appended; what `content` may
// hold beyond it is the "\n\n" separators and the short notes naming the files left out. Key
// files that are missing, not regular files or outside the tree are skipped without a trace.
// Fails only with "Not a directory: {}".
Result<ChapterSourceSlice> slice_chapter_sources(const std::string& source_path, const std::vector<std::string>& key_files,
                                                 std::uint64_t budget);

}  // namespace lf
