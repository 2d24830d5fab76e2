#include "services/slicing/chapter_source_slice.h"

#include <algorithm>
#include <unordered_set>

#include "core/fs.h"
#include "core/text.h"
#include "services/source/source_resolution.h"
#include "services/source/source_text.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAlwaysWholeLines = 2500;     // up to here a file is always given whole
constexpr std::size_t kWholeWhenItFitsLines = 3500;  // up to here only when the whole file fits
constexpr std::size_t kHeadLines = 80;
constexpr std::size_t kSkeletonSymbols = 50;
constexpr std::size_t kWindowSymbols = 35;
constexpr std::uint32_t kWindowReach = 40;   // lines beyond each end of a symbol
constexpr std::uint32_t kWindowMergeGap = 11;  // a window starting this close after the previous joins it

constexpr std::string_view kWholeCoverageNote = "本章源码材料为 keyFiles 完整内容（每行附带绝对行号 L{num}: ）。";
constexpr std::string_view kCutCoverageNote =
    "以下文件采用「文件头 + 符号骨架大纲 + 核心数据结构与主干函数」精选切片（每行附带绝对行号 L{num}: ）：";
constexpr std::string_view kWholeFilesNote = "以下文件为完整内容（每行附带绝对行号 L{num}: ）：";
constexpr std::string_view kLeftOutNote = "以下文件超出本章源码 Token 预算，未提供源码：";

std::uint32_t clamp_to_u32(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, UINT32_MAX));
}

std::string fenced(std::string header, std::string_view body) {
  header += "\n```\n";
  header += body;
  header += "\n```";
  return header;
}

std::string whole_file_block(const std::string& path, std::span<const std::string_view> lines) {
  return fenced("### File: " + path + " (1-" + std::to_string(lines.size()) + ")", number_source_lines(lines, 1));
}

std::string left_out_block(const std::string& path) {
  return "### File: " + path + "\n> 已省略：超出本章源码 Token 预算";
}

struct Window {
  std::uint32_t first_line = 0;
  std::uint32_t last_line = 0;
  std::vector<std::string> labels;
};

std::string symbol_label(const SourceSymbol& symbol) { return symbol.kind + " " + symbol.name; }

std::string skeleton_block(const std::string& path, const std::vector<SourceSymbol>& symbols) {
  std::string listing;
  std::size_t listed = std::min(symbols.size(), kSkeletonSymbols);
  for (std::size_t i = 0; i < listed; ++i) {
    const SourceSymbol& symbol = symbols[i];
    if (i > 0) listing += "\n";
    listing += "- " + symbol_label(symbol) + " (L" + std::to_string(symbol.start_line) + "-L" +
               std::to_string(symbol.end_line) + ")";
  }
  if (symbols.size() > kSkeletonSymbols) {
    listing += "\n- ... 另有 " + std::to_string(symbols.size() - kSkeletonSymbols) + " 个符号未列出";
  }
  return fenced("### File: " + path + " :: 符号骨架概览 (共 " + std::to_string(symbols.size()) + " 个符号)", listing);
}

// Windows around the best-ranked symbols, ordered by first line and merged where they touch.
std::vector<Window> symbol_windows(const std::vector<SourceSymbol>& symbols, std::uint32_t line_count,
                                   std::size_t window_symbols) {
  std::vector<SourceSymbol> ranked = rank_symbols(symbols);
  if (ranked.size() > window_symbols) ranked.resize(window_symbols);
  std::vector<Window> windows;
  for (const SourceSymbol& symbol : ranked) {
    std::uint32_t first = symbol.start_line > kWindowReach ? symbol.start_line - kWindowReach : 1;
    std::uint32_t last = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{symbol.end_line} + kWindowReach, line_count));
    if (first > last) continue;
    windows.push_back({first, last, {symbol_label(symbol)}});
  }
  std::stable_sort(windows.begin(), windows.end(),
                   [](const Window& a, const Window& b) { return a.first_line < b.first_line; });

  std::vector<Window> merged;
  for (Window& window : windows) {
    if (!merged.empty() && std::uint64_t{window.first_line} <= std::uint64_t{merged.back().last_line} + kWindowMergeGap) {
      Window& previous = merged.back();
      previous.last_line = std::max(previous.last_line, window.last_line);
      for (std::string& label : window.labels) {
        if (std::find(previous.labels.begin(), previous.labels.end(), label) == previous.labels.end()) {
          previous.labels.push_back(std::move(label));
        }
      }
      continue;
    }
    merged.push_back(std::move(window));
  }
  return merged;
}

