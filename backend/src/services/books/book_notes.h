#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_reading.records.h"

namespace lf {

// The reader's notes of a book: one JSON array in <book>/notes/notes.json, in the order the notes
// were first saved.

// BookNote: book_reading.records.json.

// The `note` argument: all eight keys as texts; other keys ignored.
Result<BookNote> read_book_note(const Json& value);

std::filesystem::path book_notes_file(const std::filesystem::path& book);

// The notes in file order. A missing file, and one that does not parse as a note list, give no
// notes; a file that cannot be read as UTF-8 text fails with "读取笔记文件失败: {cause}".
Result<std::vector<BookNote>> load_book_notes(const std::filesystem::path& book);

// The pretty JSON text of the notes file ("[]" for no notes).
std::string write_book_notes(const std::vector<BookNote>& notes);

// Fills a blank id (a fresh UUID) and a blank createdAt, sets updatedAt to now, replaces the first
// note with the same id or appends, and writes the file. A notes file that exists but does not
// parse is refused with its parse error and left exactly as it is.
Result<BookNote> save_book_note(const std::filesystem::path& book, BookNote note);

// Removes every note with exactly this id; false (and nothing written) when there was none. An
// unparsable notes file is refused as by `save_book_note`.
Result<bool> delete_book_note(const std::filesystem::path& book, std::string_view note_id);

}  // namespace lf
