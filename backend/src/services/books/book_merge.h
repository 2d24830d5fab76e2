#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/book_export/export_texts.h"
#include "services/books/book_records.records.h"
#include "services/storage/chapter_files.h"

namespace lf {

// Separates the sections of the merged book: front matter, each chapter, each appendix.
inline constexpr const char* kChapterBreak = "<!-- chapter-break -->";

// The front and back matter the model wrote at the end of a run; any of them may be empty.
struct BookMatter {
  std::string preface;
  std::string prerequisites_appendix;
  std::string glossary_appendix;
  std::string about_project;
};

// The merged Markdown: the trimmed preface, then each non-empty section after a chapter break
// (prerequisites, every chapter under its heading in the book's language, "## 第 {order} 章 {title}"
// in Simplified Chinese, with its text unchanged, glossary, about the project), parts joined by one
// blank line.
std::string merge_book_text(const BookMatter& matter, const std::vector<LoadedChapter>& chapters,
                            const ExportTexts& texts);

// Writes full-book.md in the language meta.json names, publishes a dated copy into the book's source tree when that folder exists,
// stores the reading path in the outline and rebuilds the knowledge index.
Result<FullBookMergeResult> publish_full_book(const std::filesystem::path& book, const BookMatter& matter,
                                              const std::vector<std::string>& reading_path);

}  // namespace lf