// Head, skeleton and windows around the `window_symbols` best-ranked symbols of a file too large
// to give whole.
std::string cut_down_block(const std::string& path, std::span<const std::string_view> lines,
                           const std::vector<SourceSymbol>& symbols, std::size_t window_symbols = kWindowSymbols) {
  std::size_t head = std::min(lines.size(), kHeadLines);
  std::string block =
      fenced("### File: " + path + " (head 1-" + std::to_string(kHeadLines) + ")", number_source_lines(lines.first(head), 1));
  if (symbols.empty()) return block;
  block += "\n\n";
  block += skeleton_block(path, symbols);
  for (const Window& window : symbol_windows(symbols, clamp_to_u32(lines.size()), window_symbols)) {
    std::string labels;
    for (const std::string& label : window.labels) {
      if (!labels.empty()) labels += ", ";
      labels += label;
    }
    std::span<const std::string_view> shown = lines.subspan(window.first_line - 1, window.last_line - window.first_line + 1);
    block += "\n\n";
    block += fenced("### File: " + path + " :: [" + labels + "] (L" + std::to_string(window.first_line) + "-L" +
                        std::to_string(window.last_line) + ")",
                    number_source_lines(shown, window.first_line));
  }
  return block;
}

// The cut-down block with as many of the best-ranked windows as fit `room`: windows go from the
// lowest-ranked up, then the skeleton; the head alone is the least a file gets.
std::string cut_down_block_within(const std::string& path, std::span<const std::string_view> lines,
                                  const std::vector<SourceSymbol>& symbols, std::uint64_t room) {
  std::string block = cut_down_block(path, lines, symbols);
  for (std::size_t windows = std::min(symbols.size(), kWindowSymbols); block.size() > room && windows > 0;) {
    block = cut_down_block(path, lines, symbols, --windows);
  }
  if (block.size() > room) block = cut_down_block(path, lines, {});
  return block;
}

// One key file that exists, read once.
struct KeyFile {
  std::string path;
  std::string text;
  std::vector<std::string_view> lines;
  std::vector<SourceSymbol> symbols;
  std::string whole;          // the whole-file block, for files of up to 3500 lines
  std::uint64_t natural = 0;  // the size of its block when the budget holds everything
};

// The level L at which blocks of the given sizes, each cut to at most L, just fill `budget`; no
// limit when they fit as they are.
std::uint64_t fair_level(std::vector<std::uint64_t> sizes, std::uint64_t budget) {
  std::sort(sizes.begin(), sizes.end());
  std::uint64_t left = budget;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::uint64_t count = sizes.size() - i;
    if (sizes[i] > left / count) return left / count;
    left -= sizes[i];
  }
  return UINT64_MAX;
}

std::string joined_paths(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    if (!text.empty()) text += ", ";
    text += path;
  }
  return text;
}

}  // namespace

std::string number_source_lines(std::span<const std::string_view> lines, std::uint64_t first_number) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += "L" + std::to_string(first_number + i) + ": ";
    text += lines[i];
  }
  return text;
}

