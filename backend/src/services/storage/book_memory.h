#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lf {

// What the process last made of each of a few books, for the next save of the same book: a writing
// run saves chapter after chapter into one book. Whoever takes an entry owns it (and checks it
// against the files before use); keeping one replaces the book's entry and drops the least recently
// kept book beyond the limit.
template <typename Kept, std::size_t kBooksKept = 2>
class BookMemory {
 public:
  std::optional<Kept> take(const std::filesystem::path& book) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = std::find_if(books_.begin(), books_.end(), [&](const auto& kept) { return kept.first == book; });
    if (found == books_.end()) return std::nullopt;
    Kept kept = std::move(found->second);
    books_.erase(found);
    return kept;
  }
  void keep(const std::filesystem::path& book, Kept kept) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(books_, [&](const auto& entry) { return entry.first == book; });
    books_.emplace_back(book, std::move(kept));
    if (books_.size() > kBooksKept) books_.erase(books_.begin());
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::filesystem::path, Kept>> books_;  // least recently kept first
};

}  // namespace lf
