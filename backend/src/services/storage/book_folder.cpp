#include "services/storage/book_folder.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "services/source/source_paths.h"
#include "services/storage/data_dir.h"

namespace lf {

namespace fs = std::filesystem;

Result<fs::path> books_dir() {
  TRY_ASSIGN(fs::path data, resolve_data_dir());
  fs::path books = data / "books";
  TRY(create_dir_all(books));
  return books;
}

Status ensure_book_dirs(const fs::path& book) {
  TRY(create_dir_all(book));
  for (const char* folder : {"chapters", "assets", "exports", "notes"}) {
    if (::mkdir((book / folder).c_str(), 0777) == 0) continue;
    if (errno != EEXIST) return AppError::io_errno(errno);
    // An existing folder is fine, and a link there (dangling or not) stays as it is: the writer
    // that would write through it refuses it with its own message. Anything else where a folder
    // belongs is a failure, as creating the folder over it would be.
    struct stat status {};
    if (::lstat((book / folder).c_str(), &status) != 0) return AppError::io_errno(errno);
    if (!S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode)) return AppError::io_errno(ENOTDIR);
  }
  return {};
}

std::optional<std::string> book_source_path(const fs::path& book) {
  Result<BookMeta> meta = read_book_meta_file(book);
  return meta ? meta->source_path : std::nullopt;
}

namespace {

// A book that is gone (deleted here or in another window, or moved away), named by its folder.
AppError book_missing(const fs::path& book, std::string_view prefix = "Book path not found: ") {
  return AppError::not_found(std::string(prefix) + path_to_text(book)).with_facts({.reason = "bookMissing", .path = path_to_text(book)});
}

}  // namespace

Status require_book_folder(const fs::path& book) {
  if (directory_exists(book)) return {};
  return book_missing(book);
}

Status require_data_book_folder(const fs::path& book) {
  TRY(require_book_folder(book));
  TRY_ASSIGN(fs::path books, books_dir());
  std::error_code error;
  fs::path books_canonical = fs::canonical(books, error);
  if (error) books_canonical = books;
  fs::path canonical = fs::canonical(book, error);
  if (error) return book_missing(book);
  std::optional<std::vector<fs::path>> below = parts_below(canonical, books_canonical);
  if (!below || below->empty()) return AppError::invalid_argument("Book path is outside the application books directory");
  if (below->size() != 2) {
    return AppError::invalid_argument("Not a book folder of the application books directory: " + path_to_text(book));
  }
  // A book's place whose meta.json is gone is a deleted book, not a wrong path.
  if (!regular_file_exists(canonical / kMetaFile)) {
    return book_missing(book, "Not a book folder of the application books directory: ");
  }
  return {};
}

Result<FileLock> lock_book(const fs::path& book) { return FileLock::exclusive(book / kBookLockFile); }

Result<FileLock> lock_book_for_writing(const fs::path& book) {
  TRY(require_data_book_folder(book));
  TRY_ASSIGN(FileLock lock, lock_book(book));
  // Another process may have deleted the book while this one waited: writing now would leave a
  // folder of stray files where the book was.
  if (!regular_file_exists(book / kMetaFile)) return book_missing(book);
  return lock;
}

namespace {

bool is_atomic_write_temporary(const std::string& name) {
  std::size_t mark = name.rfind(".tmp-");
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2 || name.size() != mark + 5 + 8) {
    return false;
  }
  for (std::size_t i = mark + 5; i < name.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

std::size_t remove_stale_temporaries(const fs::path& book) {
  std::size_t removed = 0;
  std::error_code error;
  // Links are not followed: only what lies in the book itself is touched.
  fs::recursive_directory_iterator entries(book, fs::directory_options::none, error);
  for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    std::error_code type_error;
    if (!entry.is_regular_file(type_error) || entry.is_symlink(type_error)) continue;
    if (!is_atomic_write_temporary(entry.path().filename().string())) continue;
    std::error_code remove_error;
    if (fs::remove(entry.path(), remove_error)) ++removed;
  }
  return removed;
}

Status check_book_id(std::string_view id) {
  bool single_name = !is_blank(id) && id != "." && id != ".." &&
                     id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
  if (single_name) return {};
  return AppError::invalid_argument("meta.id must be a single folder name: " + dump_compact(Json(std::string(id))));
}

Result<Json> read_record_file(const fs::path& path) {
  Result<Json> value = read_json_file(path);
  if (value) return value;
  // The reader never waits on a pipe or reads a folder; the refusal says which of the book's files it was.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return AppError::io(value.error().detail + ": " + path_to_text(path));
  }
  return value;
}

