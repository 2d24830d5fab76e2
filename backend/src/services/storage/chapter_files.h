#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_stamp.h"
#include "core/json.h"
#include "core/result.h"
#include "services/storage/book_folder.h"
#include "services/storage/chapter_files.records.h"

namespace lf {

// LoadedChapter: chapter_files.records.json.
Json write_chapter_list(const std::vector<LoadedChapter>& chapters);

// Lower-case ASCII letters and digits joined by single "-", at most 40 characters; everything
// else (punctuation, accents, other scripts) is dropped, so a Chinese title gives "".
std::string slugify_title(std::string_view title);

// "{order:02}-{slug}.md".
std::string chapter_file_name(std::uint32_t order, std::string_view title);

// A chapter file as listed, before its content is read.
struct ChapterFileEntry {
  std::string id;
  std::uint32_t order = 0;
  std::string title;
  std::string file_name;
  std::filesystem::path path;
  FileStamp stamp;  // as listed
};

// Every "*.md" regular file of the book's chapters folder in loader order, matched to the outline,
// without reading it: blank files are still among them.
std::vector<ChapterFileEntry> list_book_chapter_files(const std::filesystem::path& book);
// The same with the outline already read (an empty one: every chapter is named by its file's stem).
std::vector<ChapterFileEntry> list_book_chapter_files(const std::filesystem::path& book, const BookOutline& outline);

// The content of a listed chapter file: an I/O error naming the file when it cannot be read or is
// not UTF-8.
Result<std::string> read_chapter_file(const ChapterFileEntry& entry);

// Every non-blank "*.md" regular file of the book's chapters folder, ascending by the number before
// the first "-" of its name (ties by file name). A missing folder gives no chapters; a file that
// cannot be read as UTF-8 fails the load with an I/O error naming that file.
Result<std::vector<LoadedChapter>> load_book_chapters(const std::filesystem::path& book);

// How many chapters `load_book_chapters` would load, with its failures, reading only the chapter
// files whose stamps changed since they were last counted.
Result<std::size_t> count_book_chapters(const std::filesystem::path& book);
// The same over a listing already taken.
Result<std::size_t> count_listed_chapters(const std::vector<ChapterFileEntry>& listed);

}  // namespace lf
