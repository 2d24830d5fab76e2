#pragma once

#include <filesystem>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// Read a whole file as one JSON document: a UTF-8 byte-order mark and surrounding Unicode white
// space are dropped. Objects come back with their keys in ascending byte order.
// Failures: `Io` (unreadable, not UTF-8), "File is empty: {path}",
// "Failed to parse JSON file {path}: {cause} (line {l} col {c})".
Result<Json> read_json_file(const std::filesystem::path& path);

// Write a value as pretty JSON (two spaces, no final newline) through the atomic file write.
Status write_json_pretty(const std::filesystem::path& path, const Json& value);

}  // namespace lf
