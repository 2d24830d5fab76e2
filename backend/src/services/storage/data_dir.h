#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "services/storage/data_dir.records.h"

namespace lf {

// The per-user data directory: books, project maps, exports and cloned repositories. Its default
// location is $XDG_DATA_HOME/Lanternfly (~/.local/share/Lanternfly); the user may move it, which is
// remembered in `data_dir_override.txt` inside the default location.

// The user's home folder: $HOME, else the user database; nullopt when neither names one.
std::optional<std::filesystem::path> home_dir();

inline constexpr const char* kDataDirOverrideFile = "data_dir_override.txt";

Result<std::filesystem::path> default_data_dir();

// The current data directory, read afresh from the override file on every call.
Result<std::filesystem::path> resolve_data_dir();

Result<DataDirectoryInfo> data_directory_info();

// Books two levels down (project identifier, then a folder holding `meta.json`); never fails.
std::uint64_t count_books(const std::filesystem::path& books_folder);

// Copies a folder tree of folders and regular files; files are written atomically. Links and
// special files are skipped with a line on standard error. The first failure ends the copy.
Status copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

Result<DataDirectoryInfo> set_data_directory(std::string_view directory, bool migrate_existing);
Result<DataDirectoryInfo> reset_data_directory();

}  // namespace lf
