#include "services/books/book_search.h"

#include <algorithm>
#include <filesystem>

#include "core/text.h"
#include "services/storage/chapter_files.h"

namespace lf {

namespace {

constexpr std::size_t kSnippetCharacters = 160;

}  // namespace

Result<std::vector<BookSearchHit>> search_book(std::string_view book_path, std::string_view query) {
  std::string needle = to_lower_unicode(trim(query));
  if (needle.empty()) return std::vector<BookSearchHit>{};
  TRY_ASSIGN(std::vector<LoadedChapter> chapters, load_book_chapters(std::filesystem::path(book_path)));

  std::vector<BookSearchHit> hits;
  for (const LoadedChapter& chapter : chapters) {
    // Chapters come in ascending order: once 50 hits lie in lower orders, no later hit can rank.
    if (hits.size() >= kBookSearchHitLimit && hits.back().chapter_order < chapter.order) break;
    std::uint32_t number = 0;
    for (std::string_view line : split_lines(chapter.content)) {
      ++number;
      if (to_lower_unicode(line).find(needle) == std::string::npos) continue;
      hits.push_back({chapter.id, chapter.order, chapter.title,
                      std::string(first_code_points(trim(line), kSnippetCharacters)), number});
    }
  }
  // Chapter files that share an order number interleave by line number.
  std::stable_sort(hits.begin(), hits.end(), [](const BookSearchHit& a, const BookSearchHit& b) {
    if (a.chapter_order != b.chapter_order) return a.chapter_order < b.chapter_order;
    return a.line_number < b.line_number;
  });
  if (hits.size() > kBookSearchHitLimit) hits.resize(kBookSearchHitLimit);
  return hits;
}

}  // namespace lf
