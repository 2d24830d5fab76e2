#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_shelf.records.h"

namespace lf {

// The book shelves: every book of the data directory's books folder, and deleting one.

// BookSummary and UnreadableBook: book_shelf.records.json.

// The summary of a parsed meta.json; a value that is not an object gives the defaults.
BookSummary summarize_book_meta(const Json& meta, std::string book_path);

// One walk of the books folder: the books the shelf shows, newest `updatedAt` first (byte order,
// stable), each marked with its first damaged record (outline, glossary, chapters folder) if any;
// the folders skipped because their metadata is unreadable, empty or unparsable, in listing order;
// and the folders that hold a book's other records but no meta.json. Hidden folders (a book being
// made) are never looked at.
struct ShelfListing {
  std::vector<BookSummary> books;
  std::vector<UnreadableBook> unreadable;
  std::vector<UnreadableBook> without_meta;
};
Result<ShelfListing> read_shelf();

// Every folder two levels below the books folder (links not followed) that holds a usable
// meta.json, newest `updatedAt` first (byte order, stable). Unreadable, empty or unparsable
// metadata skips its folder with one line on standard error.
Result<std::vector<BookSummary>> list_books();

// The folders `list_books` skips with a line, then those that lost their meta.json, so the shelf can
// say which books it cannot show.
Result<std::vector<UnreadableBook>> list_unreadable_books();

// Removes one book folder and then its project folder when that is left empty. Only a folder
// exactly two levels below the books folder (after resolving links and "..") that holds meta.json
// is ever removed.
Status delete_book(std::string_view book_path);

}  // namespace lf
