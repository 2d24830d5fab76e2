/*
 * Serves the code workspace's reads of a source tree: a whole file with its symbols, a range of
 * lines, and a check of which key files exist. Both reads first resolve the written path to a file
 * of the tree, then load its text through the reader that checks containment again; a failure of
 * either step is returned to the caller. The key file check skips resolution and does not search
 * by name.
 */
#include "services/source/source_file_access.h"

#include <algorithm>

#include "core/fs.h"
#include "core/text.h"
#include "services/source/language_ids.h"
#include "services/source/source_resolution.h"
#include "services/source/source_text.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// Saturates at UINT32_MAX where a plain cast would wrap to a small number.
std::uint32_t clamp_to_u32(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, UINT32_MAX));
}

}  // namespace

Result<SourceFileView> read_source_file(const std::string& source_path, const std::string& file_path) {
  TRY_ASSIGN(ResolvedSourceFile resolved, resolve_source_file(source_path, file_path));
  TRY_ASSIGN(std::string text, read_tree_text_file(source_path, resolved.file));
  SourceFileView view;
  view.path = resolved.relative_path;
  view.total_lines = clamp_to_u32(count_lines(text));
  view.language = language_id_for_path(resolved.file);
  // Symbols are taken from the text before it is moved into the view on the next line.
  view.symbols = extract_file_symbols(resolved.file, text);
  view.content = std::move(text);
  return view;
}

Result<SourceSnippet> read_source_snippet(const std::string& source_path, const std::string& file_path,
                                          std::uint32_t start_line, std::uint32_t end_line) {
  TRY_ASSIGN(ResolvedSourceFile resolved, resolve_source_file(source_path, file_path));
  TRY_ASSIGN(std::string text, read_tree_text_file(source_path, resolved.file));
  // The lines are views into text, which must stay alive and unchanged until the loop below has
  // copied them.
  std::vector<std::string_view> lines = split_lines(text);
  std::size_t first = start_line == 0 ? 0 : start_line - 1;
  // Passing this test also guarantees that first + 1 is at most the line count, which keeps the
  // loop below within bounds.
  if (lines.size() <= first) return AppError::invalid_argument("Invalid start line: " + std::to_string(start_line));
  std::size_t last = std::min<std::size_t>(end_line, lines.size());
  std::size_t upper = std::max(first + 1, last);  // at least the start line, even when the end is before it

  SourceSnippet snippet;
  snippet.path = resolved.relative_path;
  snippet.start_line = start_line;
  snippet.end_line = clamp_to_u32(last);
  for (std::size_t i = first; i < upper; ++i) {
    if (i > first) snippet.content.push_back('\n');
    snippet.content.append(lines[i]);
  }
  snippet.language = language_id_for_path(resolved.file);
  return snippet;
}

Result<KeyFileValidation> validate_key_files(const std::string& source_path, const std::vector<std::string>& key_files) {
  fs::path source(source_path);
  if (!directory_exists(source)) return source_folder_missing(source_path);
  KeyFileValidation validation;
  for (std::string entry : key_files) {
    std::replace(entry.begin(), entry.end(), '\\', '/');
    // An absolute entry replaces the source folder in the join, and so counts as valid only if it
    // lies inside the tree.
    std::vector<std::string>& list = names_tree_file(source, source / entry) ? validation.valid : validation.invalid;
    // Duplicates are dropped after the separators are unified, so "src\a.cpp" and "src/a.cpp" are
    // reported once. The order of first appearance is kept.
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
  }
  return validation;
}

}  // namespace lf