Result<ChapterSourceSlice> slice_chapter_sources(const std::string& source_path, const std::vector<std::string>& key_files,
                                                 std::uint64_t budget) {
  fs::path source(source_path);
  if (!directory_exists(source)) return source_folder_missing(source_path);

  ChapterSourceSlice slice;
  std::vector<KeyFile> files;
  files.reserve(key_files.size());  // the lines view each file's text: no reallocation may move it
  // Key files come from the model's outline and may repeat; placing costs the square of their
  // number, so each file counts once, where it is first named ("./a.c" and "a.c" are one file).
  std::unordered_set<std::string> named;
  for (std::string path : key_files) {
    std::replace(path.begin(), path.end(), '\\', '/');
    fs::path file = source / path;
    if (!named.insert(fs::path(path).lexically_normal().generic_string()).second) continue;
    if (!names_tree_file(source, file)) continue;
    KeyFile& key = files.emplace_back();
    key.path = std::move(path);
    key.text = read_tree_text_file(source, file).value_or(std::string());
    key.lines = split_lines(key.text);
    key.symbols = extract_file_symbols(file, key.text);
    slice.file_line_counts.push_back({key.path, clamp_to_u32(key.lines.size())});
    slice.symbols.push_back({key.path, key.symbols});
    if (key.lines.size() <= kWholeWhenItFitsLines) key.whole = whole_file_block(key.path, key.lines);
    bool whole = key.lines.size() <= kAlwaysWholeLines || (!key.whole.empty() && key.whole.size() <= budget);
    key.natural = whole ? key.whole.size() : cut_down_block(key.path, key.lines, key.symbols).size();
  }

  // Files are placed in key-file order. One that may be cut down (more than 2500 lines) gets no
  // more than its room, the fair level of what is left: the key files still to place, each taking
  // its own block or that level whichever is smaller, just fill the remaining budget. So a very
  // large first file never takes the budget the other key files need, and the room a small file
  // leaves goes to the large ones. Files up to 2500 lines are placed as before.
  std::vector<std::string> blocks;
  std::vector<std::string> whole_paths, cut_down_paths, left_out_paths;
  std::uint64_t used = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    KeyFile& key = files[i];
    std::uint64_t remaining = budget > used ? budget - used : 0;
    std::vector<std::uint64_t> waiting;
    for (std::size_t later = i; later < files.size(); ++later) waiting.push_back(files[later].natural);
    std::uint64_t level = std::min(fair_level(std::move(waiting), remaining), remaining);
    // Files up to 2500 lines cannot shrink: when at least the large file's head still fits beside
    // all of them, it takes what they leave rather than push one of them out.
    std::uint64_t reserved = 0;
    for (std::size_t later = i + 1; later < files.size(); ++later) {
      bool shrinks = files[later].lines.size() > kAlwaysWholeLines;
      reserved += shrinks ? std::min(files[later].natural, level) : files[later].natural;
    }
    std::uint64_t beside = remaining > reserved ? remaining - reserved : 0;
    std::uint64_t room = level;
    if (beside < level && key.lines.size() > kAlwaysWholeLines &&
        cut_down_block(key.path, key.lines, {}).size() <= beside) {
      room = beside;
    }

    std::string block;
    bool whole = key.lines.size() <= kAlwaysWholeLines || (!key.whole.empty() && key.whole.size() <= room);
    if (whole) {
      block = std::move(key.whole);
    } else {
      block = cut_down_block_within(key.path, key.lines, key.symbols, room);
    }
    if (used + block.size() <= budget && (whole || block.size() <= room)) {
      used += block.size();
      blocks.push_back(std::move(block));
      (whole ? whole_paths : cut_down_paths).push_back(key.path);
    } else {
      blocks.push_back(left_out_block(key.path));
      left_out_paths.push_back(key.path);
    }
  }

  // The note names exactly what the model got: the short sentence when every file went whole,
  // else the whole, cut-down and left-out files each by name.
  if (cut_down_paths.empty() && left_out_paths.empty()) {
    slice.coverage_note = kWholeCoverageNote;
  } else {
    std::vector<std::string> sentences;
    if (!cut_down_paths.empty()) sentences.push_back(std::string(kCutCoverageNote) + joined_paths(cut_down_paths));
    if (!whole_paths.empty()) sentences.push_back(std::string(kWholeFilesNote) + joined_paths(whole_paths));
    if (!left_out_paths.empty()) sentences.push_back(std::string(kLeftOutNote) + joined_paths(left_out_paths));
    for (const std::string& sentence : sentences) {
      if (!slice.coverage_note.empty()) slice.coverage_note += "\n";
      slice.coverage_note += sentence;
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) slice.content += "\n\n";
    slice.content += blocks[i];
  }
  return slice;
}

}  // namespace lf
