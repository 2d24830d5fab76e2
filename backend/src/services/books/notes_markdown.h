#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/time.h"
#include "services/books/book_notes.h"

namespace lf {

// All notes of a book as one Markdown document (Simplified Chinese headings), grouped under their
// chapter titles in byte order of the titles, each group numbered from 1 in file order.
std::string notes_markdown(const std::vector<BookNote>& notes, std::string_view book_title, SystemTime exported_at);

// Loads the notes and renders them with the current time; writes nothing.
Result<std::string> export_book_notes_markdown(const std::filesystem::path& book, std::string_view book_title);

}  // namespace lf
