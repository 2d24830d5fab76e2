#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_reading.records.h"

namespace lf {

// Where the reader stopped in a book: <book>/reading-state.json, stored as the front end sends it.

// ReadingState: book_reading.records.json.

// The `state` argument: the three required keys (an integer scrollOffset is read as a number);
// a missing or null updatedAt is absent; other keys ignored.
Result<ReadingState> read_reading_state(const Json& value);

// Writes the record with its keys sorted and scrollOffset as a floating-point number. The book
// folder must exist.
Status save_reading_state(const std::filesystem::path& book, const ReadingState& state);

// Nothing when reading-state.json is not a regular file; "Failed to parse reading-state.json at
// {path}: {cause}" when it does not hold a record.
Result<std::optional<ReadingState>> load_reading_state(const std::filesystem::path& book);

}  // namespace lf
