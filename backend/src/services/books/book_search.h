#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// The reader's full-text search over a book's saved chapter files.

struct BookSearchHit {
  std::string chapter_id;
  std::uint32_t chapter_order = 0;
  std::string chapter_title;
  std::string snippet;  // the trimmed line, at most 160 characters
  std::uint32_t line_number = 0;  // from 1 within the chapter file
};
Json to_json(const BookSearchHit& hit);

inline constexpr std::size_t kBookSearchHitLimit = 50;

// Lines whose full-Unicode lower-case form contains the trimmed, lower-cased query, ordered by
// chapter order and line number, at most 50. A blank query reads nothing and finds nothing.
Result<std::vector<BookSearchHit>> search_book(std::string_view book_path, std::string_view query);

}  // namespace lf
