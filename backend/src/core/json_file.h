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

// The steps before parsing, for readers with their own record parser: the file's bytes as UTF-8
// with a byte-order mark and surrounding white space dropped; a blank file gives the empty text,
// which each caller treats as it must. `Io` when unreadable or not UTF-8.
Result<std::string> read_json_file_text(const std::filesystem::path& path);

// "File is empty: {path}".
AppError empty_json_file_error(const std::filesystem::path& path);

// "Failed to parse JSON file {path}: {cause} (line {l} col {c})".
AppError json_file_parse_error(const std::filesystem::path& path, const JsonParseFailure& failure);

// Write a value as pretty JSON (two spaces, no final newline) through the atomic file write.
Status write_json_pretty(const std::filesystem::path& path, const Json& value);

}  // namespace lf
