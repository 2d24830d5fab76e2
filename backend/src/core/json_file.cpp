/*
 * Reads a JSON file in stages (bytes, UTF-8 check, trimming, parsing, key sorting), and a stage
 * that fails returns its error before the next one runs. Writing formats the value with its keys
 * in the order they already have and hands the text to the atomic write.
 */
#include "core/json_file.h"

#include "core/fs.h"
#include "core/text.h"

namespace lf {

Result<std::string> read_json_file_text(const std::filesystem::path& path) {
  TRY_ASSIGN(std::string bytes, read_file_bytes(path));
  if (!is_valid_utf8(bytes)) return AppError::io("stream did not contain valid UTF-8");
  return std::string(trim(strip_utf8_bom(bytes)));
}

AppError empty_json_file_error(const std::filesystem::path& path) {
  return AppError::message("File is empty: " + path_to_text(path));
}

AppError json_file_parse_error(const std::filesystem::path& path, const JsonParseFailure& failure) {
  return AppError::message("Failed to parse JSON file " + path_to_text(path) + ": " + failure.description +
                           " (line " + std::to_string(failure.line) + " col " + std::to_string(failure.column) +
                           ")");
}

Result<Json> read_json_file(const std::filesystem::path& path) {
  TRY_ASSIGN(std::string text, read_json_file_text(path));
  // Tested before parsing so that a blank file gets its own message; the text is already trimmed,
  // so a file of nothing but spaces ends here too.
  if (text.empty()) return empty_json_file_error(path);
  Json value;
  JsonParseFailure failure;
  if (!parse_json(text, value, &failure)) return json_file_parse_error(path, failure);
  return sort_keys(std::move(value));
}

Status write_json_pretty(const std::filesystem::path& path, const Json& value) {
  return write_file_atomic(path, dump_pretty(value));
}

}  // namespace lf
