#include "services/books/book_shelf.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "services/source/source_paths.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// A folder holding one of a book's other records: a book that lost its meta.json.
bool holds_book_records(const fs::path& book) {
  for (const char* record : {kOutlineFile, kGlossaryFile, kStateFile}) {
    if (status_readable(book / record)) return true;
  }
  return false;
}

// The summary of one book folder; nothing when it has no meta.json, and why when its metadata
// exists but cannot be used, or is missing beside the book's other records (`silent`: such a
// folder is not reported on standard error, as a folder without meta.json never was).
std::optional<BookSummary> read_summary(const fs::path& book, std::optional<UnreadableBook>& unreadable, bool& silent) {
  fs::path meta_file = book / kMetaFile;
  std::string shown = path_to_text(meta_file);
  auto refuse = [&](std::string message) {
    unreadable = UnreadableBook{path_to_text(book), kMetaFile, std::move(message)};
    return std::nullopt;
  };
  if (!status_readable(meta_file)) {
    silent = true;
    if (holds_book_records(book)) return refuse("The book's meta.json is missing: " + shown);
    return std::nullopt;
  }
  Result<std::string> text = read_json_file_text(meta_file);
  if (!text) return refuse("Failed to read " + shown + ": " + text.error().detail);
  if (text->empty()) return refuse("Skipping empty meta.json at " + shown);
  Json meta;
  JsonParseFailure failure;
  if (!parse_json(*text, meta, &failure)) {
    return refuse("Failed to parse meta.json at " + shown + ": " + failure.description + " at line " +
                  std::to_string(failure.line) + " column " + std::to_string(failure.column));
  }
  BookSummary summary = summarize_book_meta(meta, path_to_text(book));
  if (std::optional<AppError> damaged = damaged_book_part(book)) summary.damaged_record = damaged->facts.subject;
  return summary;
}

// Sub-folders of a folder in listing order, links not followed; nothing when it cannot be listed.
// Hidden folders are passed over: a book being made is written under a hidden name first.
std::vector<fs::path> child_folders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return folders;
  for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
    if (error) break;
    std::error_code kind_error;
    if (entries->path().filename().string().starts_with(".")) continue;
    if (entries->symlink_status(kind_error).type() == fs::file_type::directory) folders.push_back(entries->path());
  }
  return folders;
}

}  // namespace

BookSummary summarize_book_meta(const Json& value, std::string book_path) {
  BookMeta meta = read_book_meta(value);
  // Counts are cut to their low 32 bits.
  auto count = [](const std::optional<std::uint64_t>& number, std::uint32_t fallback) {
    return number ? static_cast<std::uint32_t>(*number) : fallback;
  };
  BookSummary summary;
  summary.id = meta.id.value_or("");
  summary.title = meta.title.value_or(summary.title);
  summary.project_name = meta.project_name.value_or("");
  summary.source_path = meta.source_path.value_or("");
  summary.source_hash = meta.source_hash.value_or("");
  summary.version = count(meta.version, summary.version);
  summary.status = meta.status.value_or(summary.status);
  summary.chapter_count = count(meta.chapter_count, 0);
  summary.completed_chapter_count = count(meta.completed_chapter_count, 0);
  summary.updated_at = meta.updated_at.value_or("");
  summary.book_path = std::move(book_path);
  summary.topic = meta.topic;
  summary.book_type = meta.book_type;
  return summary;
}

Result<ShelfListing> read_shelf() {
  TRY_ASSIGN(fs::path books, books_dir());
  ShelfListing shelf;
  for (const fs::path& project : child_folders(books)) {
    for (const fs::path& book : child_folders(project)) {
      std::optional<UnreadableBook> unreadable;
      bool silent = false;
      if (std::optional<BookSummary> summary = read_summary(book, unreadable, silent)) shelf.books.push_back(std::move(*summary));
      if (unreadable) (silent ? shelf.without_meta : shelf.unreadable).push_back(std::move(*unreadable));
    }
  }
  std::stable_sort(shelf.books.begin(), shelf.books.end(),
                   [](const BookSummary& a, const BookSummary& b) { return a.updated_at > b.updated_at; });
  return shelf;
}

Result<std::vector<BookSummary>> list_books() {
  TRY_ASSIGN(ShelfListing shelf, read_shelf());
  for (const UnreadableBook& book : shelf.unreadable) std::fprintf(stderr, "%s\n", book.message.c_str());
  return std::move(shelf.books);
}

Result<std::vector<UnreadableBook>> list_unreadable_books() {
  TRY_ASSIGN(ShelfListing shelf, read_shelf());
  std::vector<UnreadableBook> books = std::move(shelf.unreadable);
  for (UnreadableBook& book : shelf.without_meta) books.push_back(std::move(book));
  return books;
}

Status delete_book(std::string_view book_path) {
  TRY_ASSIGN(fs::path books, books_dir());
  std::error_code error;
  fs::path books_canonical = fs::canonical(books, error);
  if (error) books_canonical = books;

  fs::path book(book_path);
  if (!regular_file_exists(book / kMetaFile)) {
    return AppError::not_found("Not a book directory (missing meta.json): " + std::string(book_path));
  }
  fs::path canonical = fs::canonical(book, error);
  if (error) return AppError::message("Invalid book path: " + AppError::io(error).detail);

  // The resolved folder must be <books>/<project>/<book>: never the books folder itself, a project
  // folder, or anything a link or ".." leads to elsewhere, whatever meta.json it may hold.
  std::optional<std::vector<fs::path>> below = parts_below(canonical, books_canonical);
  if (!below || below->empty()) {
    return AppError::invalid_argument("Book path is outside the application books directory");
  }
  if (below->size() != 2 || !regular_file_exists(canonical / kMetaFile)) {
    return AppError::invalid_argument("Not a book folder of the application books directory: " + std::string(book_path));
  }

  {
    // A writer in another process finishes its change first; one that waits for the lock now
    // finds the book gone and writes nothing.
    TRY_ASSIGN(FileLock book_lock, lock_book(canonical));
    fs::remove_all(canonical, error);
    if (error) return AppError::io(error);
  }

  // The project folder goes with its last book; any failure here leaves it in place.
  fs::path project = canonical.parent_path();
  if (fs::is_empty(project, error) && !error) fs::remove(project, error);
  return {};
}

}  // namespace lf
