#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_reading.records.h"

namespace lf {

// The reader's full-text search over a book's saved chapter files.

// BookSearchHit: book_reading.records.json.

inline constexpr std::size_t kBookSearchHitLimit = 50;

// Lines whose full-Unicode lower-case form contains the trimmed, lower-cased query, ordered by
// chapter order and line number, at most 50. A blank query reads nothing and finds nothing.
Result<std::vector<BookSearchHit>> search_book(std::string_view book_path, std::string_view query);

}  // namespace lf
