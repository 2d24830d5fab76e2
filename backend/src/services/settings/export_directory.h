#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "services/settings/export_directory.records.h"
#include "services/settings/settings_store.h"

namespace lf {

// The folder the user chose for exports: `export_directory` when it is a text that, trimmed, begins
// with "/". Anything else, or a store that cannot be opened, means none. Never fails.
std::optional<std::string> configured_export_directory(SharedSettingsStore& settings);

// "请选择有效的绝对路径目录。" unless `directory` begins with "/": a relative folder, "~" included
// (no shell expands it), would name one under whatever the process's working folder is.
Status require_absolute_directory(std::string_view directory);

// The data directory's `exports` folder, created (with its parents) on every call.
Result<std::filesystem::path> exports_dir();

}  // namespace lf

namespace lf {

// What the export dialog shows. Never fails; creates the exports folder as a side effect.
ExportSettings export_settings(SharedSettingsStore& settings);

// Remembers an absolute folder (trimmed), creating it first; saves.
Status set_export_directory(SharedSettingsStore& settings, std::string_view directory);

// Forgets the chosen folder; saves.
Status clear_export_directory(SharedSettingsStore& settings);

}  // namespace lf
