/*
 * Loads, saves and deletes the notes of a book, kept as one JSON array that is rewritten whole on
 * each change. Reading is lenient and writing is strict: load_book_notes shows an unparsable file
 * as no notes, while save and delete go through notes_to_rewrite, which returns the parse error.
 * Both take the book's lock before they read, so that two changes cannot start from the same list
 * and lose one of them.
 */
#include "services/books/book_notes.h"

#include <algorithm>
#include <optional>

#include "core/fs.h"
#include "core/hash.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "core/time.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// Where a book keeps its notes, below the book folder.
const fs::path kNotesFile = fs::path("notes") / "notes.json";


// The notes file as stored: its notes, or why its content is not a note list.
struct StoredNotes {
  std::vector<BookNote> notes;
  std::optional<AppError> unparsable;
};

// Keeps two kinds of failure apart: text that cannot be read is the Result's error, while content
// that is no note list is reported in `unparsable`, so that each caller can decide what it means.
Result<StoredNotes> read_stored_notes(const fs::path& book) {
  fs::path file = book_notes_file(book);
  StoredNotes stored;
  if (!status_readable(file)) return stored;
  Result<std::string> text = read_json_file_text(file);
  if (!text) return AppError::message("读取笔记文件失败: " + text.error().detail);
  if (text->empty()) return stored;  // a blank file holds no notes
  JsonNode root;
  JsonParseFailure failure;
  bool failed = !parse_json_strict(*text, root, &failure);
  if (!failed && expect_array(root, "a sequence of BookNote", failure, failed)) {
    for (const JsonNode& item : root.items) {
      stored.notes.push_back(read_book_note_node(item, failure, failed));
      if (failed) break;
    }
  }
  if (failed) {
    // Drops the notes read before the faulty item, and the faulty one, which was added before
    // `failed` was tested. One bad item thus makes the whole list unparsable.
    stored.notes.clear();
    stored.unparsable = json_file_parse_error(file, failure);
  }
  return stored;
}

// The notes a save or delete may rewrite: never those of a file it could not parse.
Result<std::vector<BookNote>> notes_to_rewrite(const fs::path& book) {
  TRY_ASSIGN(StoredNotes stored, read_stored_notes(book));
  // Going on with the empty list would replace the reader's file with just the new note.
  if (stored.unparsable) return *stored.unparsable;
  return std::move(stored.notes);
}

Status write_notes_file(const fs::path& book, const std::vector<BookNote>& notes) {
  return write_file_atomic_beneath(book, kNotesFile, write_book_notes(notes));
}

}  // namespace

Result<BookNote> read_book_note(const Json& value) { return read_record_value<BookNote>(value, read_book_note_node); }

fs::path book_notes_file(const fs::path& book) { return book / kNotesFile; }

Result<std::vector<BookNote>> load_book_notes(const fs::path& book) {
  TRY_ASSIGN(StoredNotes stored, read_stored_notes(book));
  return std::move(stored.notes);
}

std::string write_book_notes(const std::vector<BookNote>& notes) {
  Json list = Json::array();
  for (const BookNote& note : notes) list.push_back(to_json(note));
  return dump_pretty(list);
}

Result<BookNote> save_book_note(const fs::path& book, BookNote note) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  // Filled before the search below, so a note that came without an id gets a fresh one and is
  // appended.
  if (is_blank(note.id)) note.id = uuid_v4();
  std::string now = now_rfc3339();
  if (is_blank(note.created_at)) note.created_at = now;
  // Uses the same instant as a filled created_at, so the two times of such a note are equal.
  note.updated_at = now;

  TRY_ASSIGN(std::vector<BookNote> notes, notes_to_rewrite(book));
  auto same = std::find_if(notes.begin(), notes.end(), [&](const BookNote& stored) { return stored.id == note.id; });
  if (same != notes.end()) {
    *same = note;
  } else {
    notes.push_back(note);
  }
  TRY(write_notes_file(book, notes));
  // The caller gets the note as stored, with the id and times filled in here.
  return note;
}

Result<bool> delete_book_note(const fs::path& book, std::string_view note_id) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  TRY_ASSIGN(std::vector<BookNote> notes, notes_to_rewrite(book));
  auto removed = std::erase_if(notes, [&](const BookNote& note) { return note.id == note_id; });
  if (removed == 0) return false;
  TRY(write_notes_file(book, notes));
  return true;
}

}  // namespace lf
