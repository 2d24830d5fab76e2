#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_records.records.h"
#include "services/knowledge/knowledge_index.h"

namespace lf {

struct ChapterToSave {
  std::string chapter_id;
  std::uint32_t order = 0;
  std::string title;
  std::string content;
};

// Writes the chapter file "{order:02}-{slug}.md" (its fact citations moved onto nearby
// declarations when the book knows its source folder), marks the outline chapter completed,
// updates the metadata's counters and the generation state, and rebuilds the knowledge index.
// Refuses a missing book folder and blank content before writing anything.
Result<SaveChapterResult> save_chapter(const std::filesystem::path& book, const ChapterToSave& chapter);

// The first half of save_chapter: the chapter and the book's records; the knowledge index follows
// with `update_index_after_save`, whose failure does not fail the save. `seen` receives what the
// follow-up would otherwise list and read again.
Result<SaveChapterResult> save_chapter_records(const std::filesystem::path& book, const ChapterToSave& chapter,
                                               SavedBookView* seen = nullptr);

// Each fact citation of `content` moved onto the range of a declaration within ten lines of the
// cited range, in the file it names inside `source` (written with the file's resolved
// project-relative path). Citations whose file cannot be resolved or read stay as written.
std::string snap_chapter_citations(std::string_view content, const std::filesystem::path& source);

}  // namespace lf
