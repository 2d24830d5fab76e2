#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lf {

class SharedSettingsStore;

// The folder an export goes to when one is chosen: `customExportDir` unchanged when it is not
// blank, else the configured export directory (read once, here), else none.
std::optional<std::string> chosen_export_directory(SharedSettingsStore* settings,
                                                   const std::optional<std::string>& custom_directory);

// ASCII letters, digits and "-" kept, every other character one "_"; "_" trimmed from both ends;
// "book" when nothing is left; at most 48 characters. The stem never holds "/" or ".", so a name
// made from it cannot leave the export folder.
std::string slugify_file_stem(std::string_view title);

// "{stem}-{%Y%m%d-%H%M%S in UTC}.{extension}".
std::string export_file_name(std::string_view title, std::string_view extension,
                             std::chrono::system_clock::time_point now);

// The chosen folder (created when missing; "导出目录无效：{}" when it is not a folder), else the
// data directory's exports folder, else the book's own exports folder; joined with the file name.
Result<std::filesystem::path> resolve_export_path(const std::filesystem::path& book, std::string_view file_name,
                                                  const std::optional<std::string>& directory);

}  // namespace lf
