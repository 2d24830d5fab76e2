#include "services/slicing/chapter_source_slice.h"

#include <algorithm>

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
std::vector<Window> symbol_windows(const std::vector<SourceSymbol>& symbols, std::uint32_t line_count) {
  std::vector<SourceSymbol> ranked = rank_symbols(symbols);
  if (ranked.size() > kWindowSymbols) ranked.resize(kWindowSymbols);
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

// Head, skeleton and windows of a file too large to give whole.
std::string cut_down_block(const std::string& path, std::span<const std::string_view> lines,
                           const std::vector<SourceSymbol>& symbols) {
  std::size_t head = std::min(lines.size(), kHeadLines);
  std::string block =
      fenced("### File: " + path + " (head 1-" + std::to_string(kHeadLines) + ")", number_source_lines(lines.first(head), 1));
  if (symbols.empty()) return block;
  block += "\n\n";
  block += skeleton_block(path, symbols);
  for (const Window& window : symbol_windows(symbols, clamp_to_u32(lines.size()))) {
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

}  // namespace

Json to_json(const FileLineCount& count) {
  Json json = Json::object();
  json["path"] = count.path;
  json["lineCount"] = count.line_count;
  return json;
}

Json to_json(const FileSymbols& file) {
  Json json = Json::object();
  json["path"] = file.path;
  write_symbol_list(file.symbols, json);
  return json;
}

Json to_json(const ChapterSourceSlice& slice) {
  Json json = Json::object();
  json["coverageNote"] = slice.coverage_note;
  json["content"] = slice.content;
  json["fileLineCounts"] = Json::array();
  for (const FileLineCount& count : slice.file_line_counts) json["fileLineCounts"].push_back(to_json(count));
  json["symbols"] = Json::array();
  for (const FileSymbols& file : slice.symbols) json["symbols"].push_back(to_json(file));
  return json;
}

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
  if (!directory_exists(source)) return AppError::message("Not a directory: " + source_path);

  ChapterSourceSlice slice;
  std::vector<std::string> blocks;
  std::vector<std::string> cut_down_paths;
  std::uint64_t used = 0;
  for (std::string path : key_files) {
    std::replace(path.begin(), path.end(), '\\', '/');
    fs::path file = source / path;
    if (!names_tree_file(source, file)) continue;
    std::string text = read_tree_text_file(source, file).value_or(std::string());
    std::vector<std::string_view> lines = split_lines(text);
    std::vector<SourceSymbol> symbols = extract_symbols(text);
    slice.file_line_counts.push_back({path, clamp_to_u32(lines.size())});
    slice.symbols.push_back({path, symbols});

    std::uint64_t remaining = budget > used ? budget - used : 0;
    std::string block;
    if (lines.size() <= kWholeWhenItFitsLines) block = whole_file_block(path, lines);
    bool whole = lines.size() <= kAlwaysWholeLines || (lines.size() <= kWholeWhenItFitsLines && block.size() <= remaining);
    if (!whole) {
      block = cut_down_block(path, lines, symbols);
      cut_down_paths.push_back(path);
    }
    if (used + block.size() <= budget) {
      used += block.size();
      blocks.push_back(std::move(block));
    } else {
      blocks.push_back(left_out_block(path));
    }
  }

  if (cut_down_paths.empty()) {
    slice.coverage_note = kWholeCoverageNote;
  } else {
    slice.coverage_note = kCutCoverageNote;
    for (std::size_t i = 0; i < cut_down_paths.size(); ++i) {
      if (i > 0) slice.coverage_note += ", ";
      slice.coverage_note += cut_down_paths[i];
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) slice.content += "\n\n";
    slice.content += blocks[i];
  }
  return slice;
}

}  // namespace lf
