/*
 * Converts a reader's stopping place between JSON and a ReadingState record kept in the book
 * folder. The value passed in and the text read from disk go through the same node reader, so one
 * set of field rules covers both.
 */
#include "services/books/reading_state.h"

#include "core/fs.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReadingStateFile = "reading-state.json";

}  // namespace

Result<ReadingState> read_reading_state(const Json& value) {
  return read_record_value<ReadingState>(value, read_reading_state_node);
}

Status save_reading_state(const fs::path& book, const ReadingState& state) {
  // Held until the function returns, so the write happens under the lock; failing to get it
  // returns before the file is touched.
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  return write_json_pretty(book / kReadingStateFile, sort_keys(to_json(state)));
}

Result<std::optional<ReadingState>> load_reading_state(const fs::path& book) {
  fs::path file = book / kReadingStateFile;
  // No file is a normal result, an empty optional inside a success, which callers must tell apart
  // from an error.
  if (!regular_file_exists(file)) return std::optional<ReadingState>();
  TRY_ASSIGN(std::string text, read_json_file_text(file));
  JsonParseFailure failure;
  std::optional<ReadingState> state = read_record_text(text, &read_reading_state_node, failure);
  if (!state) {
    return AppError::message("Failed to parse reading-state.json at " + path_to_text(file) + ": " +
                             json_read_error(failure).detail);
  }
  return state;
}

}  // namespace lf