Result<Json> read_record_object(const fs::path& path) {
  TRY_ASSIGN(Json record, read_record_file(path));
  if (record.is_null()) return Json::object();
  if (!record.is_object()) return AppError::message("Expected a JSON object in " + path_to_text(path));
  return record;
}

Status write_record(const fs::path& path, Json record) { return write_json_pretty(path, sort_keys(std::move(record))); }

namespace {

// A record file's value (as read_record_file or read_record_object gives it) through its typed view.
template <typename Record>
Result<Record> read_view(Result<Json> value, Record (*view)(const Json&)) {
  if (!value) return std::move(value).error();
  return view(*value);
}

}  // namespace

Result<BookMeta> read_book_meta_file(const fs::path& book) { return read_view(read_record_file(book / kMetaFile), &read_book_meta); }

Result<BookOutline> read_book_outline_file(const fs::path& book) {
  return read_view(read_record_file(book / kOutlineFile), &read_book_outline);
}

Result<BookGlossary> read_book_glossary_file(const fs::path& book) {
  return read_view(read_record_file(book / kGlossaryFile), &read_book_glossary);
}

AppError damaged_book_record(const fs::path& book, std::string_view record, const AppError& cause) {
  const fs::path path = book / record;
  std::error_code error;
  const bool missing = !fs::exists(fs::symlink_status(path, error));
  std::string name(record);
  if (missing) return AppError::damaged(name, "The book's " + name + " is missing: " + path_to_text(path));
  return AppError::damaged(name, "The book's " + name + " cannot be read: " + app_error_display(cause));
}

namespace {

template <typename Record>
Result<Record> as_record(const fs::path& book, const char* record, Result<Record> read) {
  if (!read) return damaged_book_record(book, record, read.error());
  return read;
}

}  // namespace

Result<BookMeta> read_book_meta_record(const fs::path& book) { return as_record(book, kMetaFile, read_book_meta_file(book)); }

Result<BookOutline> read_book_outline_record(const fs::path& book) {
  return as_record(book, kOutlineFile, read_book_outline_file(book));
}

Result<BookGlossary> read_book_glossary_record(const fs::path& book) {
  return as_record(book, kGlossaryFile, read_book_glossary_file(book));
}

Status require_chapters_folder(const fs::path& book) {
  if (directory_exists(book / kChaptersFolder)) return {};
  return damaged_book_record(book, kChaptersRecord, AppError::io_errno(ENOTDIR));
}

std::optional<AppError> damaged_book_part(const fs::path& book) {
  if (Result<BookOutline> outline = read_book_outline_record(book); !outline) return outline.error();
  if (Result<BookGlossary> glossary = read_book_glossary_record(book); !glossary) return glossary.error();
  if (Status chapters = require_chapters_folder(book); !chapters) return chapters.error();
  return std::nullopt;
}

Result<BookMeta> read_book_meta_for_update(const fs::path& book) {
  return read_view(read_record_object(book / kMetaFile), &read_book_meta);
}

Result<BookOutline> read_book_outline_for_update(const fs::path& book) {
  return read_view(read_record_object(book / kOutlineFile), &read_book_outline);
}

Result<BookOutline> parse_outline_strict(std::string_view text) {
  JsonParseFailure failure;
  std::optional<BookOutline> outline = read_record_text(text, &read_book_outline_strict, failure);
  if (!outline) return json_read_error(failure);
  return std::move(*outline);
}

}  // namespace lf
