/*
 * Reduces an offered name to a base name, then writes the bytes under the first free variant of it
 * in the folder. Saving does the cleaning itself, so a caller can pass the name as received.
 */
#include "services/book_export/download_file.h"

#include <system_error>

#include "core/fs.h"
#include "core/text.h"

namespace lf {
namespace {

constexpr std::size_t kMaxNameBytes = 180;

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[end] is the first byte dropped, so the cut moves back while that is a continuation byte:
  // two 3-byte characters with limit 4 end at 3.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string trim_blanks(std::string text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string clean_download_name(std::string_view name) {
  // A name ending in a separator, such as "books/", leaves nothing here and comes out as
  // "download".
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string cleaned;
  std::size_t position = 0;
  while (position < name.size()) {
    char32_t c = next_code_point(name, position);
    bool refused = c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
                   c == '*' || (c >= 0x80 && c < 0xA0);
    if (refused) cleaned += '_';
    else append_utf8(cleaned, c);
  }
  cleaned = trim_blanks(cleaned);
  std::size_t first = cleaned.find_first_not_of('.');
  cleaned = first == std::string::npos ? "" : trim_blanks(cleaned.substr(first));
  if (cleaned.size() > kMaxNameBytes) {
    std::size_t dot = cleaned.rfind('.');
    // A tail over 16 bytes, dot included, is cut like the rest; with ".epub" the part before it
    // gets 175 bytes.
    std::string extension = dot != std::string::npos && cleaned.size() - dot <= 16 ? cleaned.substr(dot) : "";
    cleaned = cut_utf8(cleaned.substr(0, cleaned.size() - extension.size()), kMaxNameBytes - extension.size()) + extension;
  }
  return cleaned.empty() ? "download" : cleaned;
}

Result<std::filesystem::path> save_download_file(const std::filesystem::path& folder, std::string_view name,
                                                 std::string_view bytes) {
  TRY(create_dir_all(folder));
  if (!directory_exists(folder)) return AppError::message("下载目录无效：" + folder.string());
  const std::string base = clean_download_name(name);
  std::size_t dot = base.rfind('.');
  // Only the last dot splits: "a.tar.gz" is numbered "a.tar (2).gz".
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
  std::filesystem::path target = folder / base;
  auto taken = [](const std::filesystem::path& path) {
    std::error_code error;
    // Links are not followed, so a dangling one counts as taken, as does a path whose status
    // cannot be read.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
  };
  for (int copy = 2; taken(target); ++copy) {
    if (copy > 9999) return AppError::message("下载目录中同名文件过多：" + base);
    target = folder / (stem + " (" + std::to_string(copy) + ")" + extension);
  }
  TRY(write_file_atomic(target, bytes));
  return target;
}

}  // namespace lf
