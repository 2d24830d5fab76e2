/*
 * Joins a book's chapters and its front and back matter into one Markdown text and publishes it.
 * publish_full_book holds the book's lock from loading the chapters to its return, so the merged
 * text and the outline update happen under the same lock. Its own file comes first, then the copy
 * in the source tree, the outline and the index; an error at one of the TRY steps leaves the
 * earlier writes in place.
 */
#include "services/books/book_merge.h"

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "services/books/book_publishing.h"
#include "services/knowledge/knowledge_index.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

std::string merge_book_text(const BookMatter& matter, const std::vector<LoadedChapter>& chapters,
                            const ExportTexts& texts) {
  std::vector<std::string> parts;
  auto add_section = [&](std::string_view markdown, bool with_break) {
    std::string_view trimmed = trim(markdown);
    if (trimmed.empty()) return;
    // Only the preface goes without a break. When it is blank, the merged text opens with the
    // break of the next section.
    if (with_break) parts.emplace_back(kChapterBreak);
    parts.emplace_back(trimmed);
  };
  add_section(matter.preface, false);
  add_section(matter.prerequisites_appendix, true);
  for (const LoadedChapter& chapter : chapters) {
    parts.emplace_back(kChapterBreak);
    parts.push_back("## " + chapter_heading(texts, chapter.order, chapter.title));
    parts.push_back(chapter.content);
  }
  add_section(matter.glossary_appendix, true);
  add_section(matter.about_project, true);

  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += parts[i];
  }
  return text;
}

Result<FullBookMergeResult> publish_full_book(const fs::path& book, const BookMatter& matter,
                                              const std::vector<std::string>& reading_path) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  TRY_ASSIGN(std::vector<LoadedChapter> chapters, load_book_chapters(book));
  std::string text = merge_book_text(matter, chapters, export_texts_of_book(book));
  fs::path full_book = book / kFullBookFile;
  TRY(write_file_atomic(full_book, text));

  std::optional<std::string> source = book_source_path(book);
  if (source && directory_exists(*source)) {
    // Unreadable metadata does not stop the copy: an empty BookMeta stands in. The result of
    // publishing is ignored too, so a failed copy does not fail the merge.
    Result<BookMeta> meta = read_book_meta_file(book);
    // The books folder (where the book's lock placed it) keeps the publish locks.
    if (Result<fs::path> books = books_dir()) (void)publish_book_copy(*source, meta ? *meta : BookMeta{}, text, *books);
  }

  TRY_ASSIGN(BookOutline outline, read_book_outline_for_update(book));
  // Only the reading path changes; the rest of the outline is written back as just read.
  outline.reading_path = reading_path;
  TRY(write_record(book / kOutlineFile, to_json(outline)));

  (void)build_knowledge_index(book, source);
  return FullBookMergeResult{path_to_text(full_book), static_cast<std::uint32_t>(chapters.size())};
}

}  // namespace lf
