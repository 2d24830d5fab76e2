/*
 * Decides where an export file goes and what it is called. chosen_export_directory settles on a
 * folder or none; resolve_export_path turns such a choice and a file name into a full path,
 * creating the folder when needed but not the file.
 */
#include "services/book_export/export_destination.h"

#include <ctime>

#include "core/fs.h"
#include "core/text.h"
#include "services/settings/export_directory.h"

namespace lf {

std::optional<std::string> chosen_export_directory(SharedSettingsStore* settings,
                                                   const std::optional<std::string>& custom_directory) {
  if (custom_directory && !is_blank(*custom_directory)) return custom_directory;
  if (!settings) return std::nullopt;
  return configured_export_directory(*settings);
}

std::string slugify_file_stem(std::string_view title) {
  std::string stem;
  std::size_t position = 0;
  while (position < title.size()) {
    char32_t code_point = next_code_point(title, position);
    bool kept = (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
                (code_point >= '0' && code_point <= '9') || code_point == '-';
    // One underscore per character, not per byte: "C++ 入门" becomes "C_____", which the trimming
    // below cuts to "C".
    stem += kept ? static_cast<char>(code_point) : '_';
  }
  std::size_t first = stem.find_first_not_of('_');
  if (first == std::string::npos) return "book";
  std::size_t last = stem.find_last_not_of('_');
  stem = stem.substr(first, last - first + 1);
  // The stem is pure ASCII by now, so cutting at 48 bytes cannot split a character.
  if (stem.size() > 48) stem.resize(48);
  return stem;
}

std::string export_file_name(std::string_view title, std::string_view extension,
                             std::chrono::system_clock::time_point now) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return slugify_file_stem(title) + "-" + stamp + "." + std::string(extension);
}

Result<std::filesystem::path> resolve_export_path(const std::filesystem::path& book, std::string_view file_name,
                                                  const std::optional<std::string>& directory) {
  if (directory) {
    std::filesystem::path folder(*directory);
    if (!status_readable(folder)) TRY(create_dir_all(folder));
    // A plain file at this path has a readable status, so creation is skipped and this check
    // refuses it.
    if (!directory_exists(folder)) return AppError::message("导出目录无效：" + *directory);
    return folder / std::string(file_name);
  }
  Result<std::filesystem::path> data_exports = exports_dir();
  // The book's own folder is used only when exports_dir fails; failing to create the folder is an
  // error, not a reason to try the other one.
  std::filesystem::path folder = data_exports ? data_exports.value() : book / "exports";
  TRY(create_dir_all(folder));
  return folder / std::string(file_name);
}

}  // namespace lf
