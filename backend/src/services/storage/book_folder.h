#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_lock.h"
#include "core/json.h"
#include "core/result.h"
#include "services/storage/book_folder.records.h"

namespace lf {

// A book folder is <data>/books/<sha256 of the source path>/<book id>. It holds the four records
// the front end owns (meta.json, outline.json, state.json, glossary.json), which the back end keeps
// as free-form JSON: it reads or sets only the keys it needs and writes every object's keys in
// ascending byte order.
inline constexpr const char* kMetaFile = "meta.json";
inline constexpr const char* kOutlineFile = "outline.json";
inline constexpr const char* kStateFile = "state.json";
inline constexpr const char* kGlossaryFile = "glossary.json";
inline constexpr const char* kChaptersFolder = "chapters";
inline constexpr const char* kFullBookFile = "full-book.md";
// Derived data: the knowledge index and the source manifest the change check compares with.
inline constexpr const char* kKnowledgeFolder = "knowledge";

// <data>/books, created when missing.
Result<std::filesystem::path> books_dir();

// Creates chapters, assets, exports and notes inside the book folder (and the folder itself).
Status ensure_book_dirs(const std::filesystem::path& book);

// The `sourcePath` text of the book's meta.json; nothing on any error.
std::optional<std::string> book_source_path(const std::filesystem::path& book);

// "Book path not found: {}" unless the path is an existing folder (links followed).
Status require_book_folder(const std::filesystem::path& book);

// Every command that writes into a book checks first that the path names a book folder of the
// application: <data>/books/<project>/<book> once links are resolved, holding meta.json. Refusals:
// "Book path not found: {}", "Book path is outside the application books directory", "Not a book
// folder of the application books directory: {}".
Status require_data_book_folder(const std::filesystem::path& book);

// The lock every read-change-write of a book's files holds, across processes.
inline constexpr const char* kBookLockFile = ".book.lock";

// Waits for the book's writer lock (the book folder must exist).
Result<FileLock> lock_book(const std::filesystem::path& book);

// `require_data_book_folder`, then `lock_book`: what a command that writes into a book starts with.
// A book deleted while the lock was awaited is "Book path not found: {}".
Result<FileLock> lock_book_for_writing(const std::filesystem::path& book);

// Removes the temporary files (".<name>.tmp-<8 hex digits>") a process killed in the middle of an
// atomic write left in the book; call with the book's lock held, so no write of another process is
// in flight. Answers how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& book);

// A book id names one folder: "", ".", "..", and ids holding "/", "\" or NUL are refused.
Status check_book_id(std::string_view id);

// A record file of the book as `read_json_file` reads it (regular files only, never waiting on a
// pipe); a pipe, folder or other file that is not regular is refused naming it ("IO error: Not a
// regular file: {path}").
Result<Json> read_record_file(const std::filesystem::path& path);

// Reads a record file that the back end sets keys in: an object, or null taken as an empty object.
// Any other value is refused, naming the file.
Result<Json> read_record_object(const std::filesystem::path& path);

// Writes a free-form record with every object's keys in ascending byte order.
Status write_record(const std::filesystem::path& path, Json record);

// The book's records through their typed views (book_folder.records.json): `read_json_file`'s
// failures are returned; any value reads (one that is no object keeps every member empty).
Result<BookMeta> read_book_meta_file(const std::filesystem::path& book);
Result<BookOutline> read_book_outline_file(const std::filesystem::path& book);
Result<BookGlossary> read_book_glossary_file(const std::filesystem::path& book);

// A book whose folder is there but one of whose records cannot be used is damaged, not gone: the
// failure names the record (code `damaged`, subject the record's name), "The book's {record} is
// missing: {path}" or "The book's {record} cannot be read: {cause}".
AppError damaged_book_record(const std::filesystem::path& book, std::string_view record, const AppError& cause);

// The records a book opens from, in the order they are read, each through the reader `load_book`
// uses: meta.json, outline.json and glossary.json (readable JSON), and the chapters folder.
inline constexpr const char* kChaptersRecord = "chapters";
Result<BookMeta> read_book_meta_record(const std::filesystem::path& book);
Result<BookOutline> read_book_outline_record(const std::filesystem::path& book);
Result<BookGlossary> read_book_glossary_record(const std::filesystem::path& book);
Status require_chapters_folder(const std::filesystem::path& book);

// The first of the book's outline, glossary and chapters folder that cannot be used (what the shelf
// marks on a listed book); nothing for a whole book.
std::optional<AppError> damaged_book_part(const std::filesystem::path& book);

// For a command that sets members: as `read_record_object` (an object, or null read as an empty one).
Result<BookMeta> read_book_meta_for_update(const std::filesystem::path& book);
Result<BookOutline> read_book_outline_for_update(const std::filesystem::path& book);

// outline.json as the change radar reads it: the strict reading of `BookOutline` (members the
// strict reader does not take stay none). A missing required field, a field given twice, a wrong
// type or an order that is not an unsigned 32-bit integer is a JSON error naming the line and column.
Result<BookOutline> parse_outline_strict(std::string_view text);

}  // namespace lf
